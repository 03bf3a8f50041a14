// The screen-reader kit against the real speech-dispatcher, on a socket of the test's
// own: texts said while another is spoken follow it, each one, in order; an interrupting
// text or a stop cuts off what is being spoken and what waits behind it.
#include "platform/speech/screen_reader.h"

#include "../../support/real_speechd.h"
#include "support/wait_until.h"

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
using Strings = std::vector<std::string>;

using test_support::wait_until;

class RealSpeechDispatcher : public testing::Test {
 protected:
  void SetUp() override {
    if (!real_speechd::installed())
      GTEST_SKIP() << real_speechd::kProgram << " is not installed: there is no daemon to speak to";
    std::string pattern = (std::filesystem::temp_directory_path() / "real-speechd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    daemon_.stop();
    unsetenv("SPEECHD_ADDRESS");
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  // The daemon up, each text taking `speaking` to say; the kit is pointed at it.
  void start_daemon(std::chrono::milliseconds speaking) {
    std::string why;
    ASSERT_TRUE(daemon_.start(folder_, speaking, &why)) << why;
    setenv("SPEECHD_ADDRESS", daemon_.address().c_str(), 1);
  }
  bool began(size_t count, std::chrono::milliseconds limit) {
    return wait_until([&] { return daemon_.began().size() >= count; }, limit);
  }

  std::filesystem::path folder_;
  real_speechd::Daemon daemon_;
};

// Texts said while another is spoken wait behind it, every one of them, in order.
TEST_F(RealSpeechDispatcher, TextsSaidWhileAnotherIsSpokenFollowItInOrder) {
  start_daemon(600ms);
  screen_reader_say(std::string("first text"), false);
  ASSERT_TRUE(began(1, 10s)) << daemon_.log();
  const Strings waiting = {"second text", "third text", "fourth text"};
  for (const std::string& text : waiting) screen_reader_say(text, false);
  const Strings all = {"first text", "second text", "third text", "fourth text"};
  EXPECT_TRUE(wait_until([&] { return daemon_.ended().size() >= all.size(); }, 10s)) << daemon_.log();
  EXPECT_EQ(daemon_.began(), all);
  EXPECT_EQ(daemon_.ended(), all);
}

TEST_F(RealSpeechDispatcher, AnInterruptingTextOrAStopCutsOffWhatIsSpokenAndWhatWaits) {
  const struct {
    const char* name;
    std::function<void()> cut_in;
    Strings began, ended;
  } cases[] = {
      {"an interrupting text", [] { screen_reader_say(std::string("breaking news"), true); },
       {"long first text", "breaking news"}, {"breaking news"}},
      {"a stop", [] { screen_reader_stop(); }, {"long first text"}, {}},
  };
  // Each text takes 1.5 s: the first is still being spoken when the others come.
  start_daemon(1500ms);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon_.forget();
    screen_reader_say(std::string("long first text"), false);
    ASSERT_TRUE(began(1, 10s)) << daemon_.log();
    const auto first_began = std::chrono::steady_clock::now();
    screen_reader_say(std::string("waiting second text"), false);
    screen_reader_say(std::string("waiting third text"), false);
    std::this_thread::sleep_for(200ms);  // at the daemon, behind the first
    c.cut_in();
    // Had they been left, the first would end and the others follow it by then.
    std::this_thread::sleep_until(first_began + 3500ms);
    EXPECT_EQ(daemon_.began(), c.began);
    EXPECT_EQ(daemon_.ended(), c.ended);
  }
}

}  // namespace
