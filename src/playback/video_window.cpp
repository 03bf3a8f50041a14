#include "playback/video_window.h"

#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "ids/command_ids.h"
#include "ids/resource_ids.h"
#include "platform/win32/win32.h"
#include "playback/video_engine.h"

RECT g_windowed_rect{};
LONG g_windowed_style = 0;

namespace {

void enter_fullscreen(HWND window) {
  GetWindowRect(window, &g_windowed_rect);
  g_windowed_style = GetWindowLongW(window, GWL_STYLE);
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
  }
  if (g_status_bar) ShowWindow(g_status_bar, SW_HIDE);
  if (HMENU menu = GetMenu(window)) {
    SetMenu(window, nullptr);
    DestroyMenu(menu);  // made again, translated, on the way back
  }
}

void leave_fullscreen(HWND window) {
  // A pointer hidden over the full-screen video is not left hidden in a window.
  while (ShowCursor(TRUE) < 0) {
  }
  SetWindowLongW(window, GWL_STYLE, g_windowed_style);
  const RECT& r = g_windowed_rect;
  SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED | SWP_NOZORDER);
  if (g_status_bar) ShowWindow(g_status_bar, SW_SHOW);
  // The menu bar as the window got it when it was made.
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  if (HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MAIN_MENU))) {
    CheckMenuItem(menu, IDM_SHUFFLE, g_shuffle ? MF_CHECKED : MF_UNCHECKED);
    translate_menu(menu);
    SetMenu(window, menu);
    DrawMenuBar(window);
  }
}

}  // namespace

void toggle_fullscreen(HWND window) {
  const bool was_fullscreen = g_fullscreen;
  g_fullscreen = !was_fullscreen;
  if (was_fullscreen) leave_fullscreen(window);
  else enter_fullscreen(window);
  speak_text(tr_utf8(was_fullscreen ? "Windowed" : "Fullscreen"), true);
  // The window lays out the video and the status bar anew.
  PostMessageW(window, WM_SIZE, 0, 0);
}

void show_video_window() {
  if (g_video_host) ShowWindow(g_video_host, SW_SHOW);
  const HWND main = g_main_window.load(std::memory_order_relaxed);
  RECT r{};
  if (main && GetWindowRect(main, &r) && (r.right - r.left < 640 || r.bottom - r.top < 400))
    SetWindowPos(main, nullptr, 0, 0, 854, 530, SWP_NOMOVE | SWP_NOZORDER);
}

namespace {

// Full screen is left before the video window goes, so that the main window is never
// left borderless without its menu once no video is shown. Nothing is said.
void leave_fullscreen_quietly(HWND main) {
  if (!g_fullscreen || !main) return;
  g_fullscreen = false;
  leave_fullscreen(main);
  PostMessageW(main, WM_SIZE, 0, 0);
}

void shrink_main_window(HWND main) {
  if (main) SetWindowPos(main, nullptr, 0, 0, 500, 150, SWP_NOMOVE | SWP_NOZORDER);
}

}  // namespace

void hide_video_window() {
  const HWND main = g_main_window.load(std::memory_order_relaxed);
  g_video_shown = false;
  leave_fullscreen_quietly(main);
  if (g_video_host && IsWindowVisible(g_video_host)) {
    ShowWindow(g_video_host, SW_HIDE);
    shrink_main_window(main);
  }
}

void stop_video_entry() {
  const HWND main = g_main_window.load(std::memory_order_relaxed);
  video_stop();
  leave_fullscreen_quietly(main);
  if (g_video_host) ShowWindow(g_video_host, SW_HIDE);
  g_engine_mode = ENGINE_NONE;
  g_video_shown = false;
  shrink_main_window(main);
}
