// Waiting in a test for something to come true, within a limit given as a duration, so
// that a limit reads the same in every test.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// True once `done` holds, looking every 5 ms; false when `limit` passed first (`done`
// asked a last time then).
inline bool wait_until(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace test_support
