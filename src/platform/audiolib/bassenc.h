// Encoders that write what a channel carries to a file: WAV, MP3 (LAME), Ogg Vorbis
// and FLAC. An encoder taps the channel after its effects and before its volume.
#pragma once

#include "platform/audiolib/bass.h"

typedef DWORD HENCODE;

// Flags.
#define BASS_ENCODE_NOHEAD 1
#define BASS_ENCODE_FP_8BIT 2
#define BASS_ENCODE_FP_16BIT 4
#define BASS_ENCODE_FP_24BIT 6
#define BASS_ENCODE_FP_32BIT 8
#define BASS_ENCODE_AUTOFREE 0x40000
// BASS_UNICODE (0x80000000): the file name and options are wide text.

// Encoder states (BASS_Encode_IsActive).
#define BASS_ENCODE_STOPPED 0
#define BASS_ENCODE_ACTIVE 1

// A 16-bit PCM WAV file (24-bit or float with the FP flags).
HENCODE BASS_Encode_StartPCMFile(DWORD handle, DWORD flags, const void* filename);
// MP3 through LAME; options such as "--preset cbr 192", "-b 192" or "-V 2".
HENCODE BASS_Encode_MP3_StartFile(DWORD handle, const void* options, DWORD flags,
                                  const void* filename);
// Ogg Vorbis; options such as "--bitrate 192" (kbps) or "-q 5".
HENCODE BASS_Encode_OGG_StartFile(DWORD handle, const void* options, DWORD flags,
                                  const void* filename);
// FLAC, 16-bit; options such as "-5" (compression level) or none.
HENCODE BASS_Encode_FLAC_StartFile(DWORD handle, const void* options, DWORD flags,
                                   const void* filename);
// Takes an encoder or a channel (all of its encoders); the file is finished.
BOOL BASS_Encode_Stop(DWORD handle);

// What an encoder tells its owner through BASS_Encode_SetNotify.
#define BASS_ENCODE_NOTIFY_ENCODER 1  // it stopped writing: the file took no more, or is gone
typedef void(CALLBACK ENCODENOTIFYPROC)(HENCODE handle, DWORD status, void* user);
// `proc` is called once, on the thread that feeds the channel, with the last error set
// to why (ERROR_DISK_FULL, ERROR_FILE_NOT_FOUND ...); it only hands the news on. The
// file keeps what was written, finished when the encoder is stopped.
BOOL BASS_Encode_SetNotify(HENCODE handle, ENCODENOTIFYPROC* proc, void* user);
DWORD BASS_Encode_IsActive(DWORD handle);
