// The row the Song History list shows for a stored entry: the title, a tab, the local
// time.
#pragma once

#include "core/text_utils.h"
#include "data/database.h"

#include <ctime>
#include <string>

namespace song_history_test {

inline std::wstring row_of(const SongHistoryEntry& entry) {
  const std::time_t time = static_cast<std::time_t>(entry.timestamp);
  std::tm local{};
  localtime_r(&time, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  return entry.title + L"\t" + utf8_to_wide(when);
}

}  // namespace song_history_test
