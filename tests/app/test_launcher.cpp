// The launcher a user starts, with stand-ins for the program beside it: it becomes that
// program in the same process, with the same arguments and environment and the close
// signals blocked; found beside the launcher's real file, never on PATH; a program that
// is missing or cannot run is said plainly and ends it with a failure.
#include "support/child_process.h"
#include "support/media_files.h"
#include "support/program_copy.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_files::read_text;

class LauncherTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-launcher-XXXXXX";
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "copy");
    fs::create_directories(root / "path");
    fs::copy_file(SORVELIN_EXE, launcher());
    // On PATH, under the program's name: never the one started.
    write_script(root / "path" / program_name(), "touch \"" + (root / "from-path").string() + "\"\n");
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path launcher() const { return root / "copy" / "sorvelin"; }
  static std::string program_name() { return fs::path(SORVELIN_PROGRAM_EXE).filename().string(); }
  fs::path program() const { return root / "copy" / program_name(); }
  static void write_script(const fs::path& path, const std::string& body, fs::perms mode = fs::perms::owner_all) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, mode);
  }
  // Runs `args` (the first the file started) with PATH leading to the decoy, to its end.
  int run(const std::vector<std::string>& args, const std::string& extra_variable = {}) {
    std::vector<std::string> environment = child_process::environment_with(
        {{"PATH", (root / "path").string() + ":/usr/bin:/bin"}});
    if (!extra_variable.empty()) environment.push_back(extra_variable);
    started = child_process::start(args, root / "out", root / "err", &environment);
    EXPECT_GT(started, 0);
    return child_process::finish(started, 30);
  }

  fs::path root;
  pid_t started = -1;
};

// What it says of the program it could not start, and the exit code, for each way the
// program beside it may be unusable.
TEST_F(LauncherTest, AProgramMissingOrNotRunnableIsSaidAndEndsItWithAFailure) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& program);
    int exit_code;
    const char* said;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, 127, "No such file or directory"},
      {"not runnable", [](const fs::path& p) { write_script(p, "exit 0\n", fs::perms::owner_read | fs::perms::owner_write); },
       126, "Permission denied"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, 126, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(program());
    c.make(program());
    EXPECT_EQ(run({launcher().string()}), c.exit_code);
    EXPECT_EQ(read_text(root / "err"),
              "sorvelin: cannot start the program " + program().string() + ": " + c.said + "\n");
    EXPECT_FALSE(fs::exists(root / "from-path")) << "the program was looked for on PATH";
  }
}

// Started by its path or by a link elsewhere, it becomes the program beside its real file,
// in the same process, with every argument (the first included) and variable as given and
// the close signals blocked. The program is played by sh, cat and grep.
TEST_F(LauncherTest, BecomesTheProgramBesideItsRealFileWithTheSameArgumentsAndTheSignalsBlocked) {
  const fs::path said = root / "said";
  fs::create_directories(root / "bin");
  fs::create_symlink(fs::relative(launcher(), root / "bin"), root / "bin" / "sorvelin");
  const std::vector<std::string> arguments = {"a b", "it's \"quoted\"", "", "--x=$HOME"};
  const auto bit = [](int signal_number) { return 1ull << (signal_number - 1); };
  for (const fs::path& started_as : {launcher(), root / "bin" / "sorvelin"}) {
    SCOPED_TRACE(started_as.string());
    // A script is told its own path where a program gets the first argument.
    fs::remove(program());
    write_script(program(), "printf '%s\\n' \"$$\" \"$0\" \"$@\" \"$SORVELIN_SEEN\" > \"" + said.string() + "\"\n");
    std::vector<std::string> args = {started_as.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(run(args, "SORVELIN_SEEN=kept as given"), 0) << read_text(root / "err");
    std::string expected = std::to_string(started) + "\n" + fs::canonical(program()).string() + "\n";
    for (const std::string& argument : arguments) expected += argument + "\n";
    EXPECT_EQ(read_text(said), expected + "kept as given\n");

    fs::remove(program());
    fs::create_symlink("/bin/cat", program());
    ASSERT_EQ(run({started_as.string(), "/proc/self/cmdline"}), 0) << read_text(root / "err");
    EXPECT_EQ(read_text(root / "out"), started_as.string() + '\0' + "/proc/self/cmdline" + '\0');

    // sh clears the mask as it starts; grep does not.
    fs::remove(program());
    fs::create_symlink("/bin/grep", program());
    ASSERT_EQ(run({started_as.string(), "-E", "^(Pid|SigBlk):", "/proc/self/status"}), 0) << read_text(root / "err");
    const std::string status = read_text(root / "out");
    EXPECT_EQ(status.rfind("Pid:\t" + std::to_string(started) + "\n", 0), 0u) << status;
    const size_t mask = status.find("SigBlk:");
    ASSERT_NE(mask, std::string::npos) << status;
    const unsigned long long blocked = std::strtoull(status.c_str() + mask + 7, nullptr, 16);
    const unsigned long long close_signals = bit(SIGINT) | bit(SIGHUP) | bit(SIGTERM);
    EXPECT_EQ(blocked & close_signals, close_signals) << status;
    EXPECT_EQ(blocked & bit(SIGQUIT), 0u) << "only the signals the program takes as a close";
    EXPECT_FALSE(fs::exists(root / "from-path"));
  }
}

}  // namespace
