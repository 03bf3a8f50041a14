// The real program with a speech server that goes wrong: one that never answers, one
// that answers five seconds late, one that breaks off in the middle of a reply. Keys
// still answer and each announcement is in the speech log at once, the media controls
// answer over the bus, and closing the window or SIGTERM ends it in time with the
// settings saved. With a server that answers, the announcements reach it in order, each
// after a cancel (they all interrupt); and the real speech-dispatcher speaks them, also
// while a screen reader keeps it busy, and again once it was killed and came back.
#include "program_on_desktop.h"

#include "../support/real_speechd.h"
#include "../support/ssip_key_echo.h"

#include <algorithm>

namespace {

using namespace closing_test;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The program plays, its volume 37 (Ctrl+Up says 39, 41, 43 ... as it goes up by 2).
const char kSettings[] = "[Playback]\r\nVolume=37\r\n";

std::string volume_text(int percent) { return "Volume " + std::to_string(percent) + "%"; }

struct StallCase {
  const char* name;
  fake_ssip::Form form;
  const char* cut_command;  // CutOff: the command whose reply is broken off
  Way way;
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class SpeechStall : public ProgramOnDesktop, public testing::WithParamInterface<StallCase> {
 protected:
  // Milliseconds from the key to `line` in the speech log; a second at most is waited.
  double key_to_log(const std::string& key, const std::string& line) {
    const Clock::time_point pressed = Clock::now();
    desktop.key(key);
    const Clock::time_point give_up = pressed + 1s;
    while (spoken().find(line + "\n") == std::string::npos && Clock::now() < give_up)
      std::this_thread::sleep_for(2ms);
    return std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
  }
};

TEST_P(SpeechStall, KeysAreSaidAtOnceTheMediaControlsAnswerAndItEndsInTime) {
  const StallCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_speech_server(c.form, c.cut_command));
  ASSERT_NO_FATAL_FAILURE(start_program(kSettings, {"tone.wav"}));
  ASSERT_TRUE(desktop.wait_for([&] { return playback_status() == "Playing"; }, 30)) << program_errors();

  // The first key makes the program speak to the server; the others come while it
  // is stuck there. A key that waited on the server would take seconds (the server
  // holds each reply 5 s or for ever); half a second leaves room for a busy machine.
  for (int i = 0; i < 3; ++i) {
    const std::string line = "say!\t" + volume_text(39 + 2 * i);
    const double ms = key_to_log("ctrl+Up", line);
    EXPECT_LE(ms, 500.0) << "key " << i + 1 << ": \"" << line << "\" not in the speech log within 500 ms\n"
                         << spoken();
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_GE(speech->connections(), 1) << "the program never spoke to the server";

  // Asked with a second to answer.
  EXPECT_EQ(playback_status(), "Playing") << "the media controls do not answer";

  close_and_time(c.way, std::string("speech ") + c.name);
  EXPECT_EQ(ini_value(settings(), "Volume"), "43") << "the settings were saved at the end";
}

const StallCase kStalls[] = {
    {"SilentServerAltF4", fake_ssip::Form::Silent, "", Way::AltF4},
    {"SilentServerSigterm", fake_ssip::Form::Silent, "", Way::Term},
    {"SlowServerAltF4", fake_ssip::Form::Slow, "", Way::AltF4},
    {"SlowServerSigterm", fake_ssip::Form::Slow, "", Way::Term},
    {"FirstReplyCutAltF4", fake_ssip::Form::CutOff, "", Way::AltF4},
    {"FirstReplyCutSigterm", fake_ssip::Form::CutOff, "", Way::Term},
    {"SpeakReplyCutAltF4", fake_ssip::Form::CutOff, "SPEAK", Way::AltF4},
    {"SpeakReplyCutSigterm", fake_ssip::Form::CutOff, "SPEAK", Way::Term},
};

INSTANTIATE_TEST_SUITE_P(Servers, SpeechStall, testing::ValuesIn(kStalls),
                         [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

using SpeechToAServer = ProgramOnDesktop;

// The SPEAK texts among what the server heard from the `from`-th request on; false in
// `cancelled` when one of them came without a CANCEL before it (after the one before). The
// very first opens the connection: nothing of ours is being said then.
Strings spoken_texts(const Strings& heard, size_t from, bool* cancelled) {
  Strings texts;
  bool cancel_seen = false;
  *cancelled = true;
  for (size_t i = from; i < heard.size(); ++i) {
    if (heard[i] == "CANCEL") cancel_seen = true;
    if (heard[i].rfind("SPEAK ", 0) != 0) continue;
    if (!cancel_seen && !(from == 0 && texts.empty())) *cancelled = false;
    cancel_seen = false;
    texts.push_back(heard[i].substr(6));
  }
  return texts;
}

TEST_F(SpeechToAServer, AnnouncementsReachItInOrderEachAfterACancel) {
  ASSERT_NO_FATAL_FAILURE(start_speech_server(fake_ssip::Form::Good));
  ASSERT_NO_FATAL_FAILURE(start_program(kSettings, {"tone.wav"}));
  ASSERT_TRUE(desktop.wait_for([&] { return playback_status() == "Playing"; }, 30)) << program_errors();
  // A SPEAK that ends with `text` (what was queued at once is said as one, joined by ", ").
  const auto heard_speak = [&](const std::string& text) {
    return desktop.wait_for([&] {
      for (const std::string& request : speech->heard())
        if (request.rfind("SPEAK ", 0) == 0 && request.size() >= text.size() &&
            request.compare(request.size() - text.size(), text.size(), text) == 0)
          return true;
      return false;
    }, 5);
  };

  // One key at a time: each announcement arrives.
  for (int percent : {39, 41, 43}) {
    desktop.key("ctrl+Up");
    EXPECT_TRUE(heard_speak(volume_text(percent))) << volume_text(percent);
  }
  bool cancelled = false;
  EXPECT_EQ(spoken_texts(speech->heard(), 0, &cancelled), (Strings{volume_text(39), volume_text(41), volume_text(43)}));
  EXPECT_TRUE(cancelled) << "an interrupting announcement cancels what is being said";

  // Keys in quick succession: what arrives comes in order, and the last one arrives.
  const size_t before = speech->heard().size();
  for (int i = 0; i < 3; ++i) desktop.key("ctrl+Down");
  EXPECT_TRUE(heard_speak(volume_text(37)));
  Strings quick;
  for (const std::string& text : spoken_texts(speech->heard(), before, &cancelled))
    for (size_t at = 0; at <= text.size();) {
      const size_t comma = std::min(text.find(", ", at), text.size());
      quick.push_back(text.substr(at, comma - at));
      at = comma + 2;
    }
  EXPECT_TRUE(cancelled);
  ASSERT_FALSE(quick.empty());
  EXPECT_EQ(quick.back(), volume_text(37));
  // Each one that came is one of the three, after those before it.
  const Strings order = {volume_text(41), volume_text(39), volume_text(37)};
  auto next = order.begin();
  for (const std::string& text : quick) {
    next = std::find(next, order.end(), text);
    ASSERT_NE(next, order.end()) << text << " out of order or twice: " << testing::PrintToString(quick);
    ++next;
  }

  close_and_time(Way::Term, "speech GoodServerSigterm");
  EXPECT_EQ(ini_value(settings(), "Volume"), "37");
}

// A server that answers late, as a busy speech-dispatcher does (its CANCEL two seconds
// late), is slow, not gone: the program waits for it, and after a burst of keys the
// last value is spoken on the same connection.
TEST_F(SpeechToAServer, ALateServerIsWaitedForAndTheLastKeyOfABurstIsSpoken) {
  ASSERT_NO_FATAL_FAILURE(start_speech_server(fake_ssip::Form::Good));
  ASSERT_NO_FATAL_FAILURE(start_program(kSettings, {"tone.wav"}));
  ASSERT_TRUE(desktop.wait_for([&] { return playback_status() == "Playing"; }, 30)) << program_errors();
  speech->set_delay_for("CANCEL", 2000ms);
  for (int i = 0; i < 10; ++i) {
    desktop.key("ctrl+Up");
    std::this_thread::sleep_for(30ms);
  }
  const std::string last = "SPEAK " + volume_text(57);
  EXPECT_TRUE(desktop.wait_for([&] {
    const Strings heard = speech->heard();
    return std::find(heard.begin(), heard.end(), last) != heard.end();
  }, 20)) << testing::PrintToString(speech->heard());
  EXPECT_EQ(speech->heard().back(), last) << "nothing after the last key's text";
  EXPECT_EQ(speech->connections(), 1) << "the late server was taken for gone";
  close_and_time(Way::Term, "speech LateCancelSigterm");
}

// Announcements go out in the interface's language, so the user's voice for it reads them.
TEST_F(SpeechToAServer, AnnouncementsGoOutInTheInterfaceLanguage) {
  const struct {
    const char* setting;
    const char* language;
  } cases[] = {{"fr", "fr"}, {"en", "en"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    ASSERT_NO_FATAL_FAILURE(start_speech_server(fake_ssip::Form::Good));
    speech->record_settings();
    ASSERT_NO_FATAL_FAILURE(start_program(std::string(kSettings) + "[General]\r\nLanguage=" + c.setting + "\r\n",
                                          {"tone.wav"}));
    ASSERT_TRUE(desktop.wait_for([&] { return playback_status() == "Playing"; }, 30)) << program_errors();
    desktop.key("ctrl+Up");
    const auto first_speak = [&] {
      const Strings heard = speech->heard();
      return std::find_if(heard.begin(), heard.end(), [](const std::string& r) { return r.rfind("SPEAK ", 0) == 0; }) !=
             heard.end();
    };
    ASSERT_TRUE(desktop.wait_for(first_speak, 5)) << spoken();
    Strings languages;
    for (const std::string& request : speech->heard()) {
      if (request.rfind("SET LANGUAGE ", 0) == 0) languages.push_back(request.substr(13));
      if (request.rfind("SPEAK ", 0) == 0) break;
    }
    EXPECT_EQ(languages, Strings{c.language}) << testing::PrintToString(speech->heard());
    close_and_time(Way::Term, std::string("speech language ") + c.setting);
    speech->stop();
  }
}

// The real daemon speaks what the program says, in order: a text it is speaking is cut
// off by the next announcement (they all interrupt), and the last is spoken to its end.
TEST_F(SpeechToAServer, TheRealSpeechDispatcherSpeaksTheAnnouncementsInOrder) {
  if (!real_speechd::installed())
    GTEST_SKIP() << real_speechd::kProgram << " is not installed: there is no daemon to speak to";
  real_speechd::Daemon daemon;
  std::string why;
  ASSERT_TRUE(daemon.start(root, 1000ms, &why)) << why;
  speech_address = daemon.address();
  ASSERT_NO_FATAL_FAILURE(start_program("[Playback]\r\nVolume=37\r\n[Speech]\r\nTrackChange=1\r\n", {"tone.wav"}));
  ASSERT_TRUE(desktop.wait_for([&] { return !daemon.began().empty(); }, 20)) << spoken() << daemon.log();
  EXPECT_EQ(daemon.began(), Strings{"tone.wav"});

  // While the file's name is spoken, three keys: each cuts off the one before.
  for (int i = 0; i < 3; ++i) {
    desktop.key("ctrl+Up");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(desktop.wait_for([&] { return !daemon.ended().empty(); }, 10)) << daemon.log();
  std::this_thread::sleep_for(1500ms);  // long enough for anything left to be spoken
  EXPECT_EQ(daemon.ended(), Strings{volume_text(43)}) << "only the last is spoken to its end";
  const Strings began = daemon.began();
  ASSERT_FALSE(began.empty());
  EXPECT_EQ(began.front(), "tone.wav");
  EXPECT_EQ(began.back(), volume_text(43));
  EXPECT_TRUE(std::is_sorted(began.begin() + 1, began.end())) << "in the order they were said";

  // Once it is quiet, the next one is spoken whole.
  daemon.forget();
  desktop.key("ctrl+Up");
  EXPECT_TRUE(desktop.wait_for([&] { return !daemon.ended().empty(); }, 10)) << daemon.log();
  EXPECT_EQ(daemon.began(), Strings{volume_text(45)});
  EXPECT_EQ(daemon.ended(), Strings{volume_text(45)});

  close_and_time(Way::Term, "speech RealDaemonSigterm");
  daemon.stop();
}

// A screen reader beside the program keeps the real daemon speaking (a key echo every
// 300 ms, each text taking 150 ms to say). Bursts of volume keys: the last value of each
// is always spoken. Then the daemon is killed and started again at once: the next key
// is spoken through the new one, without waiting out the pause after the failure.
TEST_F(SpeechToAServer, BesideABusyScreenReaderTheLastKeyIsSpokenAndADaemonBackIsUsed) {
  if (!real_speechd::installed())
    GTEST_SKIP() << real_speechd::kProgram << " is not installed: there is no daemon to speak to";
  real_speechd::Daemon daemon;
  std::string why;
  ASSERT_TRUE(daemon.start(root, 150ms, &why)) << why;
  const fs::path socket = root / "speechd-run" / "speechd.sock";
  auto echo = std::make_unique<ssip_test::KeyEcho>();
  ASSERT_TRUE(echo->start(socket, 300ms));
  speech_address = daemon.address();
  ASSERT_NO_FATAL_FAILURE(start_program("[Playback]\r\nVolume=50\r\n", {"tone.wav"}));
  ASSERT_TRUE(desktop.wait_for([&] { return playback_status() == "Playing"; }, 30)) << program_errors();

  // Our texts the daemon began, from the `from`-th it began on.
  const auto ours_from = [&](size_t from) {
    Strings ours;
    const Strings began = daemon.began();
    for (size_t i = from; i < began.size(); ++i)
      if (began[i].rfind("echo ", 0) != 0) ours.push_back(began[i]);
    return ours;
  };
  int volume = 50;
  for (int burst = 0; burst < 4; ++burst) {
    SCOPED_TRACE("burst " + std::to_string(burst + 1));
    const size_t from = daemon.began().size();
    const bool up = burst % 2 == 0;
    for (int k = 0; k < 10; ++k) {
      desktop.key(up ? "ctrl+Up" : "ctrl+Down");
      volume += up ? 2 : -2;
      std::this_thread::sleep_for(30ms);
    }
    const std::string last = volume_text(volume);
    EXPECT_TRUE(desktop.wait_for([&] {
      const Strings ours = ours_from(from);
      return !ours.empty() && ours.back() == last;
    }, 10)) << "\"" << last << "\" was not spoken; of ours the daemon began " << testing::PrintToString(ours_from(from))
            << "\n" << spoken();
  }

  // Killed: the next key finds the connection broken.
  echo.reset();
  daemon.stop();
  desktop.key("ctrl+Up");
  volume += 2;
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(daemon.start(root, 150ms, &why)) << why;
  daemon.forget();
  desktop.key("ctrl+Up");
  volume += 2;
  const std::string back = volume_text(volume);
  EXPECT_TRUE(desktop.wait_for([&] { return !ours_from(0).empty() && ours_from(0).back() == back; }, 10))
      << "\"" << back << "\" was not spoken by the daemon started again; it began " << testing::PrintToString(daemon.began())
      << "\n" << spoken();

  close_and_time(Way::Term, "speech BusyRealDaemonSigterm");
  daemon.stop();
}

// Without an address of the user's, the program starts the desktop's speech-dispatcher
// itself; when that daemon dies, the program starts it again and speaks through it.
TEST_F(SpeechToAServer, TheDaemonTheProgramStartedIsStartedAgainWhenItDied) {
  if (!real_speechd::installed())
    GTEST_SKIP() << real_speechd::kProgram << " is not installed: there is no daemon to start";
  const fs::path record = root / "spoken.txt";
  real_speechd::write_recorder_config(root / "config" / "speech-dispatcher", record, root / "speechd-log", 100ms);
  const fs::path run = root / "desktop-run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  const auto daemon_pid = [&] {
    std::ifstream in(run / "speech-dispatcher" / "pid" / "speech-dispatcher.pid");
    pid_t pid = 0;
    return in >> pid && pid > 0 && child_process::running(pid) ? pid : 0;
  };
  const auto began = [&](const std::string& text) {
    return read_text(record).find("began " + text + "\n") != std::string::npos;
  };
  // Volume keys every 300 ms until the daemon began one of them or `seconds` passed.
  int volume = 37;
  const auto keys_until_spoken = [&](int seconds) {
    const int from = volume + 2;
    return desktop.wait_for([&] {
      desktop.key("ctrl+Up");
      volume += 2;
      std::this_thread::sleep_for(300ms);
      for (int v = from; v <= volume; v += 2)
        if (began(volume_text(v))) return true;
      return false;
    }, seconds);
  };
  desktop_speech = true;
  ASSERT_NO_FATAL_FAILURE(start_program("[Playback]\r\nVolume=37\r\nAllowAmplify=1\r\n", {"tone.wav"}));
  EXPECT_TRUE(keys_until_spoken(10)) << "no daemon was started\n" << spoken() << program_errors();
  const pid_t first = daemon_pid();
  ASSERT_GT(first, 0) << "no daemon runs";

  kill(first, SIGKILL);  // as a crash ends it: its socket is left behind
  ASSERT_TRUE(child_process::wait_until([&] { return !child_process::running(first); }, 3s));
  const Clock::time_point died = Clock::now();
  EXPECT_TRUE(keys_until_spoken(15)) << "nothing was spoken after the daemon died\n" << spoken();
  const double seconds = std::chrono::duration<double>(Clock::now() - died).count();
  EXPECT_LT(seconds, 8.0) << "spoken again only after " << seconds << " s";
  EXPECT_GT(daemon_pid(), 0);
  EXPECT_NE(daemon_pid(), first);

  close_and_time(Way::Term, "speech RespawnedDaemonSigterm");
  if (const pid_t last = daemon_pid()) kill(last, SIGKILL);
}

}  // namespace
