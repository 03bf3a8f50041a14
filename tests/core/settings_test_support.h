// Shared by the settings tests: a private HOME and XDG tree per test, the executable
// placed in it, files read and written as text, and a private D-Bus session with or
// without a secret service.
#pragma once

#include "core/settings.h"
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace settings_test {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline void write_program(const std::string& path) {
  write_file(path, "#!/bin/sh\nexit 0\n");
  chmod(path.c_str(), 0755);
}

// The value of `key` in `section` as the file's text holds it; "<missing>" when absent.
inline std::string saved_value(const std::string& file, const std::string& section, const std::string& key) {
  std::istringstream lines(read_file(file));
  std::string line, current;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
    } else if (current == section && line.rfind(key + "=", 0) == 0) {
      // Blanks after '=' are the file's layout, not the value.
      const size_t start = line.find_first_not_of(' ', key.size() + 1);
      return start == std::string::npos ? std::string() : line.substr(start);
    }
  }
  return "<missing>";
}

// A child process that is ended when this object goes.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  // `in_fd` / `out_fd` (or -1) become the child's standard input / output.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in_fd = -1,
             int out_fd = -1) {
    std::vector<char*> args, vars;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, in_fd >= 0 ? in_fd : null_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd >= 0 ? out_fd : null_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, null_fd, 2);
    const int result = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    close(null_fd);
    if (result != 0) pid_ = -1;
    return pid_ > 0;
  }

  // Waits for the exit; false when it did not come within `ms`.
  bool wait(int ms, int* status = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (pid_ > 0) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        if (status) *status = st;
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!wait(3000)) {
      kill(pid_, SIGKILL);
      wait(3000);
    }
  }

  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Runs a program to its end, at most `ms`; true when it exited with 0.
inline bool run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int ms) {
  Child child;
  int status = 0;
  if (!child.start(argv, env)) return false;
  if (!child.wait(ms, &status)) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string find_program(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

// What a private session offers: nothing, an unlocked secret service, or a secret
// service that is announced but never answers (a keyring that hangs).
enum class SessionKind { BusOnly, SecretService, SilentSecretService };

// A D-Bus session bus of our own (no service activation, so nothing starts by itself,
// except the silent service, which is started and never answers), optionally with
// gnome-keyring's secret service on it, unlocked. One per process: the library keeps
// its first connection.
class PrivateSession {
 public:
  // Empty on success, else why it could not start.
  std::string start(const std::string& folder, bool with_secret_service) {
    return start(folder, with_secret_service ? SessionKind::SecretService : SessionKind::BusOnly);
  }
  std::string start(const std::string& folder, SessionKind kind) {
    const std::string bus_program = find_program("dbus-daemon");
    if (bus_program.empty()) return "dbus-daemon is not installed";
    const std::string socket = folder + "/bus";
    write_file(folder + "/bus.conf",
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path=" + socket + "</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy>" +
                   (kind == SessionKind::SilentSecretService ? "<servicedir>" + folder + "/services</servicedir>"
                                                             : std::string()) +
                   "</busconfig>\n");
    if (kind == SessionKind::SilentSecretService) {
      // Activation starts a program that never takes the name: every call to it waits.
      write_file(folder + "/services/org.freedesktop.secrets.service",
                 "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 20\n");
    }
    int address_pipe[2];
    if (pipe2(address_pipe, O_CLOEXEC) != 0) return "no pipe";
    const bool started = bus_.start({bus_program, "--config-file=" + folder + "/bus.conf", "--nofork",
                                     "--print-address=1"},
                                    base_environment(folder), -1, address_pipe[1]);
    close(address_pipe[1]);
    std::string address;
    if (started) address = read_line(address_pipe[0], 10000);
    close(address_pipe[0]);
    if (address.empty()) return "the private D-Bus session did not start";
    address_ = address;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    if (kind != SessionKind::SecretService) return std::string();

    const std::string keyring = find_program("gnome-keyring-daemon");
    if (keyring.empty()) return "gnome-keyring-daemon is not installed";
    std::vector<std::string> env = base_environment(folder);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    int password[2];
    if (pipe2(password, O_CLOEXEC) != 0) return "no pipe";
    const bool keyring_started = keyring_.start(
        {keyring, "--foreground", "--unlock", "--components=secrets", "--control-directory=" + folder + "/keyring"},
        env, password[0], -1);
    close(password[0]);
    if (keyring_started) (void)!::write(password[1], "test", 4);
    close(password[1]);
    if (!keyring_started) return "gnome-keyring-daemon did not start";
    const std::string send = find_program("dbus-send");
    if (send.empty()) return "dbus-send is not installed";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      // Asks the collection for its label: it answers once the service is up and unlocked.
      if (run({send, "--session", "--print-reply", "--reply-timeout=1000", "--dest=org.freedesktop.secrets",
               "/org/freedesktop/secrets/aliases/default", "org.freedesktop.DBus.Properties.Get",
               "string:org.freedesktop.Secret.Collection", "string:Locked"},
              env, 3000))
        return std::string();
      if (!keyring_.running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "the secret service did not come up on the private bus";
  }

  const std::string& address() const { return address_; }

  void stop() {
    keyring_.stop();
    bus_.stop();
  }

 private:
  static std::vector<std::string> base_environment(const std::string& folder) {
    return {"HOME=" + folder, "XDG_DATA_HOME=" + folder + "/data", "XDG_CONFIG_HOME=" + folder + "/config",
            "XDG_RUNTIME_DIR=" + folder, "PATH=/usr/bin:/bin", "LANG=C"};
  }

  static std::string read_line(int fd, int ms) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (text.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::string();
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, int(left)) <= 0) return std::string();
      char buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n <= 0) return std::string();
      text.append(buffer, size_t(n));
    }
    return text.substr(0, text.find('\n'));
  }

  Child bus_;
  Child keyring_;
  std::string address_;
};

// A fresh HOME, XDG tree and executable folder for each test. The session bus points
// at a socket that does not exist, so nothing reaches a real desktop session.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    config_ = root_ + "/config";
    data_ = root_ + "/data";
    bin_ = root_ + "/bin/";
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(root_ + "/path");
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    setenv("PATH", (root_ + "/path").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root_ + "/no-bus").c_str(), 1);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
    setenv("LANG", "C", 1);
    set_module_path_for_tests(win32::utf8_to_wstring(bin_ + "sorvelin"));
  }

  void TearDown() override {
    set_module_path_for_tests(L"");
    std::error_code error;
    std::filesystem::permissions(bin_, std::filesystem::perms::owner_all, error);
    std::filesystem::remove_all(root_, error);
  }

  std::string portable_ini() const { return bin_ + "Sorvelin.ini"; }
  std::string installed_ini() const { return config_ + "/Sorvelin/Sorvelin.ini"; }

  std::string root_, config_, data_, bin_;
};

}  // namespace settings_test
