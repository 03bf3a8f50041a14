// Measured head-related impulse responses in OpenAL Soft's minimum-phase data files
// (.mhr, versions 1 to 3), read into one set: for each elevation a ring of azimuths,
// for each direction a left-ear and a right-ear response with its onset delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace spatial {

struct HrtfRing {
  float elevation_degrees;  // -90 below .. 90 above
  int first;                // index of azimuth 0 (ahead); azimuths turn clockwise
  int count;
};

struct HrtfSet {
  int sample_rate = 0;
  int length = 0;  // taps of every response
  std::vector<HrtfRing> rings;
  std::vector<float> taps;    // [direction][ear][length]
  std::vector<float> delays;  // [direction][ear], in samples
  int directions() const { return rings.empty() ? 0 : rings.back().first + rings.back().count; }
  const float* response(int direction, int ear) const {
    return taps.data() + (static_cast<size_t>(direction) * 2 + ear) * length;
  }
  float delay(int direction, int ear) const { return delays[static_cast<size_t>(direction) * 2 + ear]; }
  // The measured direction nearest to a unit vector (x right, y up, -z ahead).
  int nearest(float x, float y, float z) const;
};

// False with a reason when the bytes are not such a file.
bool read_mhr(const uint8_t* data, size_t size, HrtfSet& set, std::string& error);
// The same set at another rate: responses band-limited and resampled, delays scaled.
HrtfSet resample_hrtf(const HrtfSet& set, int sample_rate);
// False with a reason when the set is too large to set up at that rate: its responses
// would be too long to convolve in real time, too many to hold, or too slow to resample.
bool hrtf_setup_fits(const HrtfSet& set, int sample_rate, std::string& error);
// The default data file for a rate in a folder (default-44100.mhr ..., or one
// Default HRTF.mhr): the one whose header gives that rate, else the nearest rate there;
// resampled when it differs. False with a reason.
bool load_default_hrtf(const std::string& folder, int sample_rate, HrtfSet& set, std::string& error);

}  // namespace spatial
