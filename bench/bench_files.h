// Files the benchmarks give the real program: a tone it plays and names of files that
// are not there, as a long list holds them.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace bench_files {

// A mono 16-bit WAV of a 440 Hz tone, `seconds` long.
inline std::string tone_wav(double seconds) {
  const uint32_t rate = 8000, frames = uint32_t(seconds * rate);
  std::string out = "RIFF";
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
  };
  put(36 + frames * 2, 4);
  out += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
  out += "data";
  put(frames * 2, 4);
  for (uint32_t f = 0; f < frames; ++f) put(uint16_t(int16_t(3000 * std::sin(2 * 3.14159265 * 440 * f / rate))), 2);
  return out;
}

// The `i`-th of a music folder's files, spread over artists and albums.
inline std::string music_file(int i) {
  return "/home/listener/Music/Artist " + std::to_string(i % 97) + "/Album " + std::to_string(i % 13) + "/" +
         std::to_string(i) + " - Track.mp3";
}

}  // namespace bench_files
