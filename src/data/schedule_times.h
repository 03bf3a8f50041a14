// When a scheduled event is due next, and how long one may run.
#pragma once

#include <cstdint>

// The longest duration in minutes: its milliseconds still fit the timer that ends the
// event (a signed 32-bit count, as Windows timers take it).
constexpr int kLongestEventMinutes = 0x7FFFFFFF / 60000;

// The event's next time after `last_run`, stepping from `time` by its repeat type on the
// local calendar, so that the local clock time is kept across daylight-saving changes.
// Once (0) and unknown repeat types give `time` unchanged.
int64_t next_event_time(int64_t time, int repeat_type, int64_t last_run);
