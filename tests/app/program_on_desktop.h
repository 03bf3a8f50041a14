// The real program on a desktop of its own (an X server, openbox, a session bus), with
// a speech server of the test's own, and the ways a user or the system ends it: each
// request timed from the moment it went out to the program's end, which is waited for a
// few seconds only, so that a program that hangs fails the test instead of holding it.
#pragma once

#include "../desktop/desktop_program.h"
#include "../desktop/status_watcher.h"
#include "../desktop/x_windows.h"
#include "../support/child_process.h"
#include "../support/fake_ssip_server.h"
#include "../support/media_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace closing_test {

using namespace desktop_test;
using test_files::read_text;

// How the program is asked to end.
enum class Way { Term, Int, Hup, AltF4, MenuExit, TrayExit };

inline const char* way_name(Way way) {
  switch (way) {
    case Way::Term: return "Sigterm";
    case Way::Int: return "Sigint";
    case Way::Hup: return "Sighup";
    case Way::AltF4: return "AltF4";
    case Way::MenuExit: return "MenuExit";
    case Way::TrayExit: return "TrayExit";
  }
  return "";
}

// The longest a way out may take, from the request to the process's end.
constexpr double kCloseLimit = 2.0;
// How long the test waits for the end before it kills the program and fails.
constexpr int kGiveUpSeconds = 6;

// The value of `key` in the settings text; empty when it has none.
inline std::string ini_value(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size() + 2;
  return text.substr(begin, text.find_first_of("\r\n", begin) - begin);
}

class ProgramOnDesktop : public testing::Test {
 protected:
  void SetUp() override {
    root = program_folder("/tmp/sorvelin-close-XXXXXX");
    std::ofstream(root / "tone.wav", std::ios::binary) << test_files::tone_wav(60, 22050, 1);
    std::string why;
    ASSERT_TRUE(desktop.start(root, &why)) << why << read_text(root / "xvfb.err") << read_text(root / "openbox.err");
    ASSERT_TRUE(x.open(desktop.display()));
  }
  void TearDown() override {
    if (program > 0 && !exited(program)) end_group(program, 2);
    program = 0;
    watcher.stop();
    x.close();
    desktop.stop();
    if (speech) speech->stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A speech server of the given form on a socket in the test's folder.
  void start_speech_server(fake_ssip::Form form, const std::string& cut_command = "") {
    speech = std::make_unique<fake_ssip::Server>(form);
    speech->set_cut_command(cut_command);
    ASSERT_TRUE(speech->start(root / "ssip.sock"));
  }
  // The notification-area host the tray's icon registers with; before the program.
  void start_tray_host() {
    std::string why;
    ASSERT_TRUE(watcher.start(desktop.session_bus(), &why)) << why;
  }

  // The program with `ini` as its settings (the offline services added) and `args`
  // (names in the test's folder), speaking to the test's server when one was started;
  // returns once its main window is on the screen with the keyboard.
  void start_program(const std::string& ini, const std::vector<std::string>& args) {
    std::ofstream(settings_path(), std::ios::binary) << ini << offline_services();
    std::map<std::string, std::string> env = program_environment(desktop, root, "en", false);
    // Without a server of the test's own, one that is not there: never the desktop's.
    if (speech_address.empty())
      speech_address = speech ? speech->address() : "unix_socket:" + (root / "no-speech.sock").string();
    env["SPEECHD_ADDRESS"] = speech_address;
    if (desktop_speech) env["SPEECHD_ADDRESS"] = "";
    program = start_program_in(root, args, env);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(desktop.wait_for([&] {
      window = x.main_window(program, "Sorvelin");
      return (window && x.viewable(window) && desktop.keyboard_owner() == program) || exited(program);
    }, 30) && !exited(program))
        << "the program did not come up with the keyboard\n" << program_errors();
  }

  fs::path settings_path() const { return root / "exe" / "Sorvelin.ini"; }
  std::string settings() const { return read_text(settings_path()); }
  std::string spoken() const { return desktop_test::speech(root); }
  std::string program_errors() const { return read_text(root / "program.out") + read_text(root / "program.err"); }
  // The speech log has `line` (a whole line) within `seconds`.
  bool said(const std::string& line, int seconds = 30) {
    return child_process::wait_until([&] { return spoken().find(line + "\n") != std::string::npos; }, std::chrono::seconds(seconds));
  }

  // The player's PlaybackStatus read over the bus, the answer given a second at most;
  // empty without an answer.
  static std::string playback_status() {
    const std::string reply = child_process::output_of(
        {"dbus-send", "--session", "--print-reply", "--reply-timeout=1000", "--dest=org.mpris.MediaPlayer2.sorvelin",
         "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
         "string:PlaybackStatus"});
    const size_t at = reply.find("string \"");
    if (at == std::string::npos) return "";
    return reply.substr(at + 8, reply.find('"', at + 8) - at - 8);
  }

  // Asks the program to end in `way`; the time the request went out (for a menu, the
  // key that chose Exit), or nothing when the request could not be made. TrayExit needs
  // the tray host started before the program.
  std::optional<Clock::time_point> request_close(Way way) {
    switch (way) {
      case Way::Term: return signal_now(SIGTERM);
      case Way::Int: return signal_now(SIGINT);
      case Way::Hup: return signal_now(SIGHUP);
      case Way::AltF4: {
        desktop.key("alt+F4");
        return Clock::now();
      }
      case Way::MenuExit:
        desktop.key("alt+f");
        return choose_exit_in_popup(0);
      case Way::TrayExit: {
        desktop.key("ctrl+h");
        if (!desktop.wait_for([&] { return !x.viewable(window) || exited(program); }, 5) || exited(program)) {
          ADD_FAILURE() << "Ctrl+H did not hide the window";
          return std::nullopt;
        }
        std::string item;
        desktop.wait_for([&] {
          const auto items = watcher.items();
          if (!items.empty()) item = items.front();
          return !item.empty();
        }, 5);
        if (item.empty() || !watcher.call_item(item, "ContextMenu", 20, 20)) {
          ADD_FAILURE() << "no tray icon to open the menu of";
          return std::nullopt;
        }
        return choose_exit_in_popup(window);
      }
    }
    return std::nullopt;
  }

  // Waits for the end a few seconds past the request, then kills the program. The
  // seconds from `requested` to the end, or nothing when it had to be killed; the exit
  // status in `status`.
  std::optional<double> wait_end(Clock::time_point requested, int* status) {
    const auto give_up = requested + std::chrono::seconds(kGiveUpSeconds);
    while (!exited(program, status)) {
      if (Clock::now() > give_up) {
        end_group(program, 1);
        program = 0;
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - requested).count();
    program = 0;
    return seconds;
  }

  // Ends the program in `way`: it must be gone within the limit with exit code 0. The
  // time is printed as "close time <name>: X.XX s"; false when it did not end well.
  bool close_and_time(Way way, const std::string& name) {
    int status = -1;
    if (exited(program, &status)) {
      program = 0;
      ADD_FAILURE() << "it ended by itself before it was asked to, "
                    << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status)) : "killed") << "\n"
                    << program_errors();
      return false;
    }
    const std::optional<Clock::time_point> requested = request_close(way);
    if (!requested) return false;
    const std::optional<double> seconds = wait_end(*requested, &status);
    if (!seconds) {
      std::printf("close time %s: not ended after %d s, killed\n", name.c_str(), kGiveUpSeconds);
      ADD_FAILURE() << "still running " << kGiveUpSeconds << " s after the request\n" << program_errors();
      return false;
    }
    std::printf("close time %s: %.2f s\n", name.c_str(), *seconds);
    std::fflush(stdout);
    EXPECT_LE(*seconds, kCloseLimit) << "the end came too late";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? std::string("killed by ") + strsignal(WTERMSIG(status))
                                : "exit code " + std::to_string(WEXITSTATUS(status)))
        << "\n" << program_errors();
    return *seconds <= kCloseLimit && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  fs::path root;
  Desktop desktop;
  XClient x;
  StatusWatcher watcher;
  std::unique_ptr<fake_ssip::Server> speech;
  std::string speech_address;  // the program's SPEECHD_ADDRESS; set before the start to choose it
  bool desktop_speech = false;  // none: the program finds (or starts) the desktop's own server
  pid_t program = 0;
  unsigned long window = 0;

 private:
  std::optional<Clock::time_point> signal_now(int signal_number) {
    const Clock::time_point now = Clock::now();
    if (kill(program, signal_number) != 0) return std::nullopt;
    return now;
  }
  // A menu of the program opened (a popup other than `except`): its Exit by its key.
  // The menu may show a moment before it has the keyboard: the key again while it shows.
  std::optional<Clock::time_point> choose_exit_in_popup(unsigned long except) {
    std::optional<Clock::time_point> chosen;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!desktop.wait_for([&] { return x.popup_shown(program, except) || exited(program); }, 5)) break;
      if (exited(program)) return chosen;
      if (!chosen) chosen = Clock::now();
      desktop.key("x");  // E&xit
      if (desktop.wait_for([&] { return !x.popup_shown(program, except) || exited(program); }, 1)) return chosen;
    }
    if (!chosen) ADD_FAILURE() << "no menu opened";
    return chosen;
  }
};

}  // namespace closing_test
