// Other programs run by a test: the real player in a process of its own, and the
// desktop's tools whose answer the test reads. They get this process's environment.
#pragma once

#include "support/wait_until.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace child_process {

using test_support::wait_until;

// How a process ended, in words: "exit code 0", "killed by Segmentation fault".
inline std::string describe(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// This process's environment with `changes` (an empty value removes the variable) and
// without the variables named in `removed`, as NAME=value entries.
inline std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes,
                                                 const std::vector<std::string>& removed = {}) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : changes) {
    if (value.empty()) all.erase(key);
    else all[key] = value;
  }
  for (const std::string& key : removed) all.erase(key);
  std::vector<std::string> entries;
  for (const auto& [key, value] : all) entries.push_back(key + "=" + value);
  return entries;
}

// The strings as exec takes them: pointers into `strings`, a null pointer last.
inline std::vector<char*> exec_list(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (std::string& s : strings) list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

// The wait status once the process ended, within `seconds`.
inline std::optional<int> wait_exit(pid_t pid, int seconds) {
  int status = 0;
  if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(seconds))) return std::nullopt;
  return status;
}

// A program with its arguments, one each (no shell); what it prints goes to `output`,
// its errors too unless `errors` is given. Its environment is ours, or `environment`
// (NAME=value entries) when given; `pass_fd` becomes its descriptor 3.
inline pid_t start(const std::vector<std::string>& args, const std::filesystem::path& output,
                   const std::filesystem::path& errors = {}, const std::vector<std::string>* environment = nullptr,
                   int pass_fd = -1) {
  std::vector<std::string> copy = args;
  const std::vector<char*> argv = exec_list(copy);
  std::vector<std::string> entries = environment ? *environment : std::vector<std::string>{};
  const std::vector<char*> envp = exec_list(entries);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (errors.empty())
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment ? envp.data() : environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit code once it ended within `seconds`; -1 for a process that was killed or
// is still running (it is then killed).
inline int finish(pid_t pid, int seconds) {
  if (pid <= 0) return -1;
  int status = 0;
  if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(seconds))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs it to its end and gives what it printed on stdout (its errors are dropped), the
// last line break cut.
inline std::string output_of(const std::vector<std::string>& args, int* exit_code = nullptr) {
  char pattern[] = "/tmp/sorvelin-output-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return {};
  close(fd);
  const int code = finish(start(args, pattern, "/dev/null"), 60);
  if (exit_code) *exit_code = code;
  std::string text;
  if (std::FILE* in = std::fopen(pattern, "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    std::fclose(in);
  }
  std::remove(pattern);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A session bus of the test's own, its socket in `folder`, for as long as the object
// lives; the address also goes into DBUS_SESSION_BUS_ADDRESS. Its own child, so that
// its end is waited for and the folder can go after it.
class PrivateBus {
 public:
  bool start(const std::filesystem::path& folder) {
    const std::filesystem::path printed = folder / "bus-address";
    pid_ = child_process::start({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                                 "--address=unix:dir=" + folder.string()},
                                printed, "/dev/null");
    std::string address;
    wait_until([&] {
      std::FILE* in = std::fopen(printed.c_str(), "rb");
      if (!in) return false;
      char line[1024] = {};
      const bool whole = std::fgets(line, sizeof line, in) && std::string(line).find('\n') != std::string::npos;
      std::fclose(in);
      if (whole) address.assign(line, std::string(line).find('\n'));
      return whole;
    }, std::chrono::seconds(30));
    if (address.empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    finish(pid_, 10);
  }

 private:
  pid_t pid_ = -1;
};

// Running, not merely a zombie nobody has collected yet.
inline bool running(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z';
}

}  // namespace child_process
