// A started audio engine on the null output, a window that records the end-of-entry
// notices, and tones written as the tests need them.
#pragma once

#include "audio/tempo_processor.h"
#include "core/app_messages.h"
#include "ids/command_ids.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "playback/audio_engine.h"
#include "playback/play_entry.h"
#include "playback/stream_titles.h"
#include "playback_test_support.h"
#include "../support/media_files.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace play_test {

// A 16-bit stereo tone, written as the test needs it.
inline std::string tone_wav(double seconds, int rate = 44100) {
  return test_files::tone_wav(seconds, rate, 2, 440, 8000);
}

inline std::vector<LPARAM> g_next_commands;  // lParam of each WM_COMMAND 204 seen

inline LRESULT CALLBACK notice_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && LOWORD(wp) == IDM_NEXT) g_next_commands.push_back(lp);
  if (msg == WM_SPEECH_QUEUED) speech_queue_flush();
  if (msg == WM_STREAM_META_CHANGED) on_stream_title_changed();  // as the main window does
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class PlayEntryTest : public playback_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    setenv("XDG_DATA_HOME", root_utf8.c_str(), 1);
    set_module_path_for_tests(root + L"/sorvelin");
    init_translations();
    load_settings();
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = notice_proc;
      wc.lpszClassName = L"PlayEntryNotices";
      registered = RegisterClassExW(&wc) != 0;
    }
    g_main_window = CreateWindowExW(0, L"PlayEntryNotices", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(audio_init(g_main_window));
    g_playlist.clear();
    g_current_index = -1;
    g_next_commands.clear();
    win32_test::clear_message_boxes();
  }
  void TearDown() override {
    destroy_tempo_processor();
    g_output_stream = 0;
    g_source_stream = 0;
    audio_shutdown();
    DestroyWindow(g_main_window);
    g_main_window = nullptr;
    g_rate_factor = 1.0f;
    g_tempo_percent = 0.0f;
    g_pitch_semitones = 0.0f;
    TempFolderTest::TearDown();
  }
  std::wstring flac(const std::wstring& name, double seconds) {
    const std::wstring wav = write(name + L".wav", tone_wav(seconds));
    const std::wstring out = at(name);
    const std::string command = "ffmpeg -loglevel error -y -i '" + win32::wstring_to_utf8(wav) + "' '" +
                                win32::wstring_to_utf8(out) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }
  double played_seconds() const {
    return BASS_ChannelBytes2Seconds(g_output_stream, BASS_ChannelGetPosition(g_output_stream, BASS_POS_BYTE));
  }
};

// The same, with the speech queue running and what it says written to a log.
class SpokenPlayTest : public PlayEntryTest {
 protected:
  void SetUp() override {
    PlayEntryTest::SetUp();
    speech_log = root_utf8 + "/speech.log";
    setenv("SORVELIN_SPEECH_LOG", speech_log.c_str(), 1);
    speech_queue_init();
  }
  void TearDown() override {
    speech_queue_shutdown();
    unsetenv("SORVELIN_SPEECH_LOG");
    g_speak_track_change = false;
    PlayEntryTest::TearDown();
  }
  std::string spoken() {
    SendMessageW(g_main_window, WM_NULL, 0, 0);
    win32_test::pump();
    std::ifstream in(speech_log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string speech_log;
};

}  // namespace play_test
