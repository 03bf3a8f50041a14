// The sqlite3 program in a process of its own, holding a database file in a
// transaction until told to commit: another program using the same file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace test_lock {

class LockingProcess {
 public:
  explicit LockingProcess(const std::string& path) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> argv = {"sqlite3", "-batch", path};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~LockingProcess() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Sends `sql` and waits until the program has run it.
  bool run(const std::string& sql) {
    const std::string text = sql + "\nSELECT 'done';\n";
    if (pid_ <= 0 || write(to_, text.data(), text.size()) != ssize_t(text.size())) return false;
    std::string seen;
    char buffer[256];
    while (seen.find("done\n") == std::string::npos) {
      const ssize_t n = read(from_, buffer, sizeof(buffer));
      if (n <= 0) return false;
      seen.append(buffer, size_t(n));
    }
    return true;
  }
  // Ends the program and waits for its end: its locks are gone.
  bool quit() {
    close(to_);
    to_ = -1;
    int status = 0;
    const bool ended = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

}  // namespace test_lock
