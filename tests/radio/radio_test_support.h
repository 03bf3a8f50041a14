// What the radio tests share: local servers that answer like the three directories and
// like stations' playlist servers, the settings file that points the program at them,
// and a stand-in main window that says what the speech queue gets (read back from the
// speech kit's log).
#pragma once

#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/app_messages.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "support/answer_server.h"
#include "support/saved_environment.h"
#include "support/speaking_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace radio_test {

inline std::string narrow(const std::wstring& text) { return win32::wstring_to_utf8(text); }
inline std::wstring wide(const std::string& text) { return win32::utf8_to_wstring(text); }

// Answers like the directories: JSON unless told otherwise.
class AnswerServer : public test_http::AnswerServer {
 public:
  AnswerServer() : test_http::AnswerServer("application/json") {}
};

// A private folder, the settings file with [Services] pointing at the three local
// directories (loaded as at start-up), and the speech queue on a stand-in main window.
class RadioTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-radio-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    offline_.emplace();
    use_services(radio_browser_.wbase(), tunein_.wbase(), iheart_.wbase());

    init_translations();
    set_language("en");
    log_ = folder_ / "speech.log";
    test_speech::open_speaking_main_window(log_.string());
  }

  void TearDown() override {
    test_speech::close_speaking_main_window();
    set_language("en");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    offline_.reset();
  }

  // Writes the [Services] section into a settings file of its own and loads it.
  void use_services(const std::wstring& radio_browser, const std::wstring& tunein, const std::wstring& iheart) {
    static int files = 0;
    const std::filesystem::path ini = folder_ / ("Sorvelin" + std::to_string(++files) + ".ini");
    std::ofstream(ini) << "[Playback]\nVolume=50\n[Services]\nRadioBrowser=" << narrow(radio_browser)
                       << "\nTuneIn=" << narrow(tunein) << "\niHeart=" << narrow(iheart) << "\n";
    g_ini_path = wide(ini.string());
    load_resolved_settings();
  }

  // Every line the speech kit was given since the last call.
  std::vector<std::string> said() { return test_speech::logged_since_last(log_); }

  std::filesystem::path folder_;
  std::filesystem::path log_;
  AnswerServer radio_browser_;
  AnswerServer tunein_;
  AnswerServer iheart_;
  std::optional<test_env::ProxyToNowhere> offline_;
};

}  // namespace radio_test
