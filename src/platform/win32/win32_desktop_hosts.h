// Layer-private: the desktop services behind the notification-area icon and the
// system-wide hot keys, each a back end in a file of its own (Qt's system tray, X11
// key grabs), replaceable by tests.
#pragma once

#include "platform/win32/win32_types.h"

#include <memory>
#include <string>

namespace win32 {

struct TrayIconState {
  HWND window = nullptr;
  UINT id = 0;
  UINT callback = 0;  // 0: the icon reports nothing
  HICON icon = nullptr;
  std::wstring tip;
};

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // The desktop shows icons now.
  virtual bool available() = 0;
  virtual bool add(const TrayIconState& icon) = 0;
  virtual void update(const TrayIconState& icon) = 0;
  virtual void remove(HWND window, UINT id) = 0;
};

// Qt's system tray: a StatusNotifierItem where a host watches for them, else XEmbed.
std::unique_ptr<TrayHost> make_qt_tray_host();
// Replaces the host (tests); icons already shown are forgotten.
void set_tray_host(std::unique_ptr<TrayHost> host);
// The user acted on an icon: its window hears its callback message.
void tray_icon_event(HWND window, UINT id, UINT mouse_message);

class HotkeyGrabber {
 public:
  virtual ~HotkeyGrabber() = default;
  // False when the combination cannot be had: another client holds it, or the key has
  // no code on this keyboard.
  virtual bool grab(UINT modifiers, UINT virtual_key) = 0;
  virtual void release(UINT modifiers, UINT virtual_key) = 0;
};

// Key grabs on the X11 root windows through Qt's own connection; null elsewhere.
std::unique_ptr<HotkeyGrabber> make_x11_hotkey_grabber();
// Replaces the grabber (tests); registrations already made are forgotten.
void set_hotkey_grabber(std::unique_ptr<HotkeyGrabber> grabber);
// A grabbed combination was pressed: the window that registered it hears WM_HOTKEY.
// False when none did.
bool hotkey_pressed(UINT modifiers, UINT virtual_key);

}  // namespace win32
