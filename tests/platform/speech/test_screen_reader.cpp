// The screen-reader kit's record of what it was asked to say.
#include "platform/speech/screen_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ScreenReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "screen-reader-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    log_ = folder_ / "speech.log";
  }
  void TearDown() override {
    unsetenv("SORVELIN_SPEECH_LOG");
    std::filesystem::remove_all(folder_);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> found;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
  }

  std::filesystem::path folder_;
  std::filesystem::path log_;
};

// The braces close the stream before the kit writes, so "earlier run" is already on disk; its
// survival as the first line shows the kit appends rather than truncates.
TEST_F(ScreenReaderTest, EveryCallIsAppendedAsOneLine) {
  {
    std::ofstream(log_) << "earlier run\n";
  }
  setenv("SORVELIN_SPEECH_LOG", log_.c_str(), 1);
  screen_reader_say(std::string("Playing"), false);
  screen_reader_say(std::string("Volume 80%"), true);
  screen_reader_stop();
  screen_reader_say(L"Fran\u00e7ais \u266a", false);
  screen_reader_say(std::string("two\nlines\r\nhere"), true);
  screen_reader_say(static_cast<const wchar_t*>(nullptr), false);
  // Per the expected lines, a "!" after "say" marks an interrupting text, a newline becomes one
  // space and "\r\n" two, wide text is written as UTF-8, and a null wide text gives an empty one.
  EXPECT_EQ(lines(), (std::vector<std::string>{"earlier run", "say\tPlaying", "say!\tVolume 80%", "stop",
                                                "say\tFran\xc3\xa7" "ais \xe2\x99\xaa", "say!\ttwo lines  here",
                                                "say\t"}));
}

TEST_F(ScreenReaderTest, TheLogFollowsTheVariableAtEachCall) {
  // Said while the variable is unset, and said again after it is unset, so nothing may be recorded
  // for either call.
  screen_reader_say(std::string("unrecorded"), false);
  setenv("SORVELIN_SPEECH_LOG", log_.c_str(), 1);
  screen_reader_say(std::string("recorded"), false);
  const std::filesystem::path other = folder_ / "other.log";
  setenv("SORVELIN_SPEECH_LOG", other.c_str(), 1);
  screen_reader_stop();
  unsetenv("SORVELIN_SPEECH_LOG");
  screen_reader_say(std::string("unrecorded again"), false);
  EXPECT_EQ(lines(), std::vector<std::string>{"say\trecorded"});
  std::ifstream in(other);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "stop");
  EXPECT_FALSE(std::getline(in, line));
}

TEST_F(ScreenReaderTest, AnUnwritableLogIsIgnored) {
  // The parent folder does not exist, so the log cannot be opened; the calls must still return,
  // and no file may appear.
  const std::filesystem::path missing = folder_ / "no such folder" / "speech.log";
  setenv("SORVELIN_SPEECH_LOG", missing.c_str(), 1);
  screen_reader_say(std::string("dropped"), true);
  screen_reader_stop();
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
