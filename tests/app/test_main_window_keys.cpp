// The transport driven from the keyboard through the real main window: the keys reach
// their commands, the player does what they mean and says what it should.
#include "main_window_fixture.h"

#include "app/main_window.h"
#include "audio/tempo_processor.h"
#include "core/player_state.h"
#include "platform/audiolib/bass.h"
#include "playback/play_entry.h"
#include "../support/media_files.h"

#include <cmath>
#include <cstdint>

namespace {

// A mono tone at 22050 Hz.
std::string short_tone_wav(double seconds) { return test_files::tone_wav(seconds, 22050, 1, 330); }

// Each test starts with three 8-second tones in the playlist and the first one playing.
class TransportKeysTest : public main_window_test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    for (const char* name : {"1.wav", "2.wav", "3.wav"}) {
      const auto path = root / name;
      // Eight seconds leaves room for a five-second seek and for being past three seconds.
      std::ofstream(path, std::ios::binary) << short_tone_wav(8);
      g_playlist.push_back(path.wstring());
    }
    play_index(0, true);
  }
  void TearDown() override {
    // The volume test turns amplification on; because it is global, it is put back here before the
    // next test.
    g_allow_amplify = false;
    MainWindowTest::TearDown();
  }
  // Pumping with the accelerator table is what turns the key into its menu command.
  void press(int key, int modifiers = win32_test::NONE) {
    win32_test::press_key(key, modifiers, main);
    win32_test::pump(0, main, accelerators);
  }
  double position() const { return get_tempo_processor()->position_seconds(); }
  DWORD state() const { return BASS_ChannelIsActive(g_output_stream); }
};

TEST_F(TransportKeysTest, PlayPauseSeekNextAndPrevious) {
  ASSERT_NE(g_output_stream, 0u);
  press(VK_SPACE);
  EXPECT_EQ(state(), DWORD(BASS_ACTIVE_PAUSED));
  press(VK_SPACE);
  EXPECT_EQ(state(), DWORD(BASS_ACTIVE_PLAYING));
  press('C');
  EXPECT_EQ(state(), DWORD(BASS_ACTIVE_PAUSED));
  press(VK_RIGHT);  // five seconds, the first unit
  EXPECT_NEAR(position(), 5.0, 0.3);
  press(VK_LEFT);
  EXPECT_NEAR(position(), 0.0, 0.3);
  press('X');
  EXPECT_EQ(state(), DWORD(BASS_ACTIVE_PLAYING));
  press('V');
  EXPECT_EQ(state(), DWORD(BASS_ACTIVE_STOPPED));

  // Two presses move from index 0 to index 2.
  press('B');
  press('B');
  EXPECT_EQ(g_current_index, 2);
  press('Z');  // near the start: the entry before
  EXPECT_EQ(g_current_index, 1);
  press(VK_RIGHT);
  press('Z');  // past three seconds: the same entry from its start
  EXPECT_EQ(g_current_index, 1);
  EXPECT_NEAR(position(), 0.0, 0.3);
  press(VK_HOME);
  EXPECT_NEAR(position(), 0.0, 0.3);
}

TEST_F(TransportKeysTest, VolumeMuteRepeatAndShuffleSayWhatTheyDid) {
  press(VK_UP, win32_test::CTRL);  // already at the top without amplification
  press(VK_DOWN, win32_test::CTRL);
  g_allow_amplify = true;
  press(VK_UP, win32_test::CTRL);
  press(VK_UP, win32_test::CTRL);
  // Steps are 2%: 1.00 goes down to 0.98, back up to 1.00, and once amplification is allowed, up
  // to 1.02.
  EXPECT_NEAR(g_volume, 1.02f, 1e-5);
  press('U');
  press('U');
  press('E');
  press('E');
  press('E');
  press('H');
  press('H');
  // Each announcement is preceded by a stop, which cuts off the one before it.
  EXPECT_EQ(spoken(),
            "stop\nsay!\tVolume 100%\nstop\nsay!\tVolume 98%\nstop\nsay!\tVolume 100%\nstop\nsay!\tVolume 102%\n"
            "stop\nsay!\tMuted\nstop\nsay!\tUnmuted\n"
            "stop\nsay!\tRepeat track\nstop\nsay!\tRepeat all\nstop\nsay!\tRepeat off\n"
            "stop\nsay!\tShuffle on\nstop\nsay!\tShuffle off\n");
}

// The window is made large and the video is shown, as if a video were playing; moving to the next
// entry, an audio file, should hide the video and bring the window back to 500 by 150.
TEST_F(TransportKeysTest, AnAudioEntryAfterAVideoHidesTheVideoAndShrinksTheWindow) {
  ShowWindow(g_video_host, SW_SHOW);
  SetWindowPos(main, nullptr, 40, 30, 854, 530, SWP_NOZORDER);
  press('B');
  EXPECT_FALSE(IsWindowVisible(g_video_host));
  RECT r{};
  GetWindowRect(main, &r);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 150);
}

}  // namespace
