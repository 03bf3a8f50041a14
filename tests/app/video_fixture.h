// The real main window playing small generated videos in the real libmpv, with null
// video and audio outputs.
#pragma once

#include "main_window_fixture.h"

#include "app/open_commands.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "playback/libmpv_loader.h"
#include "playback/video_engine.h"
#include "playback/video_state.h"

#include "../support/media_files.h"
#include "../support/video_files.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace video_test {

class VideoWindowTest : public main_window_test::MainWindowTest {
 protected:
  void before_window() override {
    setenv("SORVELIN_VIDEO_TEST_OUTPUTS", "null", 1);
    clip = test_video::shared_clip("clip.mkv").wstring();
    ASSERT_FALSE(clip.empty());
    tone = (root / "tone.wav").wstring();
    std::ofstream(root / "tone.wav", std::ios::binary) << test_files::tone_wav(1);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    unsetenv("SORVELIN_VIDEO_TEST_OUTPUTS");
    set_language("en");
  }

  // The entries become the play list and the first plays, as an Open does.
  void play(std::vector<std::wstring> entries) { replace_playlist_and_play(std::move(entries), 0); }
  // A clip of `kind` made on first use.
  static std::wstring clip_of(const std::string& name, const test_video::Clip& kind) {
    const std::wstring path = test_video::shared_clip(name, kind).wstring();
    EXPECT_FALSE(path.empty()) << name;
    return path;
  }
  // Plays a video and waits until the player runs it.
  void play_video(std::vector<std::wstring> entries) {
    const std::string path = win32::wstring_to_utf8(entries.front());
    play(std::move(entries));
    ASSERT_EQ(g_engine_mode, ENGINE_VIDEO);
    ASSERT_TRUE(wait([&] {
      return player_property("path") == path && std::atof(player_property("time-pos").c_str()) > 0.1 &&
             video_is_playing();
    })) << "the video does not run";
  }
  static bool wait(const std::function<bool()>& done) { return win32_test::pump_until(done, 20000); }

  void command(int id) {
    SendMessageW(main, WM_COMMAND, static_cast<WPARAM>(id), 0);
    win32_test::pump();
  }
  // What was said since the last call.
  std::string said() {
    win32_test::pump();
    const std::string all = spoken();
    const std::string fresh = all.substr(std::min(heard, all.size()));
    heard = all.size();
    return fresh;
  }
  std::wstring status(int part) { return win32_test::status_bar_text(g_status_bar, part); }
  RECT window_rect() const {
    RECT r{};
    GetWindowRect(main, &r);
    return r;
  }
  // A string property of the player; empty when it has none.
  static std::string player_property(const char* name) {
    char* value = g_mpv_api.get_property_string(g_mpv, name);
    const std::string text = value ? value : "";
    if (value) g_mpv_api.free(value);
    return text;
  }

  std::wstring clip, tone;
  size_t heard = 0;
};

}  // namespace video_test
