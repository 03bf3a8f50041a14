/*
 * Picks one stream URL from a station's candidates, asking with a popup menu only when there are
 * several.
 */
#include "radio/stream_chooser.h"

#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_window.h"

std::wstring choose_stream_popup(HWND owner, const std::vector<StreamCandidate>& candidates) {
  if (candidates.empty()) return {};
  if (candidates.size() == 1) return candidates[0].url;
  HMENU menu = CreatePopupMenu();
  if (!menu) return candidates[0].url;
  // Item ids are the index plus one, because TPM_RETURNCMD yields 0 for a dismissed menu: the
  // third candidate gets id 3 and maps back to index 2.
  for (size_t i = 0; i < candidates.size(); ++i)
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), candidates[i].label.c_str());
  POINT pointer{};
  GetCursorPos(&pointer);
  const int chosen = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, pointer.x, pointer.y, 0, owner, nullptr));
  DestroyMenu(menu);
  if (chosen < 1 || static_cast<size_t>(chosen) > candidates.size()) return {};
  return candidates[static_cast<size_t>(chosen) - 1].url;
}
