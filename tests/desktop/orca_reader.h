// The screen reader Orca on a test's desktop, with the real speech daemon beside it:
// its own settings folder (key echo off, debug level INFO, a debug file for the events
// it was sent), and what it spoke read back from the daemon's record, one sentence a
// line with the time of each: the texts themselves, whatever Orca's release writes in
// its debug file around them.
#pragma once

#include "desktop_session.h"

#include "../support/media_files.h"
#include "../support/real_speechd.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace desktop_test {

inline const char kOrca[] = "/usr/bin/orca";

inline bool orca_installed() { return access(kOrca, X_OK) == 0 && real_speechd::installed(); }

struct Utterance {
  double at = 0;  // seconds since midnight, as Orca stamps its lines
  std::string text;
};

// The seconds since midnight a line of Orca's debug file is stamped with; -1 for a line
// with no stamp (a continued one).
inline double stamp_of(const std::string& line) {
  int h = 0, m = 0;
  double s = 0;
  return std::sscanf(line.c_str(), "%d:%d:%lf", &h, &m, &s) == 3 ? h * 3600.0 + m * 60.0 + s : -1;
}

// Seconds since midnight now, on the clock Orca stamps its lines with.
inline double time_of_day() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double fraction =
      std::chrono::duration<double>(now.time_since_epoch()).count() - static_cast<double>(t);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

// Whether two lines say the same words: case, punctuation and spacing aside, and the
// role libatspi 2.46 and Orca 43 call "push button" being the "button" of later ones.
inline std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || u >= 0x80) {
      word += static_cast<char>(std::tolower(u));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<std::string> out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "push" && i + 1 < words.size() && words[i + 1] == "button") continue;
    out.push_back(words[i]);
  }
  return out;
}
inline bool same_words(const std::string& a, const std::string& b) { return words_of(a) == words_of(b); }
// Whether `text` begins with the words of `start`.
inline bool starts_with_words(const std::string& text, const std::string& start) {
  const std::vector<std::string> t = words_of(text), s = words_of(start);
  return t.size() >= s.size() && std::equal(s.begin(), s.end(), t.begin());
}

// Whether `text` says `expected`: the same words, or a list's label followed by its role
// and how many items it holds, as Orca 48 reads a list it enters ("Favorites List with 2
// items" where Orca 43 says "Favorites.").
inline bool says(const std::string& text, const std::string& expected) {
  if (same_words(text, expected)) return true;
  const std::vector<std::string> t = words_of(text), e = words_of(expected);
  if (e.empty() || t.size() != e.size() + 4 || !std::equal(e.begin(), e.end(), t.begin())) return false;
  const std::string& count = t[e.size() + 2];
  return t[e.size()] == "list" && t[e.size() + 1] == "with" &&
         std::all_of(count.begin(), count.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
         (t[e.size() + 3] == "items" || t[e.size() + 3] == "item");
}

// A control read with its value: Orca 43 says them apart ("Action: combo box.", then
// "Playback."), Orca 48 in one line ("Action: combo box Playback.").
inline bool control_line(const std::string& text, const std::string& control, const std::string& value) {
  return same_words(text, control) || same_words(text, control + " " + value);
}

class OrcaReader {
 public:
  ~OrcaReader() { stop(); }

  // Starts the speech daemon and Orca on `desktop`, files in `folder`; true once Orca
  // said it is on.
  bool start(Desktop& desktop, const fs::path& folder, std::string* why) {
    folder_ = folder;
    if (!speech_.start(folder / "speechd", std::chrono::milliseconds(0), why)) return false;
    const fs::path prefs = folder / "orca-prefs", home = folder / "orca-home", run = folder / "orca-run";
    fs::create_directories(prefs);
    fs::create_directories(home);
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    // With everything logged and every key echoed Orca falls behind a program that
    // answers at once. No punctuation spoken as words ("Browse dot dot dot"): the lines
    // are compared by their words.
    std::ofstream(prefs / "user-settings.conf")
        << R"({"general": {"enableKeyEcho": false, "enableEchoByCharacter": false, "enableEchoByWord": false,)"
        << R"( "verbalizePunctuationStyle": 3,)"
        << R"( "enableSpeech": true, "speechServerFactory": "speechdispatcherfactory", "enableTutorialMessages": false,)"
        << R"( "firstStart": false, "startingProfile": ["Default", "default"], "activeProfile": ["Default", "default"],)"
        << R"( "profile": ["Default", "default"]}, "pronunciations": {}, "keybindings": {},)"
        << R"( "profiles": {"default": {"profile": ["Default", "default"]}}})";
    // Its debug file is read as it grows: a line reaches it when it is written.
    std::ofstream(prefs / "orca-customizations.py")
        << "import orca.debug as debug\ndebug.debugLevel = debug.LEVEL_INFO\n"
        << "if debug.debugFile:\n    debug.debugFile.reconfigure(line_buffering=True)\n";
    log_ = folder / "orca.debug";
    const std::map<std::string, std::string> env = {
        {"DISPLAY", desktop.display()},
        {"DBUS_SESSION_BUS_ADDRESS", desktop.session_bus()},
        {"SPEECHD_ADDRESS", speech_.address()},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_DATA_HOME", (home / ".local" / "share").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
        {"XDG_RUNTIME_DIR", run.string()},
        {"LANG", "C.UTF-8"},
        {"LANGUAGE", ""},
        {"LC_ALL", ""},
        {"QT_QPA_PLATFORM", ""},
        {"AT_SPI_BUS_ADDRESS", ""},
    };
    pid_ = spawn({kOrca, "-u", prefs.string(), "--debug-file", log_.string()}, env, folder / "orca.out",
                 folder / "orca.err");
    if (pid_ <= 0) {
      *why = "cannot start orca";
      return false;
    }
    // Orca 48 takes keys from the X server beside the program, no longer through it: of
    // keys sent at once it may take the first only after the program has answered the
    // last, present the new window then, and cut that short as the key's own interruption.
    desktop_ = &desktop;
    desktop.pace_keys([this](const std::function<void()>& press) {
      const size_t before = key_presses_taken();
      press();
      desktop_->wait_for([&] { return key_presses_taken() > before; }, 2);
    });
    const bool on = desktop.wait_for([&] {
      if (another_running()) return true;
      for (const Utterance& u : said())
        if (same_words(u.text, "Screen reader on.")) return true;
      return false;
    }, 60);
    if (!on) {
      *why = "orca did not say it is on:\n" + test_files::read_text(folder / "orca.err");
      return false;
    }
    return !another_running();
  }

  // Orca starts once per user, whatever the display: another one running (a user's
  // own) keeps this one from starting.
  bool another_running() const {
    return test_files::read_text(folder_ / "orca.out").find("Another screen reader process") != std::string::npos;
  }

  void stop() {
    if (desktop_) desktop_->pace_keys(nullptr);
    desktop_ = nullptr;
    if (pid_ > 0) end_group(pid_, 5);
    pid_ = -1;
    speech_.stop();
  }

  // Everything Orca said so far, in order.
  std::vector<Utterance> said() const {
    std::vector<Utterance> out;
    for (auto& [at, text] : speech_.began_at()) out.push_back({at, text});
    return out;
  }
  size_t mark() const { return said().size(); }
  // What Orca said after the `from`-th utterance, one line each, for a failure's message.
  std::string said_since(size_t from) const {
    std::string out;
    const std::vector<Utterance> all = said();
    for (size_t i = from; i < all.size(); ++i) out += "  \"" + all[i].text + "\"\n";
    return out.empty() ? "  (nothing)\n" : out;
  }
  // Waits until an utterance after the `from`-th matches; its place, or -1.
  template <typename Match>
  int wait_for(size_t from, Match matches, Desktop& desktop, int seconds) const {
    int found = -1;
    desktop.wait_for([&] {
      const std::vector<Utterance> all = said();
      for (size_t i = from; i < all.size(); ++i)
        if (matches(all[i].text)) {
          found = static_cast<int>(i);
          return true;
        }
      return false;
    }, seconds);
    return found;
  }
  template <typename Match>
  bool wait_said(size_t from, Match matches, Desktop& desktop, int seconds) const {
    return wait_for(from, matches, desktop, seconds) >= 0;
  }
  // Waits until `control` is read with `value` after the `from`-th utterance, in one
  // line or in two; the place of the control's line, or -1.
  int wait_read_with_value(size_t from, const std::string& control, const std::string& value, Desktop& desktop,
                           int seconds) const {
    int found = -1;
    desktop.wait_for([&] {
      const std::vector<Utterance> all = said();
      for (size_t i = from; i < all.size(); ++i) {
        if (same_words(all[i].text, control + " " + value)) return found = static_cast<int>(i), true;
        if (!same_words(all[i].text, control)) continue;
        for (size_t j = i + 1; j < all.size(); ++j)
          if (same_words(all[j].text, value)) return found = static_cast<int>(i), true;
      }
      return false;
    }, seconds);
    return found;
  }
  // Lets Orca catch up: true once it said nothing new for `quiet_ms`, within `seconds`.
  bool wait_quiet(Desktop& desktop, int quiet_ms, int seconds) const {
    size_t count = mark();
    auto last = std::chrono::steady_clock::now();
    return desktop.wait_for([&] {
      const size_t now = mark();
      if (now != count) {
        count = now;
        last = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(quiet_ms);
    }, seconds);
  }
  std::string errors() const { return test_files::read_text(folder_ / "orca.err"); }
  // The speech daemon Orca speaks through, for a program to speak through too, and the
  // texts it began to speak.
  std::string speech_address() const { return speech_.address(); }
  std::vector<std::string> spoken() const { return speech_.began(); }
  // How many events of `type` ("object:state-changed:sensitive") Orca was sent after
  // `since` (seconds since midnight), of objects whose description begins with `about`
  // ("[frame", "[page tab list |").
  int events_after(double since, const std::string& type, const std::string& about = "") const {
    int count = 0;
    std::istringstream in(test_files::read_text(log_));
    const std::string marker = " - EVENT MANAGER: " + type + " for " + about;
    for (std::string line; std::getline(in, line);) {
      const double at = line.find(marker) == std::string::npos ? -1 : stamp_of(line);
      if (at < 0) continue;
      // Orca 48 names an event again as it weighs it or drops it for a later one.
      if (line.find(" has priority level") != std::string::npos || line.find(" obsoleted by ") != std::string::npos) continue;
      count += at > since;
    }
    return count;
  }

  // Whether Orca, after `since` (seconds since midnight), wrote a line holding `text` to
  // its debug file.
  bool logged_after(double since, const std::string& text) const {
    std::istringstream in(test_files::read_text(log_));
    for (std::string line; std::getline(in, line);) {
      if (stamp_of(line) > since && line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Whether Orca, after `since` (seconds since midnight), presented a line of `text`'s
  // words and cut it short itself before it could be heard, interrupting its speech for
  // the key it was taking in then. Orca 48 takes keys beside the program: a key the
  // program has answered with a new window before Orca takes it in has Orca present the
  // window first, then interrupt that for the key. Orca 43 takes them through the program.
  bool cut_by_its_key(double since, const std::string& text) const {
    return cut_by_its_key(since, [&](const std::string& t) { return same_words(t, text); });
  }
  template <typename Match>
  bool cut_by_its_key(double since, Match matches) const {
    std::istringstream in(test_files::read_text(log_));
    // Orca takes a key press in: it finds the active window changed and presents it,
    // then processes the key, which interrupts what it is saying.
    bool updating = false, presented = false, in_key = false;
    for (std::string line; std::getline(in, line);) {
      if (const double at = stamp_of(line); at >= 0 && at <= since) continue;
      if (line.find("INPUT EVENT MANAGER: Updating window and active window") != std::string::npos) {
        updating = true;
        presented = in_key = false;
      } else if (const size_t at = line.find(" - SPEECH OUTPUT: '"); at != std::string::npos) {
        // The text may hold quotes of its own ("d'ouvrir"): it ends where the voice begins.
        const size_t start = at + 19, voice = line.rfind("' {");
        const size_t end = voice != std::string::npos ? voice : line.rfind('\'');
        if (updating && end != std::string::npos && end >= start && matches(line.substr(start, end - start)))
          presented = true;
      } else if (updating && line.find("vvvvv PROCESS ATSPI_KEY_PRESSED_EVENT") != std::string::npos) {
        in_key = true;
      } else if (in_key && presented && line.find("DEFAULT: Interrupting presentation") != std::string::npos) {
        return true;
      } else if (line.find("^^^^^ PROCESS ATSPI_KEY_PRESSED_EVENT") != std::string::npos) {
        updating = presented = in_key = false;
      }
    }
    return false;
  }
  // Waits until Orca says `text` after the `from`-th utterance, or presents it and cuts it
  // short for its key (above); the place of the line said, -1 for one cut, -2 for neither.
  int wait_said_or_cut(size_t from, double since, const std::string& text, Desktop& desktop, int seconds) {
    return wait_said_or_cut(from, since, [&](const std::string& t) { return same_words(t, text); }, desktop, seconds);
  }
  template <typename Match>
  int wait_said_or_cut(size_t from, double since, Match matches, Desktop& desktop, int seconds) {
    int found = -2;
    desktop.wait_for([&] {
      const std::vector<Utterance> all = said();
      for (size_t i = from; i < all.size(); ++i)
        if (matches(all[i].text)) return found = static_cast<int>(i), true;
      if (cut_by_its_key(since, matches)) return found = -1, true;
      return false;
    }, seconds);
    return found;
  }

  // How many key presses Orca has taken in so far, by its debug file (both releases
  // write a line per press).
  size_t key_presses_taken() {
    std::ifstream in(log_, std::ios::binary);
    if (!in) return presses_;
    in.seekg(log_read_);
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = chunk.rfind('\n');
    if (end == std::string::npos) return presses_;
    static const std::string marker = "PROCESS ATSPI_KEY_PRESSED_EVENT";
    for (size_t at = chunk.find(marker); at != std::string::npos && at < end; at = chunk.find(marker, at + 1)) ++presses_;
    log_read_ += static_cast<std::streamoff>(end + 1);
    return presses_;
  }

  // How many times after `since` Orca was told the focus went to an object of `role`
  // (named `name`, when given): Orca 43 is sent "focus:" events ("[page tab | Recording]"),
  // Orca 48 none, only the focused state set ("[page tab: 'Recording'] ... (1, 0, ").
  int focus_gains_after(double since, const std::string& role = "", const std::string& name = "") const {
    const std::string log = test_files::read_text(log_);
    if (log.find(" - EVENT MANAGER: focus: for ") != std::string::npos)
      return events_after(since, "focus:", role.empty() ? "" : "[" + role + (name.empty() ? "" : " | " + name + "]"));
    int count = 0;
    std::istringstream in(log);
    const std::string marker = " - EVENT MANAGER: object:state-changed:focused for " +
                               (role.empty() ? "" : "[" + role + (name.empty() ? "" : ": '" + name + "']"));
    for (std::string line; std::getline(in, line);) {
      const double at = line.find(marker) == std::string::npos ? -1 : stamp_of(line);
      if (at < 0) continue;
      if (line.find(" has priority level") != std::string::npos || line.find(" obsoleted by ") != std::string::npos) continue;
      const size_t detail = line.rfind(") (");
      count += at > since && detail != std::string::npos && line.compare(detail + 3, 3, "1, ") == 0;
    }
    return count;
  }

 private:
  real_speechd::Daemon speech_;
  fs::path folder_, log_;
  pid_t pid_ = -1;
  Desktop* desktop_ = nullptr;
  std::streamoff log_read_ = 0;
  size_t presses_ = 0;
};

}  // namespace desktop_test
