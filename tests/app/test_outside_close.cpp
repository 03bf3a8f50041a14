// Closing from outside: SIGTERM, SIGINT and SIGHUP end the program (this process's
// wWinMain) as closing its window does, also while a dialog, a message box, a file
// dialog or a popup menu is open, or an error box of the start-up: the streams are
// freed, the settings saved, the log closed and wWinMain returns 0.
#include "app/main_window.h"
#include "app/start_up.h"
#include "ids/command_ids.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "playback/video_state.h"
#include "../support/media_files.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using test_files::read_text;
using test_files::tone_wav;


struct Case {
  const char* name;
  int signal_number;
  // Opens the modal through the main window; null: none.
  void (*open)(HWND main);
  bool broken_start = false;  // the start-up file cannot be played: its error box is the modal
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void post_command(HWND main, int id) { PostMessageW(main, WM_COMMAND, static_cast<WPARAM>(id), 0); }

const Case kCases[] = {
    {"TermWhilePlaying", SIGTERM, nullptr},
    {"IntWhilePlaying", SIGINT, nullptr},
    {"HupWhilePlaying", SIGHUP, nullptr},
    {"OpenUrlDialog", SIGTERM, [](HWND main) { post_command(main, IDM_OPEN_URL); }},
    {"JumpToTimeDialog", SIGINT, [](HWND main) { post_command(main, IDM_JUMP_TO_TIME); }},
    {"MessageBox", SIGHUP, [](HWND main) { post_command(main, IDM_LOADED_PLUGINS); }},
    {"OpenFileDialog", SIGTERM, [](HWND main) { post_command(main, IDM_OPEN_FILES); }},
    {"FolderDialog", SIGINT, [](HWND main) { post_command(main, IDM_ADD_FOLDER); }},
    {"PopupMenu", SIGHUP,
     [](HWND main) {
       g_video_shown = true;  // the video menu is the main window's popup
       PostMessageW(main, WM_RBUTTONUP, 0, 0);
     }},
    {"StartUpErrorBox", SIGTERM, nullptr, true},
};

// Called every 10 ms from whatever loop runs, until wWinMain returns.
std::function<void()> g_tick;
void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_tick) g_tick();
}

class OutsideCloseTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvelin-outside-XXXXXX";
    root = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    fs::create_directories(root / "exe");
    set_module_path_for_tests((root / "exe" / "sorvelin").wstring());
    std::ofstream(root / "exe" / "Sorvelin.ini") << "[Playback]\r\nVolume=37\r\n";
    std::ofstream(root / "tone.wav", std::ios::binary) << tone_wav(30);
    std::ofstream(root / "broken.wav", std::ios::binary) << "no sound in here";
    g_playlist = {(root / (GetParam().broken_start ? "broken.wav" : "tone.wav")).wstring()};
    g_current_index = -1;
    win32_test::clear_message_boxes();
    win32_test::show_dialogs_offscreen(true);
  }
  void TearDown() override {
    g_tick = nullptr;
    g_video_shown = false;
    win32_test::show_dialogs_offscreen(false);
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_P(OutsideCloseTest, TheSignalClosesTheProgramAsItsWindowWouldClose) {
  const Case& c = GetParam();
  enum { Starting, Opening, Signalled } phase = Starting;
  bool stream_seen = false;
  const auto begin = std::chrono::steady_clock::now();
  g_tick = [&] {
    HWND main = FindWindowW(L"SorvelinWindow", nullptr);
    if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(30)) {
      g_tick = nullptr;
      ADD_FAILURE() << "no signal was sent in time";
      if (main) PostMessageW(main, WM_CLOSE, 0, 0);
      else PostQuitMessage(1);
      return;
    }
    if (!main) return;
    if (phase == Starting) {
      if (c.broken_start) {
        if (win32_test::modal_loops_open() == 0) return;
        phase = Opening;
      } else {
        if (!g_output_stream) return;  // playing: the start-up is over
        stream_seen = true;
        if (c.open) c.open(main);
        phase = Opening;
        return;  // the modal opens from the main loop's next turns
      }
    }
    if (phase == Opening) {
      if (c.open && win32_test::modal_loops_open() == 0) return;
      phase = Signalled;
      raise(c.signal_number);
    }
  };
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, tick);
  wchar_t empty[] = L"";
  const int code = wWinMain(GetModuleHandleW(nullptr), nullptr, empty, SW_SHOWDEFAULT);
  KillTimer(nullptr, timer);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(phase, Signalled);
  EXPECT_EQ(win32_test::modal_loops_open(), 0);
  if (!c.broken_start) {
    EXPECT_TRUE(stream_seen);
  }
  EXPECT_EQ(g_output_stream, 0u) << "the streams were freed";
  const std::string settings = read_text(root / "exe" / "Sorvelin.ini");
  EXPECT_NE(settings.find("Volume=37\r\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("RepeatMode="), std::string::npos) << "every key was written: " << settings;
  const std::string log = read_text(root / "data" / "Sorvelin" / "sorvelin.log");
  EXPECT_NE(log.find("[EXIT] Sorvelin logger stopped\r\n"), std::string::npos) << log;
  if (c.broken_start) {
    ASSERT_EQ(win32_test::message_boxes().size(), 1u) << "the error box was shown and nothing after it";
    EXPECT_NE(win32_test::message_boxes()[0].text.find(L"Cannot play file"), std::wstring::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, OutsideCloseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
