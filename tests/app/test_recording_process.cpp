// A recording in the real program, on an X server of the test's own, when the program
// is killed outright (kill -9): the file it leaves reads back, and its header gives
// the length of what is there, to within the last second, as other programs read it.
#include "recorded_audio.h"

#include "../support/child_process.h"
#include "../support/media_files.h"
#include "../support/private_x_server.h"
#include "support/program_copy.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using child_process::wait_until;
using test_files::read_text;

// How much sound the file holds, whatever its header says: a WAV file's bytes after its
// header, what ffmpeg decodes of any other.
double seconds_there(const fs::path& file, const fs::path& scratch) {
  if (file.extension() != ".wav") return recorded_audio::seconds_ffmpeg_decodes(file, scratch);
  std::error_code error;
  const auto bytes = fs::file_size(file, error);
  return error || bytes < 44 ? 0 : static_cast<double>(bytes - 44) / 4 / 44100;
}

class RecordingKilledTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvelin-recording-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "exe");
    program_copy::copy_program(root / "exe" / "sorvelin");
    std::ofstream(root / "tone.wav", std::ios::binary) << test_files::tone_wav(60);
    std::ofstream(root / "exe" / "Sorvelin.ini")
        << "[Speech]\r\nTrackChange=1\r\n[Recording]\r\nPath=" << (root / "recordings").string() << "\r\nFormat=" << GetParam() << "\r\n";
    x_pid = private_x::start(root, "1024x768x24", display);
    ASSERT_FALSE(display.empty()) << read_text(root / "xvfb.err");
  }
  void TearDown() override {
    for (pid_t pid : {program, x_pid})
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    fs::remove_all(root);
  }
  bool said(const std::string& text) {
    return wait_until([&] { return read_text(root / "speech.log").find("say!\t" + text + "\n") != std::string::npos; },
                      std::chrono::seconds(60));
  }
  // Keys as a user gives them, to the main window.
  bool keys(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> environment = child_process::environment_with({{"DISPLAY", display}});
    return child_process::finish(child_process::start(command, root / "xdotool.out", {}, &environment), 30) == 0;
  }

  fs::path root;
  std::string display;
  pid_t x_pid = -1;
  pid_t program = -1;
};

TEST_P(RecordingKilledTest, TheFileLeftByAKilledProgramGivesItsLengthInItsHeader) {
  const std::vector<std::string> environment =
      child_process::environment_with({{"XDG_DATA_HOME", (root / "data").string()},
                                       {"XDG_CONFIG_HOME", (root / "config").string()},
                                       {"SDL_AUDIODRIVER", "dummy"},
                                       {"SORVELIN_SPEECH_LOG", (root / "speech.log").string()},
                                       {"QT_QPA_PLATFORM", "xcb"},
                                       {"DISPLAY", display}});
  program = child_process::start({(root / "exe" / "sorvelin").string(), (root / "tone.wav").string()},
                                 root / "program.out", root / "program.err", &environment);
  ASSERT_GT(program, 0);
  ASSERT_TRUE(said("tone.wav")) << read_text(root / "program.err");
  ASSERT_TRUE(keys({"search", "--sync", "--onlyvisible", "--name", "^Sorvelin", "windowfocus", "--sync"}))
      << read_text(root / "xdotool.out");
  ASSERT_TRUE(keys({"key", "r"}));
  ASSERT_TRUE(said("Recording started"));
  fs::path file;
  for (const auto& e : fs::directory_iterator(root / "recordings")) file = e.path();
  ASSERT_FALSE(file.empty());
  // Some seconds of sound in the file, then the program is gone at once.
  ASSERT_TRUE(wait_until([&] { return seconds_there(file, root) >= 3.5; }, std::chrono::seconds(60)));
  ASSERT_EQ(kill(program, SIGKILL), 0);
  ASSERT_EQ(waitpid(program, nullptr, 0), program);
  program = -1;

  const double there = seconds_there(file, root);
  const double told = recorded_audio::header_seconds(file);
  EXPECT_GE(there, 3.5);
  EXPECT_GE(told, there - 1.5) << "the header gives " << told << " s of the " << there << " s there";
  EXPECT_LE(told, there + 0.001);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordingKilledTest, testing::Values(0, 3),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 3 ? "Flac" : "Wav"; });

}  // namespace
