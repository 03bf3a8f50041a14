// Two of the program's own DSP stages: the stereo width (scales the side signal) and
// the software volume with mute. Both run on the library's mixing thread and read
// the process-wide values at every call.
#pragma once

#include "platform/audiolib/bass.h"

void CALLBACK stereo_width_dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
void CALLBACK volume_dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
