// Seek units: seconds, play-list entries or one chapter, chosen by the user and stepped
// through with announcements.
#pragma once

struct SeekUnit {
  double amount;  // seconds, or entries when by_tracks
  const char* name;
  int options_checkbox_id;
  bool by_tracks;
};

constexpr int kChapterSeekUnit = 12;
extern const SeekUnit g_seek_units[12];

void cycle_seek_unit(int direction);
double seek_amount();
void speak_seek_unit();
// Seek Backward (-1) and Seek Forward (+1) by the current unit.
void seek_by_current_unit(int sign);
