// Output devices through the real main window, on two real devices of one name (SDL's
// dummy driver, then its disk driver): the A key's popup menu, switches that keep the
// entry where it was, a device that is gone, the name kept in the settings.
#include "main_window_fixture.h"

#include "audio/tempo_processor.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "ids/command_ids.h"
#include "platform/audiolib/bass.h"
#include "playback/audio_engine.h"
#include "playback/output_devices.h"
#include "playback/play_entry.h"
#include "playback/transport.h"

#include "../support/media_files.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using main_window_test::MainWindowTest;

const wchar_t kName[] = L"System audio output device";

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class OutputDevicesTest : public MainWindowTest {
 protected:
  void before_window() override {
    setenv("SDL_DISKAUDIOFILE", (root / "disk.raw").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy,disk", 1);
  }
  void TearDown() override {
    g_tempo_algorithm_setting = 0;
    MainWindowTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  void press(int key) {
    win32_test::press_key(key, win32_test::NONE, main);
    win32_test::pump(0, main, accelerators);
  }
  // A mono tone, long enough to seek to 1:30.
  std::wstring tone(const std::string& name, double seconds) {
    const auto path = root / name;
    std::ofstream(path, std::ios::binary) << test_files::tone_wav(seconds, 22050, 1, 330);
    return path.wstring();
  }
  void load(const std::wstring& entry) {
    g_playlist = {entry};
    play_index(0, true);
    ASSERT_NE(g_output_stream, 0u);
  }
  double position() const { return get_tempo_processor()->position_seconds(); }
  DWORD state() const { return BASS_ChannelIsActive(g_output_stream); }
  std::wstring saved_device_name() const {
    wchar_t text[256] = {};
    GetPrivateProfileStringW(L"Playback", L"DeviceName", L"<none>", text, 256, g_ini_path.c_str());
    return text;
  }
};

TEST_F(OutputDevicesTest, DevicesAreFoundByExactNameTheLowerNumberFirst) {
  EXPECT_EQ(find_device_by_name(kName), 1);
  const struct {
    const wchar_t* name;
    int32_t found;
  } names[] = {{L"", -1}, {L"system audio output device", -1}, {L"System audio output devic", -1},
               {L"System audio output device ", -1}, {L"No sound", -1}};
  for (const auto& c : names) EXPECT_EQ(find_device_by_name(c.name), c.found) << c.name;
  const struct {
    int32_t device;
    const wchar_t* name;
  } numbers[] = {{-1, L""}, {0, L""}, {1, kName}, {2, kName}, {3, L""}};
  for (const auto& c : numbers) EXPECT_EQ(device_name(c.device), c.name) << c.device;
}

// The saved name picks the device at start; a name no device has gives the default, and
// is kept for the device's return.
TEST_F(OutputDevicesTest, TheSavedNameChoosesTheDeviceAtStart) {
  const struct {
    const wchar_t* saved;
    int32_t index;
    DWORD used;
    const wchar_t* kept;
  } cases[] = {{L"", -1, 1, L""}, {L"Unplugged headphones", -1, 1, L"Unplugged headphones"}, {kName, 1, 1, kName}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    audio_shutdown();
    g_device_name = c.saved;
    ASSERT_TRUE(audio_init(main));
    EXPECT_EQ(g_device_index, c.index);
    EXPECT_EQ(BASS_GetDevice(), c.used);
    EXPECT_EQ(g_device_name, c.kept);
  }
}

// The A key's menu offers both devices; choosing the second one moves the paused entry
// there, still paused at 1:30, and the choice is saved and said.
TEST_F(OutputDevicesTest, ChoosingADeviceWhilePausedAt130ReopensPausedThere) {
  load(tone("long.wav", 150));
  seek_absolute(90);
  pause_playback();
  ASSERT_EQ(state(), DWORD(BASS_ACTIVE_PAUSED));
  const DWORD before = g_output_stream;
  win32_test::answer_next_popup_menu(IDM_DEVICE_FIRST + 2);
  press('A');
  EXPECT_EQ(win32_test::last_popup_menu_texts(), (std::vector<std::wstring>{kName, kName}));
  EXPECT_EQ(BASS_GetDevice(), 2u);
  EXPECT_EQ(g_device_index, 2);
  ASSERT_NE(g_output_stream, 0u);
  EXPECT_NE(g_output_stream, before);
  EXPECT_EQ(state(), DWORD(BASS_ACTIVE_PAUSED));
  EXPECT_NEAR(position(), 90.0, 0.2);
  EXPECT_EQ(g_current_index, 0);
  EXPECT_EQ(g_device_name, kName);
  EXPECT_EQ(saved_device_name(), kName);
  win32_test::pump();
  EXPECT_EQ(count_of(spoken(), "Switched to System audio output device"), 1);
  EXPECT_EQ(GetFocus(), main);

  // Dismissed: nothing changes.
  win32_test::answer_next_popup_menu(0);
  press('A');
  EXPECT_EQ(BASS_GetDevice(), 2u);
  EXPECT_NEAR(position(), 90.0, 0.2);
}

// The recorded stream goes with the switch: so does the recording, said once.
TEST_F(OutputDevicesTest, ASwitchEndsTheRecordingOfTheStreamItFrees) {
  g_recording_path = (root / "recordings").wstring();
  load(tone("long.wav", 20));
  press('R');
  ASSERT_TRUE(g_recording);
  select_audio_device(2);
  EXPECT_TRUE(win32_test::pump_until([] { return !g_recording; }));
  EXPECT_EQ(g_encoder, 0u);
  win32_test::pump();
  EXPECT_EQ(count_of(spoken(), "Recording stopped"), 1);
  EXPECT_EQ(state(), DWORD(BASS_ACTIVE_PLAYING));
}

TEST_F(OutputDevicesTest, WithNothingLoadedOnlyTheEngineRestarts) {
  ASSERT_EQ(g_output_stream, 0u);
  g_playlist.clear();
  g_current_index = -1;
  select_audio_device(2);
  EXPECT_EQ(BASS_GetDevice(), 2u);
  EXPECT_EQ(g_output_stream, 0u);
  EXPECT_EQ(g_current_index, -1);
  select_audio_device(0);  // never a choice
  EXPECT_EQ(BASS_GetDevice(), 2u);
}

// Fifty switches in a row while playing, with each tempo processor: every one ends on
// the new device, playing on from where it was.
TEST_F(OutputDevicesTest, FiftySwitchesWhilePlayingEndOnTheNewDeviceEachTime) {
  for (int algorithm : {0, 1, 2}) {
    SCOPED_TRACE(algorithm);
    g_tempo_algorithm_setting = algorithm;
    load(tone("long.wav", 150));
    seek_absolute(20);
    for (int i = 0; i < 50; ++i) {
      const int32_t target = i % 2 == 0 ? 2 : 1;
      const double noted = position();
      ASSERT_TRUE(switch_audio_device(target)) << i;
      ASSERT_EQ(BASS_GetDevice(), DWORD(target)) << i;
      ASSERT_NE(g_output_stream, 0u) << i;
      ASSERT_EQ(state(), DWORD(BASS_ACTIVE_PLAYING)) << i;
      ASSERT_EQ(get_tempo_processor()->algorithm(), algorithm) << i;
      // Within the engine's buffer: the speech processor tells the position it has read to.
      ASSERT_NEAR(position(), noted, 0.5) << i;
    }
  }
}

// A device that went away: the switch fails to the default device with nothing
// loaded, and the saved name is cleared.
TEST_F(OutputDevicesTest, ADeviceThatIsGoneLeavesTheDefaultAndNothingLoaded) {
  select_audio_device(2);
  load(tone("long.wav", 20));
  select_audio_device(7);
  EXPECT_EQ(BASS_GetDevice(), 1u);
  EXPECT_EQ(g_device_index, -1);
  EXPECT_EQ(g_device_name, L"");
  EXPECT_EQ(g_output_stream, 0u);
  win32_test::pump();
  EXPECT_EQ(count_of(spoken(), "Failed to switch audio device"), 1);
}

// No driver answers: the engine runs on its null output and the menu has nothing to offer.
class NoOutputDevicesTest : public OutputDevicesTest {
 protected:
  void before_window() override { setenv("SDL_AUDIODRIVER", "no-such-driver,nor-this-one", 1); }
};

TEST_F(NoOutputDevicesTest, TheMenuSaysThereIsNoDevice) {
  EXPECT_EQ(BASS_GetDevice(), 0u);
  press('A');
  win32_test::pump();
  EXPECT_EQ(count_of(spoken(), "No audio devices found"), 1);
  EXPECT_EQ(win32_test::modal_loops_open(), 0);
}

}  // namespace
