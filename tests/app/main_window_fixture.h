// A real main window (menu, accelerators, settings in a folder of the test's own) whose
// commands can be recorded instead of run.
#pragma once

#include "app/main_window.h"
#include "core/localisation.h"
#include "core/settings.h"
#include "ids/resource_ids.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace main_window_test {

inline std::vector<int> g_commands;
inline WNDPROC g_main_proc = nullptr;

inline LRESULT CALLBACK recording_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    g_commands.push_back(LOWORD(wp));
    return 0;
  }
  return CallWindowProcW(g_main_proc, hwnd, msg, wp, lp);
}

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/sorvelin-main-XXXXXX";
    root = mkdtemp(pattern.data());
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    speech_log = root / "speech.log";
    setenv("SORVELIN_SPEECH_LOG", speech_log.c_str(), 1);
    set_module_path_for_tests((root / "sorvelin").wstring());
    init_translations();
    load_settings();
    register_resources();
    before_window();
    static bool registered = false;
    if (!registered) registered = register_main_window_class(GetModuleHandleW(nullptr));
    main = create_main_window(GetModuleHandleW(nullptr));
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOW);
    SetFocus(main);
    accelerators = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS));
    g_commands.clear();
    win32_test::pump();
  }
  void TearDown() override {
    if (IsWindow(main)) DestroyWindow(main);
    win32_test::pump();
    // The window's end asks the loop to quit; the next test's loop must not see that.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    unsetenv("SORVELIN_SPEECH_LOG");
    std::filesystem::remove_all(root);
  }
  // What a test sets up in its folder before the window is made.
  virtual void before_window() {}
  // From here on the window's commands are recorded, not run.
  void record_commands() {
    g_main_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recording_proc)));
  }
  std::string spoken() const {
    std::ifstream in(speech_log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The texts spoken since the last call, in order.
  std::vector<std::string> said() {
    win32_test::pump();
    std::vector<std::string> texts;
    {
      std::ifstream in(speech_log);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("say", 0) == 0) texts.push_back(line.substr(line.find('\t') + 1));
    }
    std::filesystem::remove(speech_log);
    return texts;
  }
  // Runs `steps` in the next dialog that `open` brings up and closes it after them when
  // they left it open; the dialog, null when none came.
  static HWND in_next_dialog(const std::function<void(HWND)>& steps, const std::function<void()>& open) {
    HWND seen = nullptr;
    win32_test::on_next_dialog([&](HWND dialog) {
      seen = dialog;
      steps(dialog);
      if (IsWindow(dialog) && IsWindowVisible(dialog)) SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    open();
    return seen;
  }
  // Where control `id` of `dialog` sits in its client area: x, y, width, height.
  static std::vector<long> place_of(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    POINT at{r.left, r.top};
    ScreenToClient(dialog, &at);
    return std::vector<long>{at.x, at.y, r.right - r.left, r.bottom - r.top};
  }
  // The width and height of `window`'s client area.
  static std::pair<int, int> client_size(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return std::make_pair(int(r.right), int(r.bottom));
  }
  std::filesystem::path root, speech_log;
  HWND main = nullptr;
  HACCEL accelerators = nullptr;
};

}  // namespace main_window_test
