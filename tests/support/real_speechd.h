// The real speech-dispatcher for one test, on a socket and with a configuration of the
// test's own. Its only output module is the generic one with a command that notes each
// text in a file as it begins, pauses as if speaking it, and notes it again at its end;
// a text cut off is killed in its pause and never ends; each beginning is noted once more
// with the time of day. So the test reads what the
// daemon spoke, in order, without a sound card: the daemon's own dummy module needs one
// and aborts without it.
#pragma once

#include "media_files.h"
#include "wait_until.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace real_speechd {

namespace fs = std::filesystem;

inline const char kProgram[] = "/usr/bin/speech-dispatcher";

inline bool installed() { return access(kProgram, X_OK) == 0; }

// A configuration in `config` (the daemon's -C, or $XDG_CONFIG_HOME/speech-dispatcher)
// whose only output module notes each text in `record`, as Daemon describes.
inline void write_recorder_config(const fs::path& config, const fs::path& record_file, const fs::path& log_dir,
                                  std::chrono::milliseconds speaking) {
  fs::create_directories(config / "modules");
  fs::create_directories(log_dir);
  std::ofstream(config / "speechd.conf") << "LogLevel 3\n"
                                         << "LogDir \"" << log_dir.string() << "\"\n"
                                         << "AddModule \"recorder\" \"sd_generic\" \"recorder.conf\"\n"
                                         << "DefaultModule recorder\n"
                                         // libao opens no device until sound is played, which
                                         // the recorder never does: the module starts without
                                         // a sound card or a sound server.
                                         << "AudioOutputMethod \"libao\"\n"
                                         // Texts recorded as the client sent them: no
                                         // "dot dot dot" for "..." in the record.
                                         << "SymbolsPreproc \"no\"\n";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", speaking.count() / 1000.0);
  // The daemon puts the text in place of the first $DATA, its quotes escaped for the
  // shell's '...'; the command runs in sh.
  const std::string record = "'" + record_file.string() + "'";
  std::ofstream(config / "modules" / "recorder.conf")
      << "GenericExecuteSynth \"T='$DATA'; printf 'at %s %s\\\\n' \\\"$(date +%H:%M:%S.%N)\\\" \\\"$T\\\" >> "
      << record << " && printf 'began %s\\\\n' \\\"$T\\\" >> " << record << " && sleep "
      << seconds << " && printf 'ended %s\\\\n' \\\"$T\\\" >> " << record << "\"\n"
      // One text, one line: never cut at its sentences' ends ("17 déc. 2026").
      << "GenericDelimiters \"\x7f\"\n"
      << "GenericMaxChunkLength 100000\n"
      // Both languages of the interface: a text set to French is recorded too.
      << "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
      << "GenericLanguage \"fr\" \"fr\" \"utf-8\"\n"
      // and a client set to the C locale's "c" (Orca 48 under LANG=C.UTF-8), recorded in
      // UTF-8 too rather than the module's default Latin-1.
      << "GenericLanguage \"c\" \"c\" \"utf-8\"\n"
      << "AddVoice \"en\" \"MALE1\" \"recorder\"\n"
      << "AddVoice \"fr\" \"MALE1\" \"recorder\"\n"
      << "DefaultVoice \"recorder\"\n";
}

class Daemon {
 public:
  ~Daemon() { stop(); }

  // Starts it with its files in `folder`; each text takes `speaking` to "say". False,
  // with `why`, when it did not take connections within ten seconds.
  bool start(const fs::path& folder, std::chrono::milliseconds speaking, std::string* why) {
    folder_ = folder;
    const fs::path config = folder / "speechd-config", runtime = folder / "speechd-run";
    fs::create_directories(config / "modules");
    fs::create_directories(runtime);
    fs::create_directories(folder / "speechd-home");
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    socket_ = runtime / "speechd.sock";
    record_ = folder / "spoken.txt";
    write_recorder_config(config, record_, folder / "speechd-log", speaking);
    fs::create_directories(folder / "speechd-log");

    // The daemon's pid file and runtime files go under XDG_RUNTIME_DIR, the user's
    // module folder under HOME: both the test's. It ends by itself a while after its
    // last client left, should the test die before it ends it.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["HOME"] = (folder / "speechd-home").string();
    env["XDG_RUNTIME_DIR"] = runtime.string();
    env["XDG_CONFIG_HOME"] = (folder / "speechd-home" / ".config").string();
    env["XDG_CACHE_HOME"] = (folder / "speechd-home" / ".cache").string();
    std::vector<std::string> entries;
    for (const auto& [key, value] : env) entries.push_back(key + "=" + value);
    std::vector<std::string> args = {kProgram, "-s", "-t", "60", "-c", "unix_socket", "-S", socket_.string(),
                                     "-C", config.string(), "-P", (runtime / "speechd.pid").string()};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "speechd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A group of its own: the module and the commands it runs end with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, kProgram, &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pid_ <= 0) {
      *why = "cannot start speech-dispatcher";
      return false;
    }
    bool ended = false;
    const bool accepted = test_support::wait_until(
        [&] {
          int status = 0;
          ended = waitpid(pid_, &status, WNOHANG) == pid_;
          return ended || accepts();
        },
        std::chrono::seconds(10));
    if (ended) {
      pid_ = -1;
      *why = "speech-dispatcher ended at its start: " + test_files::read_text(folder / "speechd.out");
      return false;
    }
    if (!accepted) *why = "speech-dispatcher took no connection: " + test_files::read_text(folder / "speechd.out");
    return accepted;
  }

  // Ends the daemon, its module and what that runs.
  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    int status = 0;
    if (!test_support::wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    kill(-pid_, SIGKILL);
    pid_ = -1;
  }

  bool running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
  // What SPEECHD_ADDRESS names it by.
  std::string address() const { return "unix_socket:" + socket_.string(); }
  // The texts the daemon began to speak so far, in order.
  std::vector<std::string> began() const { return noted("began "); }
  // The texts it began so far with the time each began, in seconds since midnight.
  std::vector<std::pair<double, std::string>> began_at() const {
    std::vector<std::pair<double, std::string>> texts;
    std::istringstream in(test_files::read_text(record_));
    for (std::string line; std::getline(in, line);) {
      int h = 0, m = 0, used = 0;
      double s = 0;
      if (line.rfind("at ", 0) != 0 || std::sscanf(line.c_str() + 3, "%d:%d:%lf %n", &h, &m, &s, &used) != 3) continue;
      texts.emplace_back(h * 3600.0 + m * 60.0 + s, line.substr(3 + static_cast<size_t>(used)));
    }
    return texts;
  }
  // The texts it spoke to their end so far, in order.
  std::vector<std::string> ended() const { return noted("ended "); }
  // Forgets what it spoke so far.
  void forget() const { fs::remove(record_); }
  // The daemon's own log, for a failure's message.
  std::string log() const { return test_files::read_text(folder_ / "speechd-log" / "speech-dispatcher.log"); }

 private:
  std::vector<std::string> noted(const std::string& how) const {
    std::vector<std::string> texts;
    std::istringstream in(test_files::read_text(record_));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(how, 0) == 0) texts.push_back(line.substr(how.size()));
    return texts;
  }
  bool accepts() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
  }

  fs::path folder_, socket_, record_;
  pid_t pid_ = -1;
};

}  // namespace real_speechd
