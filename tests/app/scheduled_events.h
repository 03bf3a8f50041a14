// Scheduled events written straight into the real database and read back from it, as
// the scheduler's tests arrange and check them.
#pragma once

#include "data/database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace scheduler_test {

// A new event, enabled, playing from a file or address unless `action` says otherwise;
// its id.
inline int add(const std::wstring& name, int action, const std::wstring& path, int64_t time, int repeat = 0,
               int duration = 0, int stop = 0) {
  const int id = db_scheduled_event_insert(name, action, 0, path, 0, time, repeat, true, duration, stop);
  EXPECT_GE(id, 0);
  return id;
}

// The event as the database holds it now.
inline ScheduledEvent stored(int id) {
  for (const ScheduledEvent& e : db_scheduled_events_load())
    if (e.id == id) return e;
  ADD_FAILURE() << "no event " << id;
  return {};
}

}  // namespace scheduler_test
