// Shared inner types of the audio library: sources of float frames, channels with
// their syncs and DSP chain, the handle registry and the per-thread error code.
#pragma once

#include "platform/audiolib/bass.h"
#include "platform/posix/owner_checks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audiolib {

void set_error(int code);
int current_error();
template <class T>
T fail(int code, T value) {
  set_error(code);
  return value;
}
DWORD next_handle();

// A producer of interleaved float frames at the channel's rate and channel count.
class Source {
 public:
  virtual ~Source() = default;
  // Up to `frames` frames; fewer (even 0) when no more data is there right now.
  virtual int read(float* out, int frames) = 0;
  // True once read has returned everything there is.
  virtual bool at_end() const = 0;
  virtual bool can_seek() const { return false; }
  virtual bool seek(int64_t frame) { return false; }
  virtual int64_t length_frames() const { return -1; }
  virtual double bitrate_kbps() const { return 0; }
  virtual bool is_vbr() const { return false; }
  // A tag block in the library's layout, or null; the text stays valid while the
  // channel lives.
  virtual const char* tags(DWORD kind) { return nullptr; }
  // True once for each new stream metadata block since the last call.
  virtual bool take_meta_change() { return false; }
  virtual void set_voices(int voices) {}
  virtual int voices() const { return 0; }
  // Attributes the channel itself does not know (a tempo stream's), false when none.
  virtual bool set_attribute(DWORD attrib, float value) { return false; }
  virtual bool get_attribute(DWORD attrib, float* value) const { return false; }
  // The frame in the source's own timeline of a frame counted by the channel; the
  // two differ for a source that changes speed.
  virtual int64_t timeline_frame(int64_t frame) const { return frame; }
};

struct DspEntry {
  DWORD handle = 0;
  int priority = 0;
  uint64_t order = 0;
  DSPPROC* proc = nullptr;
  void* user = nullptr;
  // Built-in stages (effects) share the same ordered chain.
  std::function<void(float* frames, int count)> builtin;
};

struct SyncEntry {
  DWORD handle = 0;
  DWORD type = 0;
  QWORD param = 0;
  SYNCPROC* proc = nullptr;
  void* user = nullptr;
};

struct PendingSync {
  SyncEntry sync;
  DWORD channel = 0;
  DWORD data = 0;
};

// Where a block of mixed output came from, so the heard position can be found.
struct PlayMark {
  int64_t device_frame = 0;
  double source_frame = 0;
  double step = 1;
  int64_t frames = 0;
};

struct Channel {
  DWORD handle = 0;
  DWORD freq = 44100;
  DWORD chans = 2;
  DWORD flags = 0;
  DWORD ctype = BASS_CTYPE_STREAM;
  std::string filename;

  OwnedRecursiveMutex lock;
  std::shared_ptr<Source> source;
  bool dead = false;

  int64_t decoded = 0;   // frames delivered by the source, after the DSP chain
  // Frames the next pulls deliver a second time because a pause or stop rewound
  // to what was heard; encoders skip those they took already.
  int64_t replay_frames = 0;
  bool source_done = false;
  bool end_synced = false;

  int state = BASS_ACTIVE_STOPPED;
  float attr_freq = 0;   // 0 = the channel's own rate
  float attr_vol = 1;
  float attr_pan = 0;
  float attr_buffer = 0;

  // Resampler state of a played channel: frames pulled but not yet mixed.
  std::vector<float> pending;
  int64_t pending_start = 0;  // source frame of pending[0]
  double read_head = 0;       // source frame of the next frame to mix
  std::deque<PlayMark> marks;
  int64_t end_device_frame = -1;  // the last data is heard at this output frame
  // Output frames of the fade-in still to mix after a play from the middle of the
  // sound, so that it does not start on a jump.
  int ramp_in = 0;

  std::vector<SyncEntry> syncs;
  std::vector<DspEntry> dsps;
  uint64_t dsp_order = 0;

  // A stream that owns another (a tempo stream over its source) reads that one's tags.
  std::shared_ptr<Channel> owned_source;

  bool is_decode() const { return flags & BASS_STREAM_DECODE; }
  bool is_float() const { return flags & BASS_SAMPLE_FLOAT; }
  DWORD bytes_per_frame() const { return chans * (is_float() ? 4 : 2); }
};

using ChannelPtr = std::shared_ptr<Channel>;

// Registry of live channels.
DWORD register_channel(const ChannelPtr& ch);
ChannelPtr find_channel(DWORD handle);
ChannelPtr unregister_channel(DWORD handle);
std::vector<ChannelPtr> all_channels();
// The same into a list the caller keeps, so the mixer allocates nothing per block.
void all_channels(std::vector<ChannelPtr>& out);

// Creates and registers a stream over a source; 0 on failure (error set).
HSTREAM create_stream(std::shared_ptr<Source> source, DWORD freq, DWORD chans, DWORD flags,
                      DWORD ctype, const std::string& filename);
// Frees a channel that was already taken out of the registry.
void destroy_channel(const ChannelPtr& ch);

// Pulls frames through the DSP chain; the channel's lock must be held. Syncs that
// become due are appended to `due`.
int pull_frames(Channel& ch, float* out, int frames, std::vector<PendingSync>& due);
// when: 0 mix-time syncs only, 1 the others only, 2 all.
void collect_syncs(Channel& ch, DWORD type, int when, std::vector<PendingSync>& due);
void fire_syncs(std::vector<PendingSync>& due);
void run_dsp_chain(Channel& ch, float* frames, int count);
// Gives a stage its handle and order and inserts it by priority (higher first, equal
// ones in the order they were set); the channel's lock must be held.
DWORD insert_dsp(Channel& ch, DspEntry e);

// Engine state.
bool engine_ready();
int device_rate();
void wake_mixer();
// Output frames over which a sound starting or stopping mid-way is faded.
int ramp_frames();
int config_value(DWORD option);
std::string config_agent();
std::string config_proxy();

// Plug-in families: what a loaded plug-in makes playable.
enum class Family { builtin, flac, opus, wma, wavpack, ape, alac, midi, cd, dsd, hls, mix, aac };
bool family_enabled(Family f);

// Sources.
std::shared_ptr<Source> open_ffmpeg_file(const std::string& path, int& error, DWORD& freq,
                                         DWORD& chans, DWORD& ctype);
std::shared_ptr<Source> open_midi_file(const std::string& path, DWORD rate,
                                       const std::vector<BASS_MIDI_FONT>& fonts, bool sinc,
                                       int& error);
bool is_midi_source(Source* source);
// A file that can be opened for reading without waiting: a FIFO, a device or a socket
// would block the caller or never end, so only regular files are played.
bool is_regular_file(const std::string& path);
bool is_midi_file(const std::string& path);
std::vector<BASS_MIDI_FONT> default_midi_fonts();

// Tag readers over a file on disk; empty when the file has none.
std::string read_id3v1(const std::string& path);
std::string read_id3v2(const std::string& path);
std::string read_vorbis_comments(const std::string& path);
std::string read_ape_tag(const std::string& path);
std::string read_riff_info(const std::string& path);
// Size of the whole ID3v2 tag that starts with this 10-byte header, 0 when it is none.
int64_t id3v2_tag_size(const unsigned char* head);

// Little- and big-endian numbers in file headers.
inline uint32_t read_le32(const void* p) {
  auto* u = static_cast<const unsigned char*>(p);
  return u[0] | u[1] << 8 | u[2] << 16 | static_cast<uint32_t>(u[3]) << 24;
}
inline uint32_t read_be32(const void* p) {
  auto* u = static_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(u[0]) << 24 | u[1] << 16 | u[2] << 8 | u[3];
}

// A float sample as 16-bit PCM, rounded and held in range.
inline int16_t to_int16(float x) {
  return static_cast<int16_t>(std::lrintf(std::clamp(x * 32768.0f, -32768.0f, 32767.0f)));
}

// A file name or text as the calls take it (UTF-8, or wide with BASS_UNICODE), as UTF-8.
std::string path_from_api(const void* file, DWORD flags);

}  // namespace audiolib
