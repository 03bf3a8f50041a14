// A stand-in main window for tests that listen to what is said: the speech log goes to a
// file, and the queue is flushed whenever it asks the main window to.
#pragma once

#include "core/app_messages.h"
#include "core/main_window_handles.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_speech {

inline LRESULT CALLBACK speaking_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SPEECH_QUEUED) {
    speech_queue_flush();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Shows the window as g_main_window and starts the queue, speaking into `log`.
inline void open_speaking_main_window(const std::string& log) {
  setenv("SORVELIN_SPEECH_LOG", log.c_str(), 1);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = speaking_window_proc;
  wc.lpszClassName = L"SpeakingTestMain";
  RegisterClassExW(&wc);
  g_main_window = CreateWindowExW(0, L"SpeakingTestMain", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
  ASSERT_NE(g_main_window.load(), nullptr);
  ShowWindow(g_main_window, SW_SHOW);
  speech_queue_init();
}

inline void close_speaking_main_window() {
  speech_queue_shutdown();
  DestroyWindow(g_main_window);
  g_main_window = nullptr;
  win32_test::pump();
  unsetenv("SORVELIN_SPEECH_LOG");
}

// Every line the speech kit wrote to `log` since the last call, once what was queued
// had its turn; the log is emptied.
inline std::vector<std::string> logged_since_last(const std::filesystem::path& log) {
  win32_test::pump();
  std::vector<std::string> lines;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::filesystem::remove(log);
  return lines;
}

}  // namespace test_speech
