// A clock the database reads instead of the real one, set by the test to the second it
// needs: db_set_clock_for_tests(test_clock::now).
#pragma once

#include <cstdint>

namespace test_clock {

inline int64_t g_now = 0;
inline int64_t now() { return g_now; }

}  // namespace test_clock
