// A play list of many entries read in two steps: its first entries at once, so that the
// first one plays, the rest on a worker, joining the list when it comes.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

struct FirstEntries {
  std::vector<std::wstring> entries;
  bool complete = true;  // false: a play list among the paths has more than these
};
// The entries of `paths` in order up to the first play list with more than a thousand
// entries; of that one its first entries only.
FirstEntries first_entries_of(const std::vector<std::wstring>& paths);

// Reads all the entries of `paths` on a worker; the play list, still starting with
// `known` (the first entries of them, put in at once), then takes the rest right after
// them. Fills asked one after another join in that order.
void fill_playlist_later(std::vector<std::wstring> paths, std::vector<std::wstring> known);
// The same with nothing put in at once: all the entries go to the list's end.
void append_playlist_later(std::vector<std::wstring> paths);
// Before the window exists: `known` are about to be appended to the play list; the fill
// starts with start_waiting_fill, once the window is there to take it.
void fill_playlist_when_window_is_up(std::vector<std::wstring> paths, std::vector<std::wstring> known);
void start_waiting_fill();
// The play list was replaced: what the worker reads for the old one is dropped.
void cancel_playlist_fill();
// A fill asked for has not joined the list yet.
bool playlist_filling();
// WM_PLAYLIST_FILLED: the fills read so far join the list, in the order asked.
void on_playlist_filled();
// For the close: the reading stops at its next line, what was asked after it is dropped;
// waits at most `ms` for the worker to end. True when it is gone.
bool stop_playlist_fill(unsigned ms);
// For the close: every fill asked for joins the list whole, what the worker has not
// read yet read here and now, so that the close saves the whole list; then the worker
// is stopped (as stop_playlist_fill). True when it is gone.
bool finish_playlist_fill();
