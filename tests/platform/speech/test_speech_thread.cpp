// The kit's speech thread against servers that go wrong: the caller never waits; a
// server that does not answer within a second is dropped and asked again only later;
// with a good server the texts arrive in order and an interrupt cancels what waits.
#include "platform/speech/screen_reader.h"

#include "support/fake_ssip_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return done();
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class SpeechThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/svs-XXXXXX";  // short: a socket path must fit
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    screen_reader_shutdown();
    if (server_) server_->stop();
    unsetenv("SPEECHD_ADDRESS");
    std::filesystem::remove_all(folder_);
  }
  void start_server(fake_ssip::Form form) {
    server_ = std::make_unique<fake_ssip::Server>(form);
    ASSERT_TRUE(server_->start(folder_ / "s.sock"));
    setenv("SPEECHD_ADDRESS", server_->address().c_str(), 1);
  }
  // The longest a say took.
  static Clock::duration say_all(const Strings& texts, bool interrupt) {
    Clock::duration longest{};
    for (const std::string& text : texts) {
      const auto start = Clock::now();
      screen_reader_say(text, interrupt);
      longest = std::max(longest, Clock::now() - start);
    }
    return longest;
  }

  std::filesystem::path folder_;
  std::unique_ptr<fake_ssip::Server> server_;
};

struct BadServer {
  const char* name;
  fake_ssip::Form form;
};

void PrintTo(const BadServer& c, std::ostream* out) { *out << c.name; }

class SpeechThreadBadServer : public SpeechThreadTest, public testing::WithParamInterface<BadServer> {};

TEST_P(SpeechThreadBadServer, TheCallerNeverWaitsAndTheServerIsAskedAgainOnlyLater) {
  start_server(GetParam().form);
  EXPECT_LT(say_all({"one", "two"}, false), 50ms);
  EXPECT_LT(say_all({"three"}, true), 50ms);
  ASSERT_TRUE(wait_until([&] { return server_->connections() == 1; }, 2s));
  // The exchange misses its second; the texts said meanwhile are not taken to the server.
  std::this_thread::sleep_for(1500ms);
  EXPECT_LT(say_all({"four", "five"}, true), 50ms);
  EXPECT_FALSE(screen_reader_say(std::string("six"), false)) << "the kit knows the server is gone";
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(server_->connections(), 1) << "a dropped server is not asked at every announcement";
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
  say_all({"d", "e", "f", "g"}, false);
  screen_reader_say(std::string("now"), true);
  ASSERT_TRUE(wait_until([&] { return !server_->heard().empty() && server_->heard().back() == "SPEAK now"; }, 3s));
  const Strings heard = server_->heard();
  const Strings after(heard.begin() + 3, heard.end());
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[after.size() - 2], "CANCEL");
  // What was taken before the interrupt came in order.
  const Strings order = {"SPEAK d", "SPEAK e", "SPEAK f", "SPEAK g"};
  for (size_t i = 0; i + 2 < after.size(); ++i) EXPECT_EQ(after[i], order[i]);

  // A stop is a cancel, and a text with lines and leading dots arrives whole.
  screen_reader_stop();
  screen_reader_say(std::string(".dot first\n..two dots"), false);
  ASSERT_TRUE(wait_until([&] { return server_->heard().back() == "SPEAK .dot first\n..two dots"; }, 3s));
  const Strings last = server_->heard();
  EXPECT_EQ(last[last.size() - 2], "CANCEL");
  EXPECT_EQ(server_->connections(), 1);
}

TEST_F(SpeechThreadTest, NobodyAtTheGivenAddressCostsNothingAndNothingIsStartedThere) {
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + (folder_ / "nobody.sock").string()).c_str(), 1);
  EXPECT_LT(say_all({"one", "two", "three"}, true), 50ms);
  EXPECT_TRUE(wait_until([] { return !screen_reader_say(std::string("four"), false); }, 2s));
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "nobody.sock")) << "no server was started at a given address";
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
