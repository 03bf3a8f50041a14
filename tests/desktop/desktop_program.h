// The real program on a test's desktop: a folder of the test's own with a copy of the
// program beside which its settings go, the services it is told of all at a closed local
// port, the environment it runs under, the wait until its main area has the keyboard,
// what it said, and its end.
#pragma once

#include "desktop_session.h"

#include "../support/media_files.h"
#include "../support/program_copy.h"

#include <signal.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

namespace desktop_test {

inline bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A new folder named after `pattern` (ending in XXXXXX) with the program in exe/.
inline fs::path program_folder(std::string pattern) {
  const fs::path root = mkdtemp(pattern.data());
  fs::create_directories(root / "exe");
  program_copy::copy_program(root / "exe" / "sorvelin");
  return root;
}

// The [Services] section that keeps everything on the machine.
inline std::string offline_services() {
  std::string section = "[Services]\r\n";
  for (const char* service : {"RadioBrowser", "TuneIn", "iHeart", "iTunes", "YouTubeApi", "YouTubeWeb", "GitHubApi",
                              "GitHubWeb"})
    section += std::string(service) + "=http://127.0.0.1:9\r\n";
  return section;
}

// The program's environment on `desktop`, its files under `root`, its texts in `language`
// ("en", "fr") under the locale `lang`; `accessible` keeps Qt's accessibility bridge on.
inline std::map<std::string, std::string> program_environment(const Desktop& desktop, const fs::path& root,
                                                              const std::string& language, bool accessible,
                                                              const std::string& lang = "C.UTF-8") {
  std::map<std::string, std::string> env = {
      {"DISPLAY", desktop.display()},
      {"DBUS_SESSION_BUS_ADDRESS", desktop.session_bus()},
      {"QT_QPA_PLATFORM", "xcb"},
      {"SORVELIN_SPEECH_LOG", (root / "speech.log").string()},
      {"SDL_AUDIODRIVER", "dummy"},
      {"HOME", (root / "home").string()},
      {"XDG_CONFIG_HOME", (root / "config").string()},
      {"XDG_DATA_HOME", (root / "data").string()},
      {"XDG_RUNTIME_DIR", (root / "desktop-run").string()},
      {"LANGUAGE", language},
      {"LC_ALL", ""},
      {"LANG", lang},
  };
  if (accessible) env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
  fs::create_directories(root / "home");
  return env;
}

// The program in `root`'s exe/ with `files` to play.
inline pid_t start_program_in(const fs::path& root, const std::vector<std::string>& files,
                              const std::map<std::string, std::string>& env) {
  std::vector<std::string> args = {(root / "exe" / "sorvelin").string()};
  for (const std::string& file : files) args.push_back((root / file).string());
  return spawn(args, env, root / "program.out", root / "program.err");
}

// The main window with the keyboard in its client area, what a player key acts from: the
// frame, named by the title, tells that focus, so that a reader names the window once.
inline bool main_area(const Focus& f) { return starts_with(f.name, "Sorvelin") && f.role == "frame" && f.has("focused"); }

// Waits until `program` has the keyboard with its main area the one focused object;
// empty then, else what was seen instead.
inline std::string wait_main_area_up(Desktop& desktop, pid_t program, const fs::path& root) {
  desktop.watch(program);
  std::vector<Focus> focused;
  const bool up = desktop.wait_for([&] {
    if (desktop.keyboard_owner() != program) return false;
    focused = desktop.focused_now();
    return focused.size() == 1 && main_area(focused[0]);
  }, 30);
  if (up) return "";
  std::string seen;
  for (const Focus& f : focused) seen += "  " + f.describe() + "\n";
  return "the main area has not the keyboard (X focus: process " + std::to_string(desktop.keyboard_owner()) +
         ", program " + std::to_string(program) + "); focused:\n" + seen + desktop.focus_log() +
         (exited(program) ? "the program has ended\n" : "") + test_files::read_text(root / "program.out") +
         test_files::read_text(root / "program.err");
}

// Asks a program that still runs to end, and waits for it.
inline void end_program(pid_t program) {
  if (program > 0 && !exited(program)) {
    kill(program, SIGTERM);
    end_group(program, 20);
  }
}

inline std::string speech(const fs::path& root) { return test_files::read_text(root / "speech.log"); }
// The program said `text` as a line of its own, within 20 seconds.
inline bool said(Desktop& desktop, const fs::path& root, const std::string& text) {
  return desktop.wait_for([&] { return speech(root).find("\t" + text + "\n") != std::string::npos; }, 20);
}

}  // namespace desktop_test
