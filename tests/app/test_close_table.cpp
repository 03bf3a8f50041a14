// Every way out of the real program, in the states it is left in: each ends it within
// two seconds of the request, with exit code 0, its settings, its [State] and its play
// list saved (and a recording it was making left whole). The ways: SIGTERM, SIGINT,
// SIGHUP, Alt+F4 (the window manager's close), File > Exit by its keys, and the tray
// icon's Exit; the states: nothing loaded, playing, paused, recording, a play list of a
// thousand and of a hundred thousand entries, and a speech server that never answers.
#include "program_on_desktop.h"

#include <cstdint>
#include <cstring>

namespace {

using namespace closing_test;

enum class State { Idle, Playing, Paused, Recording, List1k, List100k, SpeechStalled };

const char* state_name(State state) {
  switch (state) {
    case State::Idle: return "NothingLoaded";
    case State::Playing: return "Playing";
    case State::Paused: return "Paused";
    case State::Recording: return "Recording";
    case State::List1k: return "List1000";
    case State::List100k: return "List100000";
    case State::SpeechStalled: return "SpeechStalled";
  }
  return "";
}

struct CloseCase {
  Way way;
  State state;
};

std::string case_name(const CloseCase& c) { return std::string(way_name(c.way)) + "While" + state_name(c.state); }

void PrintTo(const CloseCase& c, std::ostream* out) { *out << case_name(c); }

size_t entries_of(State state) {
  switch (state) {
    case State::Idle: return 0;
    case State::List1k: return 1000;
    case State::List100k: return 100000;
    default: return 1;
  }
}

// The little-endian number of `bytes` bytes at `at`.
uint32_t number_at(const std::string& data, size_t at) {
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
  return n;
}

// A WAV file whose RIFF and data sizes tell its real length, with sound in it; else why not.
std::string whole_wav(const fs::path& path) {
  const std::string data = read_text(path);
  if (data.size() < 44 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) return "no WAV header";
  if (number_at(data, 4) != data.size() - 8)
    return "RIFF size " + std::to_string(number_at(data, 4)) + " for a file of " + std::to_string(data.size());
  for (size_t at = 12; at + 8 <= data.size();) {
    const uint32_t size = number_at(data, at + 4);
    if (data.compare(at, 4, "data") == 0) {
      if (size == 0) return "no sound in it";
      if (at + 8 + size != data.size())
        return "data size " + std::to_string(size) + " where " + std::to_string(data.size() - at - 8) + " follow";
      return "";
    }
    at += 8 + size + (size & 1);
  }
  return "no data chunk";
}

class CloseTable : public ProgramOnDesktop, public testing::WithParamInterface<CloseCase> {
 protected:
  // Brings the program into `state`.
  void enter(State state, Way way) {
    // The play list and state are kept only with RememberState; TrackChange says each
    // file as it starts, which tells the test it plays.
    const std::string ini = "[Playback]\r\nVolume=37\r\nRememberState=1\r\n[Speech]\r\nTrackChange=1\r\n"
                            "[Recording]\r\nPath=" + (root / "recordings").string() + "\r\n";
    if (way == Way::TrayExit) {
      ASSERT_NO_FATAL_FAILURE(start_tray_host());
    }
    const fake_ssip::Form form = state == State::SpeechStalled ? fake_ssip::Form::Silent : fake_ssip::Form::Good;
    ASSERT_NO_FATAL_FAILURE(start_speech_server(form));
    std::vector<std::string> args;
    if (state == State::List1k || state == State::List100k) {
      std::ofstream list(root / "list.m3u");
      list << "#EXTM3U\n";
      for (size_t i = 0; i < entries_of(state); ++i) list << "#EXTINF:60,Tone " << i << "\ntone.wav\n";
      args = {"list.m3u"};
    } else if (state != State::Idle) {
      args = {"tone.wav"};
    }
    ASSERT_NO_FATAL_FAILURE(start_program(ini, args));
    if (state == State::Idle) return;
    if (state == State::SpeechStalled) {
      // The file's name is said as it starts: the speech is stuck on the server from
      // then on, while the program is asked to end.
      ASSERT_TRUE(desktop.wait_for([&] { return speech->connections() > 0; }, 30))
          << "it never spoke to the server\n" << spoken() << program_errors();
      EXPECT_TRUE(said("say!\ttone.wav", 2)) << "the announcement was not logged\n" << spoken();
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      return;
    }
    // The first entry plays, and goes on a moment, so that there is a position to keep.
    ASSERT_TRUE(said("say!\ttone.wav", 60)) << "it did not start playing\n" << spoken() << program_errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (state == State::Paused) {
      ASSERT_TRUE(desktop.wait_for([&] { return playback_status() == "Playing"; }, 20));
      desktop.key("c");
      ASSERT_TRUE(desktop.wait_for([&] { return playback_status() == "Paused"; }, 20)) << playback_status();
    } else if (state == State::Recording) {
      desktop.key("r");
      ASSERT_TRUE(said("say!\tRecording started", 20)) << spoken();
      // Some sound in the file before the end.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }

  void expect_saved(State state) {
    const std::string saved = settings();
    EXPECT_EQ(ini_value(saved, "Volume"), "37") << saved.substr(0, 2000);
    EXPECT_EQ(ini_value(saved, "RepeatMode"), "0") << "every key was written: " << saved.substr(0, 2000);
    const size_t count = entries_of(state);
    EXPECT_EQ(ini_value(saved, "TrackCount"), std::to_string(count)) << "[State] was saved";
    EXPECT_NE(saved.find("[State]"), std::string::npos);
    const std::string tone = (root / "tone.wav").string();
    if (count == 0) {
      EXPECT_EQ(ini_value(saved, "Track0"), "");
      EXPECT_EQ(ini_value(saved, "LastFile"), "");
      return;
    }
    EXPECT_EQ(ini_value(saved, "Track0"), tone);
    EXPECT_EQ(ini_value(saved, "Track" + std::to_string(count - 1)), tone) << "the whole play list was saved";
    EXPECT_EQ(ini_value(saved, "Track" + std::to_string(count)), "");
    EXPECT_EQ(ini_value(saved, "CurrentTrack"), "0");
    EXPECT_EQ(ini_value(saved, "LastFile"), tone);
    EXPECT_GT(std::atof(ini_value(saved, "LastPosition").c_str()), 0.0) << "the position it was at";
  }
};

TEST_P(CloseTable, EndsWithinTwoSecondsWithEverythingSaved) {
  const CloseCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(enter(c.state, c.way));
  const bool ended = close_and_time(c.way, case_name(c));
  if (!ended && exited(program)) program = 0;
  expect_saved(c.state);
  if (c.state == State::Recording) {
    std::vector<fs::path> made;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "recordings", error)) made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u) << "one recording";
    EXPECT_EQ(whole_wav(made[0]), "") << made[0];
  }
}

const CloseCase kCases[] = {
    {Way::Term, State::Idle},          {Way::Term, State::Playing},       {Way::Term, State::Paused},
    {Way::Term, State::Recording},     {Way::Term, State::List1k},        {Way::Term, State::List100k},
    {Way::Term, State::SpeechStalled}, {Way::Int, State::Playing},        {Way::Int, State::List100k},
    {Way::Hup, State::Paused},         {Way::Hup, State::Recording},      {Way::AltF4, State::Idle},
    {Way::AltF4, State::Playing},      {Way::AltF4, State::Recording},    {Way::AltF4, State::List100k},
    {Way::AltF4, State::SpeechStalled}, {Way::MenuExit, State::Idle},     {Way::MenuExit, State::Paused},
    {Way::MenuExit, State::List1k},    {Way::MenuExit, State::SpeechStalled}, {Way::TrayExit, State::Playing},
    {Way::TrayExit, State::Recording}, {Way::TrayExit, State::List100k}, {Way::TrayExit, State::SpeechStalled},
};

INSTANTIATE_TEST_SUITE_P(WaysAndStates, CloseTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CloseCase>& info) { return case_name(info.param); });

}  // namespace
