// The kit starting the desktop's speech server, the real one: a program of its own, since
// the library that finds the default place reads it once per process.
#include "../speech_kit_fixture.h"
#include "platform/speech/screen_reader.h"

#include "support/fake_ssip_server.h"
#include "support/real_speechd.h"
#include "support/private_mounts.h"
#include "support/saved_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace speech_test;

// Where nobody listens at the desktop's default place the kit starts the server there, and
// again when that one died; at an address the user gave it starts none. The server started
// is the real one, with a configuration of the test's own in the user's folder.
class SpawnedServerTest : public SpeechThreadTest {
 protected:
  void SetUp() override {
    SpeechThreadTest::SetUp();
    record_ = folder_ / "spoken.txt";
    if (!real_speechd::installed()) GTEST_SKIP() << real_speechd::kProgram << " is not installed";
    // One for the whole test program: the library that finds the default place reads the
    // variable once per process.
    run_ = "/tmp/svr-" + std::to_string(getpid());
    std::filesystem::remove_all(run_);
    std::filesystem::create_directories(run_);
    std::filesystem::permissions(run_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    real_speechd::write_recorder_config(folder_ / "config" / "speech-dispatcher", record_, folder_ / "log", 100ms);
    setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    setenv("HOME", folder_.c_str(), 1);
    unsetenv("SPEECHD_ADDRESS");
  }
  void TearDown() override {
    screen_reader_shutdown();
    end_server();
    if (!run_.empty()) std::filesystem::remove_all(run_);
    SpeechThreadTest::TearDown();
  }
  std::filesystem::path socket() const { return run_ / "speech-dispatcher" / "speechd.sock"; }
  // The server the kit started, ended as a crash would end it.
  void end_server() {
    std::ifstream in(run_ / "speech-dispatcher" / "pid" / "speech-dispatcher.pid");
    pid_t pid = 0;
    if (!(in >> pid) || pid <= 0) return;
    kill(pid, SIGKILL);
    wait_until([&] { return kill(pid, 0) != 0; }, 3s);
    // A server killed leaves its socket behind, as a crash does.
  }
  bool began(const std::string& text) const {
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);)
      if (line == "began " + text) return true;
    return false;
  }
  std::string server_log() const { return test_files::read_text(folder_ / "log" / "speech-dispatcher.log"); }
  // Says `text` every 300 ms until the server began it or `limit` passed.
  bool keep_saying(const std::string& text, std::chrono::milliseconds limit) {
    return wait_until([&] {
      screen_reader_say(text, true);
      std::this_thread::sleep_for(290ms);
      return began(text);
    }, limit);
  }

  test_env::SavedEnvironment env_{{"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "HOME"}};
  std::filesystem::path record_, run_;
};

TEST_F(SpawnedServerTest, NobodyAtTheGivenAddressCostsNothingAndNothingIsStartedThere) {
  const struct {
    const char* name;
    bool given;  // the default place named in SPEECHD_ADDRESS
    bool started;
  } cases[] = {{"the desktop's default place", false, true}, {"the same place given by the user", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.given) setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket().string()).c_str(), 1);
    EXPECT_LT(say_all({"one", "two", "three"}, true), 50ms);
    EXPECT_EQ(keep_saying("hello", 4s), c.started) << server_log();
    EXPECT_EQ(std::filesystem::exists(socket()), c.started);
    screen_reader_shutdown();
    end_server();
    std::filesystem::remove(socket());
    std::filesystem::remove(record_);
  }
}

TEST_F(SpawnedServerTest, TheServerStartedIsStartedAgainWhenItDied) {
  ASSERT_TRUE(keep_saying("first", 6s)) << server_log();
  end_server();
  const auto died = Clock::now();
  EXPECT_TRUE(keep_saying("after it died", 12s)) << server_log();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - died).count();
  EXPECT_LT(ms, 8000.0) << "started again only after " << ms << " ms";
}

// A server program that never returns from its start holds the speech thread only for the
// start's limit: it is ended, and the thread goes on to a server that came meanwhile.
TEST_F(SpawnedServerTest, AServerThatHangsAtItsStartIsEndedWithinItsLimit) {
  if (!test_fs::private_mount_namespace()) GTEST_SKIP() << "no mount namespace of the test's own";
  const std::filesystem::path hanging = folder_ / "hanging-server", pid_file = folder_ / "hanging.pid";
  std::ofstream(hanging) << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexec sleep 600\n";
  std::filesystem::permissions(hanging, std::filesystem::perms::owner_all);
  ASSERT_EQ(mount(hanging.c_str(), real_speechd::kProgram, nullptr, MS_BIND, nullptr), 0);
  const auto said = Clock::now();
  screen_reader_say(std::string("one"), false);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(pid_file); }, 5s)) << "the server was not started";
  // A server comes at the place while the start hangs.
  std::filesystem::create_directories(socket().parent_path());
  fake_ssip::Server server(fake_ssip::Form::Good);
  ASSERT_TRUE(server.start(socket()));
  const auto heard_two = [&] {
    screen_reader_say(std::string("two"), true);
    std::this_thread::sleep_for(290ms);
    const Strings heard = server.heard();
    return std::find(heard.begin(), heard.end(), "SPEAK two") != heard.end();
  };
  // The limit is 3 s; the rest is for a busy machine.
  EXPECT_TRUE(wait_until(heard_two, 9s));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - said).count();
  EXPECT_LT(ms, 9000.0) << "the thread went on only after " << ms << " ms";
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(wait_until([&] { return kill(pid, 0) != 0; }, 2s)) << "the hanging start was left running";
  kill(pid, SIGKILL);
  screen_reader_shutdown();
  server.stop();
  umount2(real_speechd::kProgram, MNT_DETACH);
}

}  // namespace
