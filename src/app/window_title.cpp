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

bool current_entry_valid() { return g_current_index >= 0 && g_current_index < static_cast<int>(g_playlist.size()); }

}  // namespace

void update_window_title() {
  std::wstring title = g_app_title;
  if (g_show_title_in_window) {
    if (g_engine_mode == ENGINE_VIDEO) {
      std::wstring name = video_media_title();
      if (name.empty() && current_entry_valid()) name = file_name_of(g_playlist[static_cast<size_t>(g_current_index)]);
      if (!name.empty()) title += L" - " + name;
    } else if (current_entry_valid()) {
      // The placeholders are compared in the interface language, as title_text gives them.
      const std::wstring name = title_text();
      const bool placeholder = name.empty() || name == tr("No title") || name == tr("Nothing playing");
      title += L" - " + (placeholder ? file_name_of(g_playlist[static_cast<size_t>(g_current_index)]) : name);
    }
  }
  SetWindowTextW(g_main_window, title.c_str());
}
