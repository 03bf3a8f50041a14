/*
 * Speaks the summary of a download run. While the user is typing in an edit control, it holds the
 * text back and polls every 250 ms on a main-window timer until the typing has paused for a
 * second. Only one announcement waits at a time, and a newer one replaces the waiting text.
 */
#include "podcasts/download_announcement.h"

#include "core/main_window_handles.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"

#include <cstdio>
#include <cwctype>

namespace {

constexpr UINT_PTR kWaitTimer = 0x7D01;
constexpr DWORD kTypingPause = 1000;
std::string g_waiting_text;
HWND g_waiting_on = nullptr;

bool user_is_typing() {
  LASTINPUTINFO last{sizeof(LASTINPUTINFO), 0};
  // Unsigned tick subtraction stays right when the counter wraps. A key pressed 300 ms ago counts
  // as typing, and one pressed 1000 ms ago does not.
  if (!GetLastInputInfo(&last) || last.dwTime == 0 || GetTickCount() - last.dwTime >= kTypingPause) return false;
  wchar_t name[32] = {};
  const HWND focus = GetFocus();
  if (!focus || GetClassNameW(focus, name, 32) == 0) return false;
  std::wstring lower(name);
  // Class names are compared in lower case, so "Edit" matches.
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower == L"edit";
}

void CALLBACK on_wait_timer(HWND window, UINT, UINT_PTR id, DWORD) {
  if (user_is_typing()) return;
  KillTimer(window, id);
  g_waiting_on = nullptr;
  const std::string text = std::move(g_waiting_text);
  g_waiting_text.clear();
  speak_text(text);
}

}  // namespace

std::string download_run_text(int32_t total, int32_t succeeded, int32_t failed, bool last_success) {
  // A run of one is judged by last_success. Otherwise, for example, 3 succeeded and 1 failed gives
  // "3 complete, 1 failed".
  if (total == 1) return last_success ? "Download complete" : "Download failed";
  char text[128];
  if (failed > 0) std::snprintf(text, sizeof text, "%d complete, %d failed", succeeded, failed);
  else std::snprintf(text, sizeof text, "%d downloads complete", succeeded);
  return text;
}

void announce_downloads(const std::string& text) {
  const HWND main = g_main_window;
  if (!main || !user_is_typing()) {
    cancel_download_announcement();
    speak_text(text);
    return;
  }
  g_waiting_text = text;
  g_waiting_on = main;
  SetTimer(main, kWaitTimer, 250, on_wait_timer);
}

void cancel_download_announcement() {
  if (g_waiting_on) KillTimer(g_waiting_on, kWaitTimer);
  g_waiting_on = nullptr;
  g_waiting_text.clear();
}
