#include "app/recent_menu.h"

#include "app/open_commands.h"
#include "core/localisation.h"
#include "core/recent_files.h"
#include "core/text_utils.h"
#include "ids/command_ids.h"
#include "platform/win32/win32.h"

#include <string>

namespace {

// The File menu's one submenu. Found by what it is, not by its text, so that a
// language change never leaves it behind.
HMENU recent_submenu(HMENU menu_bar) {
  HMENU file = GetSubMenu(menu_bar, 0);
  if (!file) return nullptr;
  const int count = GetMenuItemCount(file);
  for (int i = 0; i < count; ++i)
    if (HMENU sub = GetSubMenu(file, i)) return sub;
  return nullptr;
}

}  // namespace

void rebuild_recent_menu(HMENU menu_bar) {
  HMENU recent = recent_submenu(menu_bar);
  if (!recent) return;
  while (GetMenuItemCount(recent) > 0) DeleteMenu(recent, 0, MF_BYPOSITION);
  if (g_recent_files.empty()) {
    AppendMenuW(recent, MF_STRING | MF_GRAYED, 0, tr("(Empty)"));
    return;
  }
  for (size_t i = 0; i < g_recent_files.size() && i < kMaxRecentFiles; ++i) {
    std::wstring name;
    for (wchar_t c : file_name_of(g_recent_files[i])) {
      if (c == L'&') name += L'&';  // a name's own '&' is shown, not taken as a mnemonic
      name += c;
    }
    const std::wstring text = L"&" + std::to_wstring((i + 1) % 10) + L" " + name;
    AppendMenuW(recent, MF_STRING, IDM_RECENT_FILE_FIRST + i, text.c_str());
  }
}

void open_recent_file(int position) {
  if (position < 0 || position >= static_cast<int>(g_recent_files.size())) return;
  const std::wstring path = g_recent_files[static_cast<size_t>(position)];
  replace_playlist_and_play({path}, 0);
}
