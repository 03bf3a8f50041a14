// What a test desktop's X server says of a program's windows, read over a connection of
// the test's own (so the test is a second X client), and keys that client holds.
#pragma once

#include <sys/types.h>

#include <string>

namespace desktop_test {

class XClient {
 public:
  ~XClient();
  bool open(const std::string& display);
  void close();
  // The program's main window (not a popup, titled `title_part`), 0 while none.
  unsigned long main_window(pid_t pid, const std::string& title_part);
  // Mapped and viewable on the screen.
  bool viewable(unsigned long window);
  // WM_STATE: 1 normal, 3 iconic, 0 or -1 (none) withdrawn.
  long wm_state(unsigned long window);
  // A popup (an override-redirect window) of the program is on the screen.
  bool popup_shown(pid_t pid);
  // A plain window of this client, titled `title`, given the keyboard once mapped.
  unsigned long show_focus_window(const std::string& title);
  void focus(unsigned long window);
  // This client grabs the combination ("ctrl+alt" of the Control and Mod1 masks) of the
  // key named `key`, with NumLock and CapsLock variants, on the root window.
  bool hold_key(const std::string& key, bool ctrl, bool alt);

 private:
  void* display_ = nullptr;
};

}  // namespace desktop_test
