/*
 * Starts speech-dispatcher for a Unix socket address, with its standard streams on /dev/null and
 * an empty signal mask, then polls for the child to exit. A zero exit status is success. If the
 * deadline passes or wake_fd becomes readable, the child is killed and reaped and the result is
 * false.
 */
#include "platform/speech/speech_server_spawn.h"

#include "platform/posix/program_lookup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The system's server first, whatever PATH says.
std::string server_program() {
  const std::string fixed = "/usr/bin/speech-dispatcher";
  if (posix::is_runnable_file(fixed)) return fixed;
  return posix::find_program_in_path("speech-dispatcher");
}

}  // namespace

bool spawn_speech_server(const SpeechServerAddress& address, int wake_fd, SsipConnection::Clock::time_point deadline) {
  // Only a Unix socket path is served; a TCP address or an empty path returns false without
  // running anything.
  if (!address.unix_socket || address.path.empty()) return false;
  const std::string program = server_program();
  if (program.empty()) return false;
  std::vector<std::string> args = {program, "--spawn", "--communication-method", "unix_socket", "--socket-path",
                                   address.path};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive and unchanged until posix_spawn
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The server outlives us; our blocked signals must not stay blocked in it.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return false;

  // "--spawn" returns once the server listens (or has refused to start).
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // EINTR loops back to waitpid; any other waitpid error gives up without killing the child.
    if (done < 0 && errno != EINTR) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SsipConnection::Clock::now());
    bool woken = false;
    if (left.count() > 0) {
      pollfd wake{wake_fd, POLLIN, 0};
      // Sleeps at most 20 ms so waitpid is checked again; with 7 ms left it sleeps 7. A negative
      // wake_fd passes no descriptors, so poll only sleeps.
      woken = ::poll(&wake, wake_fd >= 0 ? 1 : 0, left.count() < 20 ? static_cast<int>(left.count()) : 20) > 0;
    }
    if (left.count() <= 0 || woken) {
      ::kill(pid, SIGKILL);
      // Reaps the killed child so no zombie remains, retrying only on EINTR.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
  }
}
