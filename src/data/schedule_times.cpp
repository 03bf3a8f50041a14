// Stepping a scheduled event to its next time on the local calendar.
#include "data/schedule_times.h"

#include <ctime>

namespace {

// Mondays to Fridays are 1 to 5 in tm_wday.
bool weekday(const std::tm& local) { return local.tm_wday >= 1 && local.tm_wday <= 5; }

// One step of the repeat type; false when the calendar cannot give it.
bool step(std::tm& local, int repeat_type) {
  switch (repeat_type) {
    case 1: local.tm_mday += 1; break;
    case 2: local.tm_mday += 7; break;
    case 3:
    case 4: local.tm_mday += 1; break;
    case 5:
      // A day the next month lacks rolls over into the month after (31 January, 3 March).
      local.tm_mon += 1;
      break;
    default: return false;
  }
  // The daylight-saving state of the new day is found anew: 07:00 stays 07:00.
  local.tm_isdst = -1;
  return std::mktime(&local) != static_cast<std::time_t>(-1);
}

}  // namespace

int64_t next_event_time(int64_t time, int repeat_type, int64_t last_run) {
  if (repeat_type < 1 || repeat_type > 5) return time;
  std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (!localtime_r(&t, &local)) return time;
  // The wanted clock time, kept from the event's own time: mktime moves a time that a
  // daylight-saving gap skips, and the next day must not keep that move.
  const int hour = local.tm_hour, minute = local.tm_min, second = local.tm_sec;
  const auto step_kept = [&] {
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return step(local, repeat_type);
  };
  int64_t next = time;
  do {
    if (!step_kept()) return time;
    if (repeat_type == 3 || repeat_type == 4)
      while (weekday(local) != (repeat_type == 3))
        if (!step_kept()) return time;
    std::tm copy = local;
    next = static_cast<int64_t>(std::mktime(&copy));
  } while (next <= last_run);
  return next;
}
