// A real main window of a portable copy in a folder of the test's own, whose release
// feed and downloads come from a local TLS server; a test can act from inside the
// update's own message loop.
#pragma once

#include "app/main_window.h"
#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/settings.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "resources/resources.h"
#include "support/tls_server.h"
#include "updater/release_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace update_test {

namespace fs = std::filesystem;

// Posted by a test thread: the main window runs g_inside there and then, on the UI thread,
// wherever its loop is at.
constexpr UINT WM_TEST_INSIDE = WM_APP + 77;
inline std::function<void()> g_inside;
inline WNDPROC g_main_proc = nullptr;
inline int g_results_seen = 0;

inline LRESULT CALLBACK test_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TEST_INSIDE) {
    if (auto action = std::move(g_inside)) action();
    return 0;
  }
  const LRESULT result = CallWindowProcW(g_main_proc, hwnd, msg, wp, lp);
  if (msg == WM_UPDATE_CHECK_RESULT) ++g_results_seen;
  return result;
}

inline std::string release(const std::string& description, const std::string& tag,
                           const std::vector<std::pair<std::string, std::string>>& assets) {
  std::string json = "{\"tag_name\": \"" + tag + "\", \"body\": \"" + description + "\", \"assets\": [";
  for (size_t i = 0; i < assets.size(); ++i)
    json += std::string(i ? ", " : "") + "{\"name\": \"" + assets[i].first + "\", \"browser_download_url\": \"" +
            assets[i].second + "\"}";
  return "[" + json + "]}]";
}

class UpdateWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "sorvelin-update-XXXXXX";
    root = mkdtemp(pattern.data());
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
    fs::create_directories(root / "tmp");
    saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    speech_log = root / "speech.log";
    setenv("SORVELIN_SPEECH_LOG", speech_log.c_str(), 1);
    copy = root / "copy";
    fs::create_directories(copy);
    ini_folder = copy;
    before_settings();
    fs::create_directories(ini_folder);
    std::ofstream(ini_folder / "Sorvelin.ini") << "[Playback]\nCheckForUpdates=0\n[Services]\nGitHubApi=" << api_base
                                         << "\n";
    set_module_path_for_tests((copy / "sorvelin").wstring());
    init_translations();
    load_settings();
    register_resources();
    static bool registered = false;
    if (!registered) registered = register_main_window_class(GetModuleHandleW(nullptr));
    main = create_main_window(GetModuleHandleW(nullptr));
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOW);
    SetFocus(main);
    g_main_proc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(test_proc)));
    g_results_seen = 0;
    win32_test::clear_message_boxes();
    win32_test::pump();
  }
  void TearDown() override {
    if (IsWindow(main)) DestroyWindow(main);
    win32_test::pump();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    server.stop();
    unsetenv("SORVELIN_SPEECH_LOG");
    unsetenv("SSL_CERT_FILE");
    if (saved_tmpdir.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    fs::remove_all(root);
  }
  // What a test changes before the settings are read.
  virtual void before_settings() {}

  std::string archive_url() const { return server.base() + "/download/sorvelin-2.0.0-linux-x86_64.tar.gz"; }
  void serve_update(const std::string& commit = "7777777") {
    test_tls::Answer feed;
    feed.body = release("Built from commit " + commit, "v2.0.0", {{"sorvelin-2.0.0-linux-x86_64.tar.gz", archive_url()}});
    server.answer(kReleaseFeedPath, feed);
  }
  // A check as the menu asks for it, or silent, waited for until its result was handled.
  void check(bool silent) {
    const int before = g_results_seen;
    if (silent) start_update_check(main, true);
    else ASSERT_TRUE(win32_test::choose_menu_command(main, 112));
    ASSERT_TRUE(win32_test::pump_until([&] { return g_results_seen > before; }, 20000));
  }
  std::string spoken() const {
    std::ifstream in(speech_log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The update archives in the private temporary folder, part files included.
  std::vector<fs::path> temp_archives() const {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(fs::path(temp)))
      if (entry.path().filename().string().rfind("Sorvelin-update-", 0) == 0) out.push_back(entry.path());
    return out;
  }

  test_tls::Server server;
  std::string api_base = server.base();
  fs::path root, copy, speech_log;
  fs::path ini_folder;  // where the settings file is written
  std::string saved_tmpdir;
  HWND main = nullptr;
};

}  // namespace update_test
