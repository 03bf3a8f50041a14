// Waiting in a test for something to come true, within a limit given as a duration, so
// that a limit reads the same in every test.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// True once `done` holds, looking every `every` (5 ms unless given); false when `limit`
// passed first (`done` asked a last time then).
inline bool wait_until(const std::function<bool()>& done, std::chrono::steady_clock::duration limit,
                       std::chrono::steady_clock::duration every = std::chrono::milliseconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace test_support
