// Recordings read back: a file decoded by the audio library, the tone's frequency and
// level measured from it, and the files a recording folder holds.
#pragma once

#include "platform/audiolib/bass.h"

#include "../support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace recorded_audio {

// What a file holds, decoded by the audio library: interleaved float frames.
struct Decoded {
  std::vector<float> samples;
  int rate = 0;
  int chans = 0;
  double seconds() const { return chans ? double(samples.size()) / chans / rate : 0; }
};

inline Decoded decode(const std::filesystem::path& file) {
  Decoded out;
  const std::wstring name = file.wstring();
  const HSTREAM stream =
      BASS_StreamCreateFile(FALSE, name.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
  EXPECT_NE(stream, 0u) << file;
  if (!stream) return out;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(stream, &info);
  out.rate = static_cast<int>(info.freq);
  out.chans = static_cast<int>(info.chans);
  std::vector<float> block(8192);
  for (;;) {
    const DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size() * sizeof(float)));
    if (got == DWORD(-1) || got == 0) break;
    out.samples.insert(out.samples.end(), block.begin(), block.begin() + got / sizeof(float));
  }
  BASS_StreamFree(stream);
  return out;
}

// The first channel's frequency from its first and last upward zero crossings, and its
// root mean square level, both over the frames where the tone sounds.
inline double frequency_of(const Decoded& d) {
  double first = -1, last = -1;
  int cycles = 0;
  for (size_t i = 1; i * d.chans < d.samples.size(); ++i) {
    const float a = d.samples[(i - 1) * d.chans], b = d.samples[i * d.chans];
    if (a < 0 && b >= 0) {
      const double at = (i - 1) + a / (a - b);
      if (first < 0) first = at;
      else ++cycles;
      last = at;
    }
  }
  return cycles > 0 ? cycles * d.rate / (last - first) : 0;
}

inline double rms_of(const Decoded& d) {
  double sum = 0;
  for (float s : d.samples) sum += double(s) * s;
  return d.samples.empty() ? 0 : std::sqrt(sum / d.samples.size());
}

// The folder's files in name order; none for a folder that is not there.
inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  if (std::filesystem::is_directory(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The length the file's header gives, as ffprobe reads it; 0 when it gives none.
inline double header_seconds(const std::filesystem::path& file) {
  return std::atof(child_process::output_of({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                             "stream=duration", "-of", "default=nw=1:nk=1", file.string()})
                       .c_str());
}

// How much of the file ffmpeg decodes, whatever its header says (the audio library
// stops where the header says the sound ends): its output as 44100 Hz stereo 16-bit,
// through a file in `scratch`.
inline double seconds_ffmpeg_decodes(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  const std::filesystem::path pcm = scratch / "decoded.pcm";
  child_process::finish(child_process::start({"ffmpeg", "-v", "quiet", "-y", "-i", file.string(), "-f", "s16le", "-ac",
                                              "2", "-ar", "44100", pcm.string()},
                                             scratch / "ffmpeg.out"),
                        60);
  std::error_code error;
  const auto bytes = std::filesystem::file_size(pcm, error);
  std::filesystem::remove(pcm, error);
  return static_cast<double>(bytes == static_cast<std::uintmax_t>(-1) ? 0 : bytes) / 4 / 44100;
}

}  // namespace recorded_audio
