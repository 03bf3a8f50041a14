// The speech kit's test fixture: a folder of its own for a fake server's socket, the
// kit pointed at it through SPEECHD_ADDRESS, and shut down after each test.
#pragma once

#include "platform/speech/screen_reader.h"

#include "support/fake_ssip_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace speech_test {


using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

using test_support::wait_until;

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

}  // namespace speech_test
