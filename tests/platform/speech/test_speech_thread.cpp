// The kit's speech thread against servers that go wrong: the caller never waits; a
// server silent for seconds is dropped and asked again only later, a slow one waited for;
// with a good server the texts arrive in order and an interrupt cancels what waits.
#include "speech_kit_fixture.h"
#include "platform/speech/screen_reader.h"

#include "support/fake_ssip_server.h"
#include "support/real_speechd.h"
#include "support/saved_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace speech_test;

struct BadServer {
  const char* name;
  fake_ssip::Form form;
};

void PrintTo(const BadServer& c, std::ostream* out) { *out << c.name; }

class SpeechThreadBadServer : public SpeechThreadTest, public testing::WithParamInterface<BadServer> {};

TEST_P(SpeechThreadBadServer, TheCallerNeverWaitsAndTheServerIsAskedAgainOnlyLater) {
  start_server(GetParam().form);
  server_->set_delay(30s);  // Slow: far beyond any limit
  EXPECT_LT(say_all({"one", "two"}, false), 50ms);
  EXPECT_LT(say_all({"three"}, true), 50ms);
  ASSERT_TRUE(wait_until([&] { return server_->connections() == 1; }, 2s));
  // Dropped in the end; the texts said meanwhile never hold the caller.
  ASSERT_TRUE(wait_until([] { return !screen_reader_say(std::string("gone yet?"), true); }, 15s));
  const auto dropped = Clock::now();
  for (int i = 0; i < 8; ++i) {
    EXPECT_LT(say_all({"four"}, true), 50ms);
    std::this_thread::sleep_for(100ms);
  }
  // The first wait before asking again is a few seconds; only a slower machine misses it.
  if (Clock::now() - dropped < 2s) {
    EXPECT_EQ(server_->connections(), 1) << "a dropped server is not asked at every announcement";
  }
  // Later it is asked again.
  const auto retried = [&] {
    screen_reader_say(std::string("again"), false);
    return server_->connections() == 2;
  };
  EXPECT_TRUE(wait_until(retried, 8s));
  // The end is quick whatever the server does.
  const auto start = Clock::now();
  screen_reader_shutdown();
  EXPECT_LT(Clock::now() - start, 500ms);
}

INSTANTIATE_TEST_SUITE_P(Servers, SpeechThreadBadServer,
                         testing::Values(BadServer{"Silent", fake_ssip::Form::Silent},
                                         BadServer{"Slow", fake_ssip::Form::Slow},
                                         BadServer{"CutOff", fake_ssip::Form::CutOff}),
                         [](const testing::TestParamInfo<BadServer>& info) { return std::string(info.param.name); });

TEST_F(SpeechThreadTest, TextsArriveInOrderAndAnInterruptCancelsWhatWaits) {
  start_server(fake_ssip::Form::Good);
  say_all({"a", "b", "c"}, false);
  ASSERT_TRUE(wait_until([&] { return server_->heard().size() == 3; }, 3s));
  EXPECT_EQ(server_->heard(), (Strings{"SPEAK a", "SPEAK b", "SPEAK c"}));

  // Texts queued behind a slow exchange are dropped by the interrupt; it goes after a cancel.
  // The reply to "d" is held, so "e" to "g" surely wait when the interrupt comes.
  server_->set_delay_for(".", 2000ms);
  screen_reader_say(std::string("d"), false);
  ASSERT_TRUE(wait_until([&] { return server_->heard().size() == 4; }, 3s));
  server_->set_delay_for(".", 0ms);
  say_all({"e", "f", "g"}, false);
  screen_reader_say(std::string("now"), true);
  ASSERT_TRUE(wait_until([&] { return !server_->heard().empty() && server_->heard().back() == "SPEAK now"; }, 6s));
  const Strings heard = server_->heard();
  EXPECT_EQ(Strings(heard.begin() + 3, heard.end()), (Strings{"SPEAK d", "CANCEL", "SPEAK now"}));

  // A stop is a cancel, and a text with lines and leading dots arrives whole.
  screen_reader_stop();
  screen_reader_say(std::string(".dot first\n..two dots"), false);
  ASSERT_TRUE(wait_until([&] { return server_->heard().back() == "SPEAK .dot first\n..two dots"; }, 3s));
  const Strings last = server_->heard();
  EXPECT_EQ(last[last.size() - 2], "CANCEL");
  EXPECT_EQ(server_->connections(), 1);
}

// The texts of a burst of keys, each replacing the one before, as volume keys say them.
Strings burst_texts() {
  Strings texts;
  for (int percent = 98; percent >= 80; percent -= 2) texts.push_back("Volume " + std::to_string(percent) + "%");
  return texts;
}

Strings speak_texts(const Strings& heard) {
  Strings texts;
  for (const std::string& request : heard)
    if (request.rfind("SPEAK ", 0) == 0) texts.push_back(request.substr(6));
  return texts;
}

// A server busy with another client answers seconds late: it is waited for, and what a
// later key replaced is not said, so the last value of a burst is said, soon.
TEST_F(SpeechThreadTest, ASlowReplyIsWaitedForAndTheLastOfABurstIsSpoken) {
  const struct {
    const char* name;
    const char* command;  // whose replies come late
    std::chrono::milliseconds delay;
  } cases[] = {
      {"a late cancel", "CANCEL", 2500ms},
      {"a late client name", "SET", 2000ms},
      {"a late text", ".", 2500ms},
  };
  const Strings burst = burst_texts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_server(fake_ssip::Form::Good);
    server_->set_delay_for(c.command, c.delay);
    for (const std::string& text : burst) {
      EXPECT_LT(say_all({text}, true), 50ms);
      std::this_thread::sleep_for(30ms);
    }
    const auto last_said = [&] {
      const Strings texts = speak_texts(server_->heard());
      return !texts.empty() && texts.back() == burst.back();
    };
    EXPECT_TRUE(wait_until(last_said, 12s)) << testing::PrintToString(server_->heard());
    const Strings texts = speak_texts(server_->heard());
    EXPECT_LE(texts.size(), 3u) << "what a later key replaced was said: " << testing::PrintToString(texts);
    auto next = burst.begin();
    for (const std::string& text : texts) {
      next = std::find(next, burst.end(), text);
      ASSERT_NE(next, burst.end()) << text << " out of order: " << testing::PrintToString(texts);
    }
    EXPECT_EQ(server_->connections(), 1) << "a slow server was taken for a dead one";
    screen_reader_shutdown();
    server_->stop();
  }
}

// A server gone for a moment or for long is used as soon as it is back.
TEST_F(SpeechThreadTest, AServerBackIsUsedAtOnceHoweverLongItWasGone) {
  const struct {
    const char* name;
    std::chrono::milliseconds gone;
  } cases[] = {{"a second", 1000ms}, {"eight seconds", 8000ms}};
  const std::filesystem::path socket = folder_ / "s.sock";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_server(fake_ssip::Form::Good);
    screen_reader_say(std::string("before"), true);
    ASSERT_TRUE(wait_until([&] { return speak_texts(server_->heard()) == Strings{"before"}; }, 3s));
    server_->stop();
    // Texts said while it is gone, the way a user keeps pressing keys.
    const auto gone_at = Clock::now();
    while (Clock::now() - gone_at < c.gone) {
      EXPECT_LT(say_all({"while gone"}, true), 50ms);
      std::this_thread::sleep_for(300ms);
    }
    auto back = std::make_unique<fake_ssip::Server>(fake_ssip::Form::Good);
    ASSERT_TRUE(back->start(socket));
    const auto back_at = Clock::now();
    screen_reader_say(std::string("after"), true);
    EXPECT_TRUE(wait_until([&] {
      const Strings texts = speak_texts(back->heard());
      return !texts.empty() && texts.back() == "after";
    }, 5s));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - back_at).count();
    EXPECT_LT(ms, 1000.0) << "the server back was used only after " << ms << " ms";
    screen_reader_shutdown();
    back->stop();
  }
}

// Each text reaches the server in the language it was said in, set once per change.
TEST_F(SpeechThreadTest, EachTextGoesOutInTheLanguageItWasSaidIn) {
  start_server(fake_ssip::Form::Good);
  server_->record_settings();
  const struct {
    const char* language;  // set before the text; null: left as it is
    const char* text;
  } steps[] = {
      {"fr", "Enregistrement d\xc3\xa9marr\xc3\xa9"}, {nullptr, "Signet ajout\xc3\xa9"}, {"en", "Bookmark added"},
      {"en", "Playing"}, {"fr", "Lecture"},
  };
  Strings expected;
  std::string last;
  for (const auto& step : steps) {
    if (step.language) screen_reader_set_language(step.language);
    if (step.language && step.language != last) expected.push_back(std::string("SET LANGUAGE ") + step.language);
    if (step.language) last = step.language;
    expected.push_back(std::string("SPEAK ") + step.text);
    screen_reader_say(std::string(step.text), false);
  }
  const auto language_and_texts = [&] {
    Strings found;
    for (const std::string& request : server_->heard())
      if (request.rfind("SET LANGUAGE ", 0) == 0 || request.rfind("SPEAK ", 0) == 0) found.push_back(request);
    return found;
  };
  EXPECT_TRUE(wait_until([&] { return language_and_texts().size() >= expected.size(); }, 3s));
  EXPECT_EQ(language_and_texts(), expected);
}

}  // namespace
