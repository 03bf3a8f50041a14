// The Playlist Manager list's keys: play, delete, move with Alt+Up and Alt+Down, select
// all and paste. Every change to the play list is followed by a full refill.
#include "app/playlist_manager.h"

#include "core/localisation.h"
#include "core/player_state.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"
#include "playback/play_entry.h"
#include "playback/playlist_files.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

bool key_down(int key) { return GetKeyState(key) < 0; }

int entry_count() { return static_cast<int>(g_playlist.size()); }

// The caret item when it is an entry, else -1.
int caret_entry(HWND list) {
  const int caret = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
  return caret >= 0 && caret < entry_count() ? caret : -1;
}

WPARAM asked_key(LPARAM lparam) {
  const auto* asked = reinterpret_cast<const MSG*>(lparam);
  return asked && (asked->message == WM_KEYDOWN || asked->message == WM_SYSKEYDOWN) ? asked->wParam : 0;
}

bool delete_selected(HWND list) {
  const std::vector<int32_t> selected = get_selected_items(list);
  if (selected.empty()) return false;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const int index = *it;
    g_playlist.erase(g_playlist.begin() + index);
    // Playback goes on; the entry that plays is simply no longer one of the list.
    if (index < g_current_index)
      --g_current_index;
    else if (index == g_current_index)
      g_current_index = -1;
  }
  fill_playlist_list(list, std::min(selected.front(), entry_count() - 1));
  speak_text(std::to_string(selected.size()) + " " + tr_utf8("removed"));
  return true;
}

void paste_entries(HWND list) {
  std::vector<std::wstring> pasted = paste_from_clipboard();
  if (pasted.empty()) return;
  const int caret = caret_entry(list);
  const int at = caret >= 0 ? caret + 1 : entry_count();
  const int count = static_cast<int>(pasted.size());
  g_playlist.insert(g_playlist.begin() + at, std::make_move_iterator(pasted.begin()),
                    std::make_move_iterator(pasted.end()));
  if (g_current_index >= at) g_current_index += count;
  fill_playlist_list(list, at);
  speak_text(std::to_string(count) + " " + tr_utf8("files pasted"));
}

// Swaps each selected entry with its neighbour `step` away (-1 above, +1 below), the
// current index going with the entry it names. False when the selection cannot move.
bool move_selected(HWND list, int step) {
  std::vector<int32_t> selected = get_selected_items(list);
  if (selected.empty()) return false;
  if (step < 0 ? selected.front() <= 0 : selected.back() >= entry_count() - 1) return false;
  if (step > 0) std::reverse(selected.begin(), selected.end());
  for (const int index : selected) {
    const int other = index + step;
    std::swap(g_playlist[static_cast<size_t>(index)], g_playlist[static_cast<size_t>(other)]);
    if (g_current_index == index)
      g_current_index = other;
    else if (g_current_index == other)
      g_current_index = index;
  }
  const int lowest = *std::min_element(selected.begin(), selected.end());
  fill_playlist_list(list, lowest + step);
  for (const int index : selected) SendMessageW(list, LB_SETSEL, TRUE, index + step);
  return true;
}

}  // namespace

LRESULT CALLBACK playlist_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND dialog = GetParent(list);
  if (message == WM_GETDLGCODE) {
    const WPARAM key = asked_key(lparam);
    if (key == VK_RETURN || key == VK_ESCAPE) return DLGC_WANTALLKEYS;
  } else if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    const bool alt = key_down(VK_MENU), ctrl = key_down(VK_CONTROL);
    switch (wparam) {
      case VK_ESCAPE:
        EndDialog(dialog, IDCANCEL);
        return 0;
      case VK_RETURN: {
        const int caret = caret_entry(list);
        if (caret < 0) break;
        play_index(caret, true);
        EndDialog(dialog, 1);
        return 0;
      }
      case VK_DELETE:
        if (delete_selected(list)) return 0;
        break;
      case 'A':
        if (!ctrl || alt) break;
        SendMessageW(list, LB_SETSEL, TRUE, -1);
        return 0;
      case 'V':
        if (!ctrl || alt) break;
        paste_entries(list);
        return 0;
      case VK_UP:
      case VK_DOWN:
        if (alt && move_selected(list, wparam == VK_UP ? -1 : +1)) return 0;
        break;
      default:
        break;
    }
  }
  return CallWindowProcW(g_playlist_list_prev_proc, list, message, wparam, lparam);
}
