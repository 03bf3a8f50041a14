// The library when the process ends, tried in a second process: exit() from the main
// thread, from another thread and from a stage on the mixer thread, and the return
// from main, each many times, while the mixer, a recording and a download run; exit()
// and BASS_Free on an SDL device whose thread never comes back; and SIGTERM and SIGINT
// still ending a process whose engine runs on an SDL device.
#include "audio_fixtures.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>

extern char** environ;

using namespace fixtures;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts the helper with its output and errors going to files; 0 on failure.
pid_t spawn_helper(const std::vector<std::string>& args, const std::string& out,
                   const std::string& err, const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> all = {AUDIOLIB_EXIT_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e; ++e) env_text.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// The child's wait status once it has ended; a child still running at the deadline
// is killed, and -1 returned.
int wait_child(pid_t pid, int timeout_ms) {
  int status = 0;
  auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
  if (wait_until(ended, std::chrono::milliseconds(timeout_ms))) return status;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// A WAV file whose header was finished: its sizes match the file.
bool wav_finished(const std::string& path) {
  std::string f = read_file(path);
  if (f.size() <= 44 || f.compare(0, 4, "RIFF") != 0) return false;
  uint32_t riff = 0, data = 0;
  std::memcpy(&riff, f.data() + 4, 4);
  std::memcpy(&data, f.data() + 40, 4);
  return riff == f.size() - 8 && data == f.size() - 44;
}

struct ExitCase {
  const char* mode;
  bool with_url;
};

class ProcessExit : public ::testing::TestWithParam<ExitCase> {
 protected:
  void SetUp() override {
    wav_ = dir_.file("tone.wav");
    write_tone_wav(wav_, 44100, 2, 30.0);
    if (!GetParam().with_url) return;
    std::string short_wav = dir_.file("short.wav"), mp3 = dir_.file("live.mp3");
    write_tone_wav(short_wav, 44100, 2, 1.0);
    ASSERT_TRUE(ffmpeg(short_wav, "-c:a libmp3lame -b:a 128k", mp3));
    mp3_ = read_file(mp3);
    // A stream with no end: the download thread is busy when the helper exits.
    server_.Get("/live", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("audio/mpeg", [this](size_t, httplib::DataSink& sink) {
        return !stop_ && sink.write(mp3_.data(), mp3_.size());
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    ASSERT_TRUE(wait_until([&] { return server_.is_running(); }, std::chrono::milliseconds(10000)));
  }
  void TearDown() override {
    if (!thread_.joinable()) return;
    stop_ = true;
    server_.stop();
    thread_.join();
  }

  TempDir dir_;
  std::string wav_, mp3_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
};

TEST_P(ProcessExit, EndsCleanlyWithTheRecordingFinished) {
  const ExitCase& c = GetParam();
  for (int run = 0; run < 10; ++run) {
    std::string out = dir_.file("out.txt"), err = dir_.file("err.txt"), rec = dir_.file("rec.wav");
    std::vector<std::string> args = {c.mode, wav_, rec};
    if (c.with_url) args.push_back("http://127.0.0.1:" + std::to_string(port_) + "/live");
    pid_t pid = spawn_helper(args, out, err);
    ASSERT_NE(pid, 0);
    int status = wait_child(pid, 60000);
    ASSERT_NE(status, -1) << "run " << run << ": still running";
    ASSERT_TRUE(WIFEXITED(status)) << "run " << run << ": signal " << WTERMSIG(status) << "\n" << read_file(err);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    EXPECT_EQ(read_file(err), "") << "run " << run;
    EXPECT_TRUE(wav_finished(rec)) << "run " << run;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessExit,
                         ::testing::Values(ExitCase{"main", false}, ExitCase{"thread", false},
                                           ExitCase{"return", false}, ExitCase{"stage", false},
                                           ExitCase{"main", true}, ExitCase{"thread", true}),
                         [](const auto& info) {
                           return std::string(info.param.mode) + (info.param.with_url ? "_url" : "");
                         });

// SDL's file device, whose thread waits ten minutes after each period it writes: its
// close waits for that thread, as for one stuck in a sound server.
std::vector<std::string> stuck_device(const TempDir& dir) {
  return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir.file("device.raw"), "SDL_DISKAUDIODELAY=600000"};
}

TEST(StuckDevice, ExitEndsTheProcessSoonWithTheRecordingFinished) {
  TempDir dir;
  const std::string out = dir.file("out.txt"), err = dir.file("err.txt"), rec = dir.file("rec.wav");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = spawn_helper({"stuck_exit", dir.file("tone.wav"), rec}, out, err, stuck_device(dir));
  ASSERT_NE(pid, 0);
  const int status = wait_child(pid, 30000);
  ASSERT_NE(status, -1) << "still running: " << read_file(err);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << "\n" << read_file(err);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(err);
  EXPECT_TRUE(wav_finished(rec));
  // Its tone written first, the engine started and played: all that and the exit.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            5000);
}

TEST(StuckDevice, FreeReturnsWithinItsSecond) {
  TempDir dir;
  const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  const pid_t pid = spawn_helper({"stuck_free", dir.file("tone.wav"), dir.file("rec.wav")}, out, err, stuck_device(dir));
  ASSERT_NE(pid, 0);
  const int status = wait_child(pid, 30000);
  ASSERT_NE(status, -1) << "still running: " << read_file(out) << read_file(err);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << "\n" << read_file(err);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(err);
  long long ms = -1;
  ASSERT_EQ(std::sscanf(read_file(out).c_str(), "freed in %lld ms", &ms), 1) << read_file(out);
  EXPECT_GE(ms, 900);  // the device was waited for its whole second
  EXPECT_LT(ms, 1500);
}

class Signals : public ::testing::TestWithParam<int> {
 protected:
  TempDir dir_;
};

// SDL installs no handlers of its own: the signal ends the process as it would
// without the engine.
TEST_P(Signals, EndAProcessWhoseEngineRunsOnAnSdlDevice) {
  std::string out = dir_.file("out.txt"), err = dir_.file("err.txt");
  pid_t pid = spawn_helper({"signals"}, out, err, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(pid, 0);
  int status = 0;
  bool gone = false;
  wait_until([&] {
    gone = gone || waitpid(pid, &status, WNOHANG) == pid;
    return gone || read_file(out).find('\n') != std::string::npos;
  }, std::chrono::milliseconds(30000));
  if (gone || read_file(out) != "ready 1\n") {  // 1: the first SDL device
    if (!gone) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    FAIL() << "output: " << read_file(out) << "errors: " << read_file(err);
  }
  ASSERT_EQ(kill(pid, GetParam()), 0);
  status = wait_child(pid, 30000);
  ASSERT_NE(status, -1) << "the signal did not end the process";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << "\n" << read_file(err);
  EXPECT_EQ(WTERMSIG(status), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, Signals, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "sigterm" : "sigint"; });

}  // namespace
