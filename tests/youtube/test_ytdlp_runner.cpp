// Running yt-dlp: the argument vector reaches it as given, with nothing re-parsed; its
// output and errors come back together; a NUL byte cuts its chunk; no descriptor of
// ours leaks into it; the wait after its output closed is bounded; a run past its limit
// is killed with everything it started, and what was let go still running ends at the close.
#include "youtube_test_support.h"
#include "support/child_process.h"

#include "platform/win32/win32_process.h"
#include "youtube/youtube_text.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using youtube_test::Call;
using youtube_test::YouTubeTest;

class YtdlpRunner : public YouTubeTest {};

TEST_F(YtdlpRunner, NothingStartsWithoutAProgram) {
  for (const std::wstring& path : {std::wstring(), (root / "missing" / "yt-dlp").wstring()}) {
    SCOPED_TRACE(youtube_test::narrow(path));
    g_ytdlp_path = path;
    EXPECT_FALSE(ytdlp_available());
    EXPECT_EQ(run_ytdlp({L"--version"}), L"");
  }
  EXPECT_TRUE(fake->calls().empty());
  g_ytdlp_path = fake->wpath();
  EXPECT_TRUE(ytdlp_available());
}

TEST_F(YtdlpRunner, ArgumentsArriveOneByOneWithNothingReadIntoThem) {
  const std::vector<std::wstring> arguments = {
      L"--flat-playlist", L"two  blanks", L"$(touch " + (root / "ran").wstring() + L")", L"; echo no", L"*",
      L"\"quoted\"",      L"caf\u00e9",    L"",
  };
  run_ytdlp(arguments);
  const std::vector<Call> calls = fake->calls();
  ASSERT_EQ(calls.size(), 1u);
  Call expected;
  for (const std::wstring& a : arguments) expected.push_back(youtube_test::narrow(a));
  EXPECT_EQ(calls[0], expected);
  EXPECT_FALSE(std::filesystem::exists(root / "ran")) << "an argument was run by a shell";
}

TEST_F(YtdlpRunner, OutputAndErrorsComeBackTogetherAsText) {
  fake->print("{\"title\": \"caf\xc3\xa9\"}\n");
  fake->run_also("echo 'WARNING: something' >&2\n");
  const std::wstring output = run_ytdlp({L"--dump-json"});
  EXPECT_NE(output.find(L"{\"title\": \"caf\u00e9\"}\n"), std::wstring::npos);
  EXPECT_NE(output.find(L"WARNING: something"), std::wstring::npos);
}

TEST_F(YtdlpRunner, ANulByteDropsTheRestOfItsChunk) {
  // One write, so one read takes it whole.
  fake->run_also("printf 'before\\000after'\n");
  const std::wstring output = run_ytdlp({});
  EXPECT_NE(output.find(L"before"), std::wstring::npos);
  EXPECT_EQ(output.find(L"after"), std::wstring::npos);
}

TEST_F(YtdlpRunner, TheChildGetsNoInputAndNoDescriptorOfOurs) {
  const int leaky = open("/dev/null", O_RDONLY);  // without close-on-exec
  ASSERT_GE(leaky, 3);
  fake->run_also("if [ -e /proc/$$/fd/" + std::to_string(leaky) + " ]; then echo inherited; fi\n"
                 "echo \"input $(readlink /proc/$$/fd/0)\"\n");
  const std::wstring output = run_ytdlp({});
  close(leaky);
  EXPECT_EQ(output.find(L"inherited"), std::wstring::npos) << youtube_test::narrow(output);
  EXPECT_NE(output.find(L"input /dev/null"), std::wstring::npos) << youtube_test::narrow(output);
}

TEST_F(YtdlpRunner, AChildThatKeepsItsOutputOpenIsReadToTheEnd) {
  // The script ends at once; what it started writes a little later on the same pipe.
  fake->run_also("(sleep 1; echo late) &\n");
  EXPECT_NE(run_ytdlp({}).find(L"late"), std::wstring::npos);
}

TEST_F(YtdlpRunner, AChildThatClosesItsOutputButRunsOnIsLeftRunning) {
  g_ytdlp_exit_wait_ms = 200;
  fake->run_also("echo \"pid $$\"\nexec >/dev/null 2>&1\nexec sleep 60\n");
  const auto start = std::chrono::steady_clock::now();
  const std::wstring output = run_ytdlp({});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(30)) << "the wait is not bounded";
  const size_t mark = output.find(L"pid ");
  ASSERT_NE(mark, std::wstring::npos);
  const pid_t pid = static_cast<pid_t>(std::stol(output.substr(mark + 4)));
  EXPECT_EQ(kill(pid, 0), 0) << "the child was ended";
  kill(pid, SIGKILL);
}

using child_process::running;

// The pids after "pids " in what the run printed.
std::vector<pid_t> pids_in(const std::wstring& output) {
  std::vector<pid_t> pids;
  const size_t mark = output.find(L"pids ");
  if (mark == std::wstring::npos) return pids;
  std::wistringstream in(output.substr(mark + 5));
  for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

TEST_F(YtdlpRunner, ARunPastItsLimitIsKilledWithEverythingItStarted) {
  const unsigned limit = g_ytdlp_run_limit_ms;
  g_ytdlp_run_limit_ms = 500;
  // What it starts holds the output open too.
  fake->run_also("sleep 60 &\necho \"pids $$ $!\"\nwait\n");
  const auto start = std::chrono::steady_clock::now();
  const std::wstring output = run_ytdlp({});
  const auto took = std::chrono::steady_clock::now() - start;
  g_ytdlp_run_limit_ms = limit;
  EXPECT_GE(took, std::chrono::milliseconds(450));
  EXPECT_LT(took, std::chrono::seconds(5));
  const std::vector<pid_t> pids = pids_in(output);
  ASSERT_EQ(pids.size(), 2u) << youtube_test::narrow(output);
  // Killed: each is gone a moment later (a signal is delivered, not waited for).
  for (pid_t pid : pids) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (running(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(running(pid)) << pid;
  }
}

TEST_F(YtdlpRunner, AChildLetGoWhileRunningIsEndedAtTheClose) {
  g_ytdlp_exit_wait_ms = 200;
  fake->run_also("echo \"pids $$\"\nexec >/dev/null 2>&1\nexec sleep 60\n");
  const std::vector<pid_t> pids = pids_in(run_ytdlp({}));
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(running(pids[0]));
  win32::end_left_children();
  EXPECT_FALSE(running(pids[0]));
}

TEST_F(YtdlpRunner, AProgramThatCannotBeStartedGivesNothing) {
  // A file that exists but is no program.
  const std::filesystem::path text = root / "notes.txt";
  std::ofstream(text) << "not a program\n";
  g_ytdlp_path = text.wstring();
  EXPECT_EQ(run_ytdlp({L"--version"}), L"");
}

}  // namespace
