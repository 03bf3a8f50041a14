// Add Bookmark and the jump to a bookmark.
#include "app/bookmarks.h"

#include "app/open_commands.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/speech_queue.h"
#include "data/database.h"
#include "playback/play_entry.h"
#include "playback/transport.h"

#include <algorithm>

namespace {

bool is_entry(int index) { return index >= 0 && index < static_cast<int>(g_playlist.size()); }

// The current entry is that path and what the engines hold is that entry.
bool loaded_as_current(const std::wstring& path) {
  return is_entry(g_current_index) && g_playlist[static_cast<size_t>(g_current_index)] == path &&
         g_opened_entry == path;
}

}  // namespace

void add_bookmark() {
  if (!is_entry(g_current_index)) return;
  const int id = db_bookmark_insert(g_playlist[static_cast<size_t>(g_current_index)], current_position_seconds());
  if (id >= 0) speak_text(tr_utf8("Bookmark added"), true);
}

void jump_to_bookmark(const Bookmark& bookmark) {
  // Exactly these bytes: the file system tells Song.mp3 from song.mp3.
  const auto found = std::find(g_playlist.begin(), g_playlist.end(), bookmark.path);
  if (found == g_playlist.end()) {
    // The entry being left keeps its resume position, as at every replacement.
    replace_playlist_and_play({bookmark.path}, 0);
  } else if (!loaded_as_current(bookmark.path)) {
    play_index(static_cast<int>(found - g_playlist.begin()), true);
  }
  // A file that did not open was told of by the open; whatever plays instead stays put.
  if (loaded_as_current(bookmark.path)) seek_absolute(bookmark.position);
}
