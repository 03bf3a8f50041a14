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
  // Another window of the program on the screen (an icon docked in a tray), 0 for none.
  unsigned long other_window(pid_t pid, unsigned long not_this);
  // An XEmbed tray owns the screen's tray selection.
  bool tray_owned();
  // A popup (an override-redirect window) of the program other than `except` is on
  // the screen.
  bool popup_shown(pid_t pid, unsigned long except = 0);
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
