// A long play list given on the command line, handed over by a second start or opened
// with Ctrl+O: its first entry plays at once, the window answers keys while the rest is
// read, and the list then holds every entry in the file's order. A list replaced
// meanwhile keeps what replaced it.
#include "main_window_fixture.h"

#include "app/open_commands.h"
#include "app/playlist_fill.h"
#include "app/start_up.h"
#include "core/app_messages.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "ids/command_ids.h"

#include "../support/media_files.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using main_window_test::MainWindowTest;

enum class Way { CommandLine, HandOver, OpenDialog };

constexpr int kEntries = 50000;

// The size of the play list when each command reached the window.
std::vector<size_t> g_sizes_at_command;
WNDPROC g_window_proc = nullptr;

LRESULT CALLBACK noting_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    g_sizes_at_command.push_back(g_playlist.size());
    return 0;
  }
  return CallWindowProcW(g_window_proc, hwnd, msg, wp, lp);
}

class PlaylistFillTest : public MainWindowTest, public testing::WithParamInterface<Way> {
 protected:
  void before_window() override {
    std::ofstream(root / "tone.wav", std::ios::binary) << test_files::tone_wav(30);
    std::ofstream list(root / "list.m3u");
    list << "#EXTM3U\n";
    for (int i = 0; i < kEntries; ++i) {
      expected.push_back(entry(i));
      list << "#EXTINF:200,Track " << i << "\n" << win32::wstring_to_utf8(entry(i)) << "\n";
    }
    list.close();
    g_disable_batch_delay = true;
    if (GetParam() == Way::CommandLine) load_command_line_files({list_path()});
  }
  void TearDown() override {
    g_sizes_at_command.clear();
    MainWindowTest::TearDown();
  }
  std::wstring entry(int i) const {
    return i == 0 ? (root / "tone.wav").wstring() : (root / "gone" / (std::to_string(i) + ".mp3")).wstring();
  }
  std::wstring list_path() const { return (root / "list.m3u").wstring(); }

  void give_the_list() {
    switch (GetParam()) {
      case Way::CommandLine:
        break;  // the window was made with it
      case Way::HandOver: {
        std::u16string units = win32::to_utf16(list_path());
        COPYDATASTRUCT record{1, static_cast<DWORD>((units.size() + 1) * 2), units.data()};
        SendMessageW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
        ASSERT_TRUE(win32_test::deliver_timer(main, TIMER_PENDING_FILES));
        break;
      }
      case Way::OpenDialog:
        win32_test::answer_next_file_dialog({list_path()});
        SendMessageW(main, WM_COMMAND, IDM_OPEN_FILES, 0);
        break;
    }
  }
  // Ctrl+P reaches the window as a command, noted instead of run.
  void press_a_key() {
    g_window_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(noting_proc)));
    win32_test::press_key('P', win32_test::CTRL, main);
    win32_test::pump(0, main, accelerators);
  }

  std::vector<std::wstring> expected;
};

TEST_P(PlaylistFillTest, TheFirstEntryPlaysAtOnceAndTheRestFollowsInOrder) {
  give_the_list();
  ASSERT_FALSE(HasFatalFailure());
  // Playing the first entry while the rest is still being read.
  ASSERT_FALSE(g_playlist.empty());
  EXPECT_EQ(g_playlist[0], expected[0]);
  EXPECT_EQ(g_current_index, 0);
  EXPECT_NE(g_output_stream, 0u);
  EXPECT_LT(g_playlist.size(), expected.size());

  press_a_key();
  ASSERT_EQ(g_sizes_at_command.size(), 1u) << "the key was not answered";
  EXPECT_LT(g_sizes_at_command[0], expected.size()) << "the key waited for the list";

  ASSERT_TRUE(win32_test::pump_until([] { return !playlist_filling(); }, 60000));
  EXPECT_EQ(g_playlist, expected);
  EXPECT_EQ(g_current_index, 0);
}

TEST_P(PlaylistFillTest, AListOpenedMeanwhileIsKeptAsItIs) {
  give_the_list();
  ASSERT_FALSE(HasFatalFailure());
  const std::wstring other = (root / "other.wav").wstring();
  std::ofstream(root / "other.wav", std::ios::binary) << test_files::tone_wav(5);
  win32_test::answer_next_file_dialog({other});
  SendMessageW(main, WM_COMMAND, IDM_OPEN_FILES, 0);
  ASSERT_TRUE(win32_test::pump_until([] { return !playlist_filling(); }, 60000));
  EXPECT_EQ(g_playlist, std::vector<std::wstring>{other});
  EXPECT_EQ(g_current_index, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, PlaylistFillTest, testing::Values(Way::CommandLine, Way::HandOver, Way::OpenDialog),
                         [](const testing::TestParamInfo<Way>& info) {
                           switch (info.param) {
                             case Way::CommandLine: return "CommandLine";
                             case Way::HandOver: return "HandOver";
                             case Way::OpenDialog: return "OpenDialog";
                           }
                           return "";
                         });

}  // namespace
