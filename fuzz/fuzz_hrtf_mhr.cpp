// The 3D-audio kit's reader of minimum-phase HRTF data files: a set read from the input
// must hold what its rings promise, point every direction at one of its responses and
// survive resampling.
#include "fuzz_scratch.h"

#include "platform/spatial/hrtf_set.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  spatial::HrtfSet set;
  std::string error;
  if (!spatial::read_mhr(data, size, set, error)) {
    fuzz::check(!error.empty(), "a refused file has a reason");
    return 0;
  }
  const int directions = set.directions();
  fuzz::check(directions > 0 && set.length > 0, "a set has responses");
  fuzz::check(set.taps.size() == static_cast<size_t>(directions) * 2 * set.length, "taps for every ear");
  fuzz::check(set.delays.size() == static_cast<size_t>(directions) * 2, "a delay for every ear");
  for (float d : set.delays) fuzz::check(d >= 0.0f && d <= 63.75f, "delays within the format's range");
  for (float t : set.taps) fuzz::check(std::isfinite(t) && std::fabs(t) <= 1.0f, "taps are samples");
  const float probes[][3] = {{0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0.3f, -0.2f, 0.9f}, {0, 0, 0}};
  for (const auto& p : probes) {
    const int n = set.nearest(p[0], p[1], p[2]);
    fuzz::check(n >= 0 && n < directions, "every direction finds a response");
  }
  // Resampling costs in proportion to the set: only small ones.
  if (static_cast<size_t>(directions) * set.length <= 20000) {
    const spatial::HrtfSet other = spatial::resample_hrtf(set, set.sample_rate == 48000 ? 44100 : 48000);
    fuzz::check(other.directions() == directions, "resampling keeps the directions");
    for (float t : other.taps) fuzz::check(std::isfinite(t), "resampled taps are numbers");
  }
  return 0;
}
