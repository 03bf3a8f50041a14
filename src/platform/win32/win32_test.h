// What tests use to drive the real layer as a user would. Keys and text go through
// real Qt input events, so they reach the program through its own message loop.
#pragma once

#include "platform/win32/win32_window.h"

#include <functional>
#include <string>
#include <vector>

namespace win32_test {

// Starts the layer for a test program (Qt application, C numeric locale).
void init(int& argc, char** argv);

// Runs the program's kind of message loop (accelerators through `accel_window` and
// `accel` when given, then TranslateMessage and DispatchMessageW) until the queue and
// Qt's events are drained, or for at least `ms` milliseconds.
void pump(int ms = 0, HWND accel_window = nullptr, void* accel = nullptr);
// Pumps until `done` is true or `timeout_ms` passed; returns done().
bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000);
// How many modal loops (dialogs, boxes, file dialogs, popup menus) are running now.
int modal_loops_open();

// Key presses on the widget that has the keyboard focus (or on `target`): a key-down
// and key-up pair of the virtual key with exactly these modifiers.
enum Modifiers { NONE = 0, CTRL = 1, SHIFT = 2, ALT = 4 };
void press_key(int virtual_key, int modifiers = NONE, HWND target = nullptr);
// The same pair left in Qt's event queue, as keys from a display wait there: the program
// sees them when its loop next lets Qt deliver its events.
void post_key(int virtual_key, int modifiers = NONE, HWND target = nullptr);
void type_text(const std::wstring& text, HWND target = nullptr);

// A click in the middle of a window, as real Qt mouse input (twice quickly for a
// double-click), of the left or the right button.
enum MouseButton { LEFT_BUTTON, RIGHT_BUTTON };
void click(HWND target, MouseButton button = LEFT_BUTTON, bool double_click = false);

// Runs `action` inside the next modal dialog once it has been initialised, from
// within its own message loop; `dialog` is the dialog window.
void on_next_dialog(std::function<void(HWND dialog)> action);

// Message boxes: the next one returns `result` without waiting for a user. Every box
// shown is recorded.
struct MessageBoxRecord {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT type;
  int result;
};
void answer_next_message_box(int result);
const std::vector<MessageBoxRecord>& message_boxes();
void clear_message_boxes();

// File and folder dialogs: the next one returns these paths (empty: cancelled).
void answer_next_file_dialog(const std::vector<std::wstring>& paths);
void answer_next_folder_dialog(const std::wstring& path);

// Picks a menu command as a user would: opens the menu bar's popups on the way (so
// WM_INITMENUPOPUP is sent) and, when the item is enabled, posts its WM_COMMAND.
// Returns false when no enabled item has that id.
bool choose_menu_command(HWND window, int command_id);
// Texts of a menu's items, as shown (mnemonic '&' and "\t" shortcut included).
std::vector<std::wstring> menu_item_texts(void* menu);

// What a control shows: its text; the items of a list box, combo box or tab control;
// a status bar part.
std::wstring control_text(HWND control);
std::vector<std::wstring> list_items(HWND control);
std::wstring status_bar_text(HWND status_bar, int part = 0);
std::wstring window_title(HWND window);

// What the accessibility layer says of a control: its name and role.
std::wstring accessible_name(HWND control);
std::wstring accessible_description(HWND control);
// The name of the label a screen reader reads with a control (its "labelled by"
// relation).
std::wstring accessible_label(HWND control);

// What a screen reader is given of a text control through the accessibility layer: its
// text split at the text interface's line boundaries, the line holding the caret, the
// selected text, whether it is read-only, and the name of the window it sits in.
struct AccessibleText {
  std::vector<std::wstring> lines;
  std::wstring caret_line;
  std::wstring selection;
  bool read_only = false;
  std::wstring window_name;
};
AccessibleText accessible_text(HWND control);

// Accessibility events, recorded from the call with true: how many were about the window
// or anything inside it since the last call (the record is emptied).
void record_accessibility_events(bool on);
int take_accessibility_events_about(HWND window);
// The names a screen reader reads of a control and of everything inside its accessible
// object, depth first.
std::vector<std::wstring> accessible_names_within(HWND control);

}  // namespace win32_test

// ---- Popup menus and file dialogs ----
namespace win32_test {

// The next TrackPopupMenu picks this command once shown (0 dismisses it).
void answer_next_popup_menu(int command_id);
// The items of the last popup menu shown, as in menu_item_texts.
std::vector<std::wstring> last_popup_menu_texts();

// Every file or folder dialog: what it was asked and what it returned. `problem` says
// why a queued answer was refused (a must-exist path missing ...); the dialog then
// returned as if cancelled.
struct FileDialogRecord {
  HWND owner;
  bool save;
  bool folder;
  std::wstring title;
  DWORD flags;
  std::vector<std::wstring> paths;  // returned; empty when cancelled
  std::wstring problem;
};
const std::vector<FileDialogRecord>& file_dialogs();
void clear_file_dialogs();

// Offscreen, boxes, file dialogs and popup menus with no queued answer return at once
// (as cancelled, or with the default button). With this on they show and wait, for
// tests that drive them with keys from a timer.
void show_dialogs_offscreen(bool show);

}  // namespace win32_test

// ---- The notification area and system-wide hot keys ----
namespace win32_test {

// A notification area of the test's own in place of the desktop's (`present` false: a
// desktop without one, where adding an icon fails). Icons shown before are forgotten.
void use_test_tray(bool present);
struct TrayIconRecord {
  HWND window;
  UINT id;
  std::wstring tip;
};
// The icons the test tray shows now.
std::vector<TrayIconRecord> tray_icons();
// The user activates an icon of the test tray (as a double click), or asks for its menu.
void activate_tray_icon(HWND window, UINT id);
void open_tray_icon_menu(HWND window, UINT id);

// Hot keys taken from a desktop of the test's own: every grab succeeds but those of
// combinations `hold_hotkey_elsewhere` gave another program. Registrations before are
// forgotten.
void use_test_hotkeys();
void hold_hotkey_elsewhere(UINT modifiers, UINT virtual_key);
// The combinations grabbed now, in grab order (modifiers, virtual key).
std::vector<std::pair<UINT, UINT>> grabbed_hotkeys();
// The user presses a combination while another program has the keyboard: true when a
// registered hot key took it (its WM_HOTKEY is posted).
bool press_global_hotkey(UINT modifiers, UINT virtual_key);

}  // namespace win32_test
