/*
 * Holds the table of twelve seek units plus the chapter unit at index kChapterSeekUnit, and moves
 * g_current_seek_unit among those usable now. cycle_seek_unit picks and announces a unit;
 * seek_by_current_unit acts on it by seconds, entries or chapters. Availability is rechecked on
 * every call, so each function falls back when the chosen unit has stopped being usable.
 */
#include "playback/seek_units.h"

#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "playback/chapters.h"
#include "playback/transport.h"

const SeekUnit g_seek_units[12] = {
    {1, "1 second", 510, false},     {5, "5 seconds", 511, false},   {10, "10 seconds", 512, false},
    {30, "30 seconds", 513, false},  {60, "1 minute", 514, false},   {300, "5 minutes", 515, false},
    {600, "10 minutes", 516, false}, {1800, "30 minutes", 545, false}, {3600, "1 hour", 546, false},
    {1, "1 track", 517, true},       {5, "5 tracks", 518, true},     {10, "10 tracks", 519, true},
};

namespace {

bool has_chapters() { return !g_chapters.empty(); }

bool available(int unit) {
  if (unit == kChapterSeekUnit) return g_chapter_seek && has_chapters();
  if (unit < 0 || unit >= kSeekUnitCount || !g_seek_unit_enabled[unit]) return false;
  // Track units need at least two entries to move between.
  return !g_seek_units[unit].by_tracks || g_playlist.size() >= 2;
}

void say(const char* name) { speak_text(tr_utf8(name), true); }

}  // namespace

double seek_amount() {
  // An out-of-range unit, the chapter unit included, gives 5 seconds.
  if (g_current_seek_unit < 0 || g_current_seek_unit >= kSeekUnitCount) return 5.0;
  return g_seek_units[g_current_seek_unit].amount;
}

void speak_seek_unit() {
  if (g_current_seek_unit == kChapterSeekUnit) say("1 chapter");
  else if (g_current_seek_unit >= 0 && g_current_seek_unit < kSeekUnitCount) say(g_seek_units[g_current_seek_unit].name);
}

void cycle_seek_unit(int direction) {
  int count = 0, first = -1;
  for (int u = 0; u <= kChapterSeekUnit; ++u)
    if (available(u)) {
      if (first < 0) first = u;
      ++count;
    }
  if (count == 0) {
    // With nothing available, falls back to index 1, the 5-second unit.
    g_current_seek_unit = 1;
    say("5 seconds");
    return;
  }
  // A current unit that became unavailable is replaced by the first available one before stepping.
  if (!available(g_current_seek_unit)) g_current_seek_unit = first;
  if (count > 1) {
    // No wrap-around: past either end the current unit stays.
    for (int u = g_current_seek_unit + direction; u >= 0 && u <= kChapterSeekUnit; u += direction)
      if (available(u)) {
        g_current_seek_unit = u;
        break;
      }
  }
  speak_seek_unit();
}

void seek_by_current_unit(int sign) {
  const int unit = g_current_seek_unit;
  if (unit == kChapterSeekUnit) {
    if (has_chapters()) sign < 0 ? previous_chapter() : next_chapter();
    return;
  }
  if (unit >= 0 && unit < kSeekUnitCount && g_seek_units[unit].by_tracks) {
    if (g_playlist.size() >= 2) {
      skip_tracks(sign * static_cast<int>(g_seek_units[unit].amount));
      return;
    }
    // With under two entries a track unit seeks instead by the first enabled time unit in table
    // order, e.g. by 5 seconds when unit 0 is disabled and unit 1 enabled; with no time unit
    // enabled, nothing happens.
    for (int u = 0; u < kSeekUnitCount; ++u)
      if (g_seek_unit_enabled[u] && !g_seek_units[u].by_tracks) {
        seek_relative(sign * g_seek_units[u].amount);
        return;
      }
    return;
  }
  seek_relative(sign * seek_amount());
}
