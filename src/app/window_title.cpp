#include "app/window_title.h"

#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"
#include "playback/tag_texts.h"
#include "playback/video_engine.h"

#include <string>

namespace {

// What the opened entry goes by when its tags say nothing: the name it was found under
// (a podcast episode's title, a YouTube result's), else its file name.
std::wstring plain_name(const std::wstring& entry) {
  const std::wstring known = entry_name(entry);
  return known.empty() ? file_name_of(entry) : known;
}

}  // namespace

// The title follows what the engines hold, which is not always the current play-list
// entry: a YouTube result is opened beside the list, and a failed open leaves nothing.
void update_window_title() {
  std::wstring title = g_app_title;
  if (g_show_title_in_window && !g_opened_entry.empty()) {
    if (g_engine_mode == ENGINE_VIDEO) {
      std::wstring name = video_media_title();
      if (name.empty()) name = plain_name(g_opened_entry);
      if (!name.empty()) title += L" - " + name;
    } else {
      // The placeholders are compared in the interface language, as title_text gives them.
      const std::wstring name = title_text();
      const bool placeholder = name.empty() || name == tr("No title") || name == tr("Nothing playing");
      title += L" - " + (placeholder ? plain_name(g_opened_entry) : name);
    }
  }
  SetWindowTextW(g_main_window, title.c_str());
}
