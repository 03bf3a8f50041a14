// What waits behind a slow exchange with the server: only the newest texts are kept, a
// stop drops them, and at the end none of them is said. One refused text costs nothing
// more than itself; a server that fails every exchange is asked again only after a pause.
#include "speech_kit_fixture.h"
#include "platform/speech/screen_reader.h"

#include "support/fake_ssip_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace speech_test;

// What the server heard after `first`.
Strings heard_after(const Strings& heard, const std::string& first) {
  const auto found = std::find(heard.begin(), heard.end(), first);
  return found == heard.end() ? Strings{} : Strings(found + 1, heard.end());
}

Strings numbered(const char* stem, int from, int to) {
  Strings texts;
  for (int i = from; i < to; ++i) texts.push_back(stem + std::to_string(i));
  return texts;
}

Strings spoken(const Strings& texts) {
  Strings requests;
  for (const std::string& text : texts) requests.push_back("SPEAK " + text);
  return requests;
}

TEST_F(SpeechThreadTest, WhatWaitsBehindASlowExchangeIsKeptWithinBoundsAndDroppedWhenItMustBe) {
  const struct {
    const char* name;
    std::chrono::milliseconds held;  // how late the reply to the first text comes
    std::function<void()> meanwhile;
    Strings after;  // what the server hears after the first text
  } cases[] = {
      {"too many waiting: the oldest go", 3000ms,
       [] { say_all(numbered("t", 0, 100), false); }, spoken(numbered("t", 68, 100))},
      {"a stop drops what waits", 3000ms,
       [] {
         say_all({"b", "c", "d"}, false);
         screen_reader_stop();
         screen_reader_say(std::string("after"), false);
       },
       {"CANCEL", "SPEAK after"}},
      // The reply comes well within the end's limit: the texts behind it could still go.
      {"at the end nothing waiting is said", 100ms,
       [] {
         say_all({"b", "c", "d"}, false);
         screen_reader_shutdown();
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_server(fake_ssip::Form::Good);
    server_->set_delay_for(".", c.held);
    screen_reader_say(std::string("first"), false);
    // The thread is then waiting for the reply; what follows queues behind it.
    ASSERT_TRUE(wait_until([&] {
      const Strings heard = server_->heard();
      return std::find(heard.begin(), heard.end(), "SPEAK first") != heard.end();
    }, 3s));
    server_->set_delay_for(".", 0ms);
    c.meanwhile();
    if (c.after.empty()) {
      std::this_thread::sleep_for(300ms);  // time for anything sent to be read
    } else {
      EXPECT_TRUE(wait_until([&] {
        const Strings after = heard_after(server_->heard(), "SPEAK first");
        return !after.empty() && after.back() == c.after.back();
      }, 8s));
    }
    EXPECT_EQ(heard_after(server_->heard(), "SPEAK first"), c.after);
    screen_reader_shutdown();
    server_->stop();
  }
}

// A server that refuses one text is still the server: the next text goes to it at once.
TEST_F(SpeechThreadTest, OneRefusedTextKeepsTheServer) {
  start_server(fake_ssip::Form::Good);
  server_->set_refusal("SPEAK", "409 ERR RATE LIMITED");
  screen_reader_say(std::string("refused"), false);
  ASSERT_TRUE(wait_until([&] { return server_->refused() == 1; }, 3s));
  server_->set_refusal("SPEAK", "");
  EXPECT_TRUE(screen_reader_say(std::string("next"), false)) << "the kit takes the server for gone";
  EXPECT_TRUE(wait_until([&] {
    const Strings heard = server_->heard();
    return std::find(heard.begin(), heard.end(), "SPEAK next") != heard.end();
  }, 5s)) << testing::PrintToString(server_->heard());
  EXPECT_EQ(server_->connections(), 1);
}

// A server that takes each connection and breaks its first reply is not asked again at
// every key: after a failure the kit leaves it alone a while.
TEST_F(SpeechThreadTest, AServerThatFailsEveryExchangeIsAskedAgainOnlyAfterAPause) {
  start_server(fake_ssip::Form::CutOff);
  const auto start = Clock::now();
  while (Clock::now() - start < 4s) {
    EXPECT_LT(say_all({"key"}, true), 50ms);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GE(server_->connections(), 1);
  EXPECT_LE(server_->connections(), 2) << "asked again at once after each failure";
}

}  // namespace
