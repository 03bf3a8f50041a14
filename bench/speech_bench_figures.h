// What the two speech benchmarks share: the clock the daemon's record agrees with, and
// the percentiles they report.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace speech_bench {

// Seconds since midnight UTC; the daemon runs with TZ=UTC0 so that its record agrees.
inline double time_of_day() {
  const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds - 86400.0 * static_cast<double>(static_cast<long long>(seconds / 86400.0));
}

// The value at fraction `p` (0 to 1) of the sorted values, 0 for none.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[i];
}

}  // namespace speech_bench
