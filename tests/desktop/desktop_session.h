// A private desktop for one test: an X server (Xvfb, on a display number it picks), a
// window manager (openbox), a D-Bus session and the accessibility bus on it; keys typed
// through XTest; what the accessibility bus says of the program read with libatspi.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace desktop_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A child process in a process group of its own (so that what it starts goes with it),
// killed when the test process dies. Environment: `base` with `changes` (an empty value
// removes the variable). Output to files; `pass_fd` becomes its descriptor 3.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& changes,
            const fs::path& out, const fs::path& err, int pass_fd = -1);
// Ends the group SIGTERM, then SIGKILL after `seconds`; reaps the leader.
void end_group(pid_t pid, int seconds = 5);
bool exited(pid_t pid, int* status = nullptr);

// What one focus event said of the object that took the focus.
struct Focus {
  std::string name, role, description;
  std::string text;  // what its text interface holds, when it has one
  std::set<std::string> states;  // "focused", "selected", "checkable", "checked", "active" ...
  std::string selected_item;     // of a combo box: its selected item's name
  std::vector<std::string> key_bindings;
  std::string parent_role, parent_name;
  int index_in_parent = -1;
  int child_count = -1;
  int first_enabled_sibling = -1;  // the first child of the parent that can be used
  bool has_value = false;          // a value the object shows (a progress bar's)
  double value = 0;
  std::string describe() const;
  bool has(const char* state) const { return states.count(state) != 0; }
};

class Desktop {
 public:
  ~Desktop() { stop(); }
  // Starts everything and connects to the accessibility bus; false, with `why`, when
  // something could not start in time.
  bool start(const fs::path& folder, std::string* why);
  void stop();
  const std::string& display() const { return display_; }
  const std::string& session_bus() const { return bus_; }

  // Keys as "ctrl+shift+t", "F10", "Escape", "alt+f", "shift+Tab"; text typed as is.
  void key(const std::string& combination);
  void type(const std::string& text);
  // Each key of a combination goes down through `press`, which sends it: a reader that
  // takes keys on its own, beside the program, is given the time to see each one, as a
  // person's keys would. Empty: all at once.
  void pace_keys(std::function<void(const std::function<void()>& press)> pacer) { pacer_ = std::move(pacer); }

  // The process whose window has the X server's keyboard focus (where typed keys go), 0
  // for none.
  pid_t keyboard_owner();
  // The title of the window that has it.
  std::string keyboard_window_title();
  // Focus events of process `pid` from now on.
  void watch(pid_t pid);
  // Runs the accessibility bus's events until `done` or `seconds` pass.
  bool wait_for(const std::function<bool()>& done, int seconds);
  // Waits for a focus event after the `from`-th that `matches`; returns its place or -1.
  int wait_focus(size_t from, const std::function<bool(const Focus&)>& matches, int seconds);
  // Takes in every event the program sent so far (one round trip to it).
  void settle();
  const std::vector<Focus>& focus_events() const;
  std::string focus_log(size_t from = 0) const;
  // The objects of the program's active window that say they are focused now.
  std::vector<Focus> focused_now();
  // Every object of the program's active window (the first 64 children of each).
  std::vector<Focus> active_window_objects();

 private:
  pid_t keyboard_window(unsigned long* top);
  std::vector<pid_t> started_;  // in start order
  std::string display_, bus_;
  void* x_ = nullptr;  // Display*
  bool atspi_ = false;
  std::function<void(const std::function<void()>&)> pacer_;
};

}  // namespace desktop_test
