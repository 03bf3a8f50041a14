// The keys of the subscriptions list (Delete unsubscribes, Ctrl+Up and Ctrl+Down move),
// of the episodes list (Ctrl+arrows move the caret alone, Ctrl+Space picks), and the
// description box that always shows its text from the start.
#include "app/podcasts_dialog.h"

#include "app/asked_key.h"
#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/speech_queue.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "podcasts/podcast_state.h"
#include "resources/dialog_podcasts.h"

#include <utility>

namespace {

bool control_down() { return GetKeyState(VK_CONTROL) < 0; }
bool shift_down() { return GetKeyState(VK_SHIFT) < 0; }

int selected_line(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

int caret_of(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0)); }

void unsubscribe_selected(HWND list) {
  const int line = selected_line(list);
  if (line < 0 || static_cast<size_t>(line) >= g_podcast_subscriptions.size()) return;
  const HWND dialog = GetParent(list);
  const PodcastSubscription subscription = g_podcast_subscriptions[static_cast<size_t>(line)];
  const std::wstring question = std::wstring(tr("Unsubscribe from \"")) + subscription.name + L"\"?";
  if (MessageBoxW(dialog, question.c_str(), tr("Unsubscribe"), MB_ICONQUESTION | MB_YESNO) != IDYES) return;
  db_podcast_subscription_delete(subscription.id);
  refresh_subscriptions_list(dialog);
  speak_text(tr_utf8("Unsubscribed"));
}

void move_selected(HWND list, int step) {
  const int from = selected_line(list);
  const int to = from + step;
  const int count = static_cast<int>(g_podcast_subscriptions.size());
  if (from < 0 || from >= count || to < 0 || to >= count) return;
  std::swap(g_podcast_subscriptions[static_cast<size_t>(from)], g_podcast_subscriptions[static_cast<size_t>(to)]);
  db_podcast_subscriptions_save_order(g_podcast_subscriptions);
  refresh_subscriptions_list(GetParent(list));
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
  if (to < 0 || static_cast<size_t>(to) >= g_podcast_subscriptions.size()) return;
  std::wstring text = g_podcast_subscriptions[static_cast<size_t>(to)].name;
  if (to == 0) text += tr(" moved to top");
  else text += tr(" moved below ") + g_podcast_subscriptions[static_cast<size_t>(to - 1)].name;
  speak_wide(text);
}

// Ctrl+Up, Ctrl+Down and Ctrl+Space on the episodes list; false for any other key.
bool caret_key(HWND list, WPARAM key) {
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  if (count <= 0) return false;
  const int caret = caret_of(list);
  switch (key) {
    case VK_UP:
    case VK_DOWN: {
      int next = caret + (key == VK_UP ? -1 : 1);
      if (next < 0) next = 0;
      if (next > count - 1) next = count - 1;
      // The list tells a screen reader of its new current item itself.
      if (next != caret) {
        SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(next), 0);
        notify_episode_caret(list);
      }
      return true;
    }
    case VK_SPACE: {
      const bool selected = SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(caret), 0) > 0;
      SendMessageW(list, LB_SETSEL, selected ? FALSE : TRUE, caret);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void notify_episode_caret(HWND list) {
  const int caret = caret_of(list);
  if (caret == g_last_episode_caret) return;
  g_last_episode_caret = caret;
  PostMessageW(GetParent(list), WM_EPISODE_CARET, static_cast<WPARAM>(caret), 0);
}

LRESULT CALLBACK subscriptions_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETDLGCODE) {
    const WPARAM key = asked_key(lparam);
    if (key == VK_DELETE || ((key == VK_UP || key == VK_DOWN) && control_down())) return DLGC_WANTALLKEYS;
  } else if (message == WM_KEYDOWN) {
    if (wparam == VK_F5) {
      // The page's help line promises it: the same as the Refresh button.
      SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(IDC_PODCAST_REFRESH, BN_CLICKED), 0);
      return 0;
    }
    if (wparam == VK_DELETE) {
      unsubscribe_selected(list);
      return 0;
    }
    if ((wparam == VK_UP || wparam == VK_DOWN) && control_down()) {
      move_selected(list, wparam == VK_UP ? -1 : +1);
      return 0;
    }
  }
  return CallWindowProcW(g_subscriptions_list_own, list, message, wparam, lparam);
}

LRESULT CALLBACK episodes_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN && control_down() && !shift_down() && caret_key(list, wparam)) return 0;
  const LRESULT result = CallWindowProcW(g_episodes_list_own, list, message, wparam, lparam);
  if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) notify_episode_caret(list);
  return result;
}

LRESULT CALLBACK episode_description_edit_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  const LRESULT result = CallWindowProcW(g_episode_description_own, edit, message, wparam, lparam);
  // Tabbing in would select the whole text after the focus came, read out as selected:
  // the caret stays at the start instead.
  if (message == WM_GETDLGCODE) return result & ~static_cast<LRESULT>(DLGC_HASSETSEL);
  if (message == WM_SETFOCUS || message == WM_SETTEXT) SendMessageW(edit, EM_SETSEL, 0, 0);
  return result;
}
