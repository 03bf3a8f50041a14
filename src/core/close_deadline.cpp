#include "core/close_deadline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds of the steady clock; 0 while no close is under way. Read by workers too.
std::atomic<int64_t> g_close_deadline_ms{0};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

void begin_close_deadline(unsigned ms) {
  int64_t none = 0;
  // Never 0, which means no close.
  const int64_t deadline = std::max<int64_t>(1, now_ms() + ms);
  g_close_deadline_ms.compare_exchange_strong(none, deadline);
}

void end_close_deadline() { g_close_deadline_ms = 0; }

unsigned close_wait_ms(unsigned own_ms) {
  const int64_t deadline = g_close_deadline_ms.load();
  if (deadline == 0) return own_ms;
  const int64_t left = std::max<int64_t>(0, deadline - now_ms());
  return static_cast<unsigned>(std::min<int64_t>(own_ms, left));
}
