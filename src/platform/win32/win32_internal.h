// The layer's own view of windows: what the window, control, menu and dialog files
// share. Never included outside src/platform/win32 and its tests.
#pragma once

#include "platform/win32/win32_dialog.h"
#include "platform/win32/win32_ipc_wire.h"

#include <QAccessible>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QLineEdit;
class QMainWindow;
class QEvent;

namespace win32 {

// The running program's file, as the kernel has it (bytes).
std::string running_executable_path();

struct Window;

// Makes the Qt widget of a control. `parent` is the client widget of the parent window.
using WidgetFactory = std::function<QWidget*(Window* window, QWidget* parent)>;

struct WindowClass {
  std::wstring name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::wstring menu_name;      // a menu resource by name ...
  int menu_resource_id = 0;    // ... or by number
  int window_extra = 0;
  WidgetFactory factory;       // built-in controls only
  bool builtin = false;
};

// State a control keeps beside its widget; each control file derives its own.
struct ControlData {
  virtual ~ControlData() = default;
};

struct Window {
  HWND handle = nullptr;
  const WindowClass* window_class = nullptr;
  WNDPROC proc = nullptr;   // current procedure (subclassing replaces it)
  DLGPROC dialog_proc = nullptr;
  bool is_dialog = false;
  bool dialog_ended = false;
  INT_PTR dialog_result = 0;
  LONG_PTR dialog_msg_result = 0;  // DWLP_MSGRESULT
  LONG_PTR dialog_user = 0;        // DWLP_USER
  int default_id = IDOK;           // DM_SETDEFID
  HWND parent = nullptr;           // child windows
  HWND owner = nullptr;            // top-level windows
  QPointer<QWidget> focus_kept;    // top-level windows: what had the keyboard when disabled
  int id = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
  std::wstring text;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR user_data = 0;
  std::vector<LONG_PTR> extra;     // cbWndExtra, in LONG_PTR slots
  std::vector<HWND> children;      // creation order, which is the dialog's tab order
  QPointer<QWidget> widget;        // the frame for top-level windows, the control otherwise
  QPointer<QWidget> client;        // where child windows are placed
  QMainWindow* frame = nullptr;    // top-level windows only
  // Top-level windows: the frame the window manager gave the window while it had a
  // caption, for placing it once the caption is back and before the manager says so.
  QMargins caption_frame;
  std::unique_ptr<ControlData> control;
  bool created = false;            // WM_CREATE succeeded
  bool destroying = false;
  int base_unit_x = 6, base_unit_y = 13;  // dialogs: pixels per 4 x-units and 8 y-units
};

// Handles stay unique for the life of the process, so a message posted to a window
// that died never reaches a newer one.
Window* window_from_handle(HWND hwnd);
// The window a Qt widget belongs to (the widget itself or its nearest ancestor that
// is one of ours); null for widgets of no window.
Window* window_from_widget(const QObject* object);

// The window's text changed: a client area of ours takes it as its accessible name.
void window_text_changed(Window* window);
// A top-level window's frame and the client area inside it, each found from the other;
// null for anything else.
QWidget* frame_of_client_area(const QObject* object);
QWidget* client_area_of_frame(const QObject* object);
// What the accessibility layer is told passes here first (see win32_accessibility_filter.cpp).
void install_accessibility_filter();
// What that filter makes of an event: nothing at all, or an event of another object.
bool accessibility_event_dropped(QAccessibleEvent* event);
QObject* accessibility_event_target(QAccessibleEvent* event);
void install_frame_accessible();
// A dialog of ours as a reader walks it (win32_dialog_accessible.cpp); null for anything else.
QAccessibleInterface* dialog_accessible(QObject* object);

void register_builtin_class(const wchar_t* name, WNDPROC proc, WidgetFactory factory);
const WindowClass* find_window_class(const std::wstring& name);

// Default handling of the input message being dispatched now: hands the stored Qt
// event to the widget that was meant to get it. Returns true when there was one.
bool deliver_current_input(HWND hwnd, UINT msg);

// Control notifications to the parent: WM_COMMAND (id, code) and WM_NOTIFY.
void notify_parent_command(HWND control, WORD code);
LRESULT notify_parent(HWND control, UINT code, NMHDR* header = nullptr);

// True while the layer itself changes a control (LB_SETCURSEL, SetWindowText ...):
// controls send no notifications for such changes, as on Windows.
bool programmatic_change();
struct ProgrammaticChange {
  ProgrammaticChange();
  ~ProgrammaticChange();
};

// The UI thread and work to run there: tasks run inside GetMessageW/PeekMessageW before
// posted messages, as sent messages from other threads do on Windows.
bool on_ui_thread();
void post_ui_task(std::function<void()> task);
// Runs `task` on the UI thread and waits for it; runs it at once on the UI thread.
void run_on_ui_thread(const std::function<void()>& task);
// Wakes a UI thread waiting in GetMessageW.
void wake_ui_thread();
// A window timer's period in milliseconds, 0 when it is not set; making it due now, so
// that the next message loop delivers it (false when it is not set); whether it is due.
UINT timer_period(HWND hwnd, UINT_PTR id);
bool make_timer_due(HWND hwnd, UINT_PTR id);
bool timer_due(HWND hwnd, UINT_PTR id);

// Runs a nested message loop until `done` returns true or WM_QUIT arrives (which is
// posted again for the outer loop). Messages for `dialog` go through IsDialogMessageW.
void run_modal_loop(HWND dialog, const std::function<bool()>& done);

// Texts
QString to_qstring(const std::wstring& text);
QString to_qstring(LPCWSTR text);
std::wstring from_qstring(const QString& text);
// "&Open\tCtrl+O" -> "Open": what a screen reader should hear as the name.
QString strip_mnemonic(const QString& text);
// The mnemonic character of a text ('&' before it), lower case; 0 when none.
wchar_t mnemonic_of(const std::wstring& text);

// Copies text into a caller's buffer the Windows way: at most max_count-1 characters
// and a NUL; returns the characters copied.
int copy_to_buffer(const std::wstring& text, LPWSTR buffer, int max_count);

// Tells the accessibility layer what the program did, as if the user had done it.
void announce_focus(QWidget* widget);
void announce_selection(QWidget* widget, int child);
// A top-level window is active again (a dialog, box, file dialog or menu left it): the
// keyboard goes back to what had it there (else its client area), and the screen reader
// is told where it is.
void focus_back_in(Window* window);
// The same once the activation of `hwnd` has settled.
void focus_back_later(HWND hwnd);
// A modal box or file dialog closed: its owner `top` is made active again once the
// program has done what follows the close, unless that activated another window (a
// dialog opened right after a box keeps the activation).
void give_activation_back(HWND top);
// The program asked for a window of its own to be active (`top`; null for a modal box or
// file dialog): an activation handed back before then is void.
void activation_asked(QWidget* top);
// The desktop activated `top` late, after the program had asked for another window that
// it has not activated yet (the owner of a box that just closed, when a dialog opened
// right after): that window is made active again, and true is returned.
bool activation_overtaken(QWidget* top);
// The widget that had the keyboard in `top` before a menu bar took it, or null.
QWidget* focus_before_menu_bar(QWidget* bar);
// A menu bar was handed a key: when that left menu mode with the keyboard still on the
// bar, the keyboard goes back to where it was before.
void menu_bar_key_done(QObject* bar);
// Whether the last input was a key (a popup menu opened from the keyboard shows its
// first item highlighted) rather than the mouse.
bool last_input_was_key();

// Names a control for a screen reader (an editable combo box's edit too); a name that
// did not change is not set again, so nothing is announced for it.
void name_control(QWidget* widget, const QString& name);
// Tells a focus again that Qt told before the desktop activated its window.
void install_activation_focus();
// A focus told while a reader listens need not be told again when its window activates.
void focus_told(QWidget* widget);
// "&Add..." -> "Alt+A", the key a screen reader gives as the mnemonic; empty when none.
QString mnemonic_key_text(const std::wstring& text);

// Menus: attaches (or removes, with null) a window's menu bar. Implemented with menus.
void attach_menu_bar(Window* window, HMENU menu);
void detach_menu(HMENU menu);
// A command item's action: the accessibility layer reads it as a menu item whose name has
// no shortcut column and whose key binding is that shortcut (win32_menu_accessible.cpp).
void mark_menu_item_action(QAction* action);
void mark_layer_menu(QWidget* menu);  // a QMenu or QMenuBar of ours

// Set on a top-level window while EnableWindow changes it: the accessibility filter
// tells the window's change, not each of its controls'.
inline constexpr const char* kEnablingProperty = "win32_enabling";
// A label claimed by the control before it, which it tells more of: it does not name it.
inline constexpr const char* kTellsMoreProperty = "win32_tells_more";
// A control that tells a move between its fields itself: its caret's moves go untold.
inline constexpr const char* kTellsFieldsProperty = "win32_tells_fields";
// Takes the keyboard from `widget` and gives it to nothing. Qt's clearFocus tells a
// focus event for the widget it takes the keyboard from, which a reader would take for
// the widget coming back; that one goes untold.
void clear_focus_untold(QWidget* widget);
// Runs `deliver`, which hands a letter key to the open `menu`. The item the letter
// chooses runs at once and closes the menu: the focus Qt gives it first goes untold, as a
// reader that puts the window the item opens ahead of that focus (Orca 48) would read
// the item after the window, then the window again. An item the letter only moves to
// (several share it, or it opens a submenu) is told once the key is handled.
void deliver_menu_letter(QMenu* menu, const std::function<void()>& deliver);
// Sends a reader `widget`'s description as its new one (win32_description_told.cpp); the
// accessibility filter sends every description change so. False when it cannot, on a Qt
// whose bridge it does not know: the caller lets Qt's own change through then.
bool tell_description(QWidget* widget);
// A work-around of a Qt fault applies on the Qt running (6.first_minor to 6.last_minor,
// any patch release), the ones it was checked on (win32_qt_faults.cpp).
bool running_qt_between(int first_minor, int last_minor);
// Says once per work-around that it is left out and why; Qt's own behaviour stays.
// `unexpected`: what it relies on is missing from a Qt it was checked on (a warning);
// otherwise the Qt running is one it was not checked on.
void note_qt_fallback(const char* work_around, const char* why, bool unexpected);
// The combo box whose list `view` is (QComboBox::view()), or null.
QComboBox* combo_of_list(const QObject* view);
// While one lives, what changes in `widget` is not told to a reader; its description is
// told again before its next focus, for a reader that keeps it.
class UntoldChange {
 public:
  explicit UntoldChange(QWidget* widget);
  ~UntoldChange();
  UntoldChange(const UntoldChange&) = delete;
  UntoldChange& operator=(const UntoldChange&) = delete;

 private:
  QPointer<QWidget> widget_;
};

// Cross-process windows (implemented with the hand-off).
HWND ipc_find_window(const std::wstring& class_name, LPCWSTR title);
bool ipc_is_remote(HWND hwnd);
LRESULT ipc_send_message(HWND remote, UINT msg, WPARAM wparam, LPARAM lparam);
void ipc_window_created(Window* window);
void ipc_window_destroyed(Window* window);

}  // namespace win32

namespace win32 {
// Built-in window classes, registered when the layer starts.
void register_standard_controls();  // STATIC, BUTTON, EDIT, COMBOBOX, LISTBOX
void register_common_controls();    // status bar, tab, hotkey, progress, date and time pickers
}  // namespace win32

// Named mutexes and the cross-process window hand-off (win32_ipc*.cpp).
namespace win32 {

// The per-user folder of lock files and window sockets: ours, mode 0700, made (or
// made again) when needed. Empty when none can be had.
std::string ipc_private_folder();
// `name` as a file name that cannot leave that folder: only [A-Za-z0-9_-], and the
// tail replaced by a hash of the whole name when anything had to change or it is
// longer than `max_length`. `fold_case` for names Windows compares without case.
std::string ipc_safe_name(const std::wstring& name, bool fold_case, size_t max_length);


// The activation token the last hand-off brought, taken once by the next raise.
void set_received_activation_token(const std::string& token);
std::string take_received_activation_token();
}  // namespace win32

// Kernel object handles (win32_kernel_object.cpp): a reference that keeps the object
// alive while a wait uses it, even when another thread closes the handle meanwhile.
namespace win32 {
struct KernelObject;
std::shared_ptr<KernelObject> retain_object(HANDLE handle);
// Drops the handle; the object goes when its last user lets go. False for an unknown handle.
bool release_handle(HANDLE handle);
}  // namespace win32

namespace win32 {
// Keyboard access to a top-level window's menu bar (Alt+letter, Alt, F10); true when
// the menu took the key.
bool menu_bar_key(Window* window, UINT msg, WPARAM vk, LPARAM lparam);
// The layer's start: Qt application, C numeric locale, built-in classes.
void start_layer(int& argc, char** argv);
// The Qt platform to ask for before Qt starts, or empty to leave Qt's choice: in a
// Wayland session with XWayland there, "xcb", so that libraries can draw into our
// windows by their X11 ids; never when the user chose a platform (QT_QPA_PLATFORM or
// a -platform argument).
std::string platform_for_session(const char* chosen_platform, const char* wayland_display,
                                 const char* session_type, const char* x_display,
                                 bool platform_argument);
// Loads the texts of the language SetThreadUILanguage chose (the environment's when
// none was), once Qt runs.
void load_ui_language();
// The locale of the interface's language: the names a control shows (months, days).
QLocale ui_locale();
// Tests: an action for the next modal dialog, or null.
std::function<void(HWND)> take_next_dialog_action();
// Marks a widget as belonging to a window (inner widgets of a control need not be).
void set_widget_handle(QWidget* widget, HWND hwnd);
}  // namespace win32

// Common controls (win32_commctrl.cpp, win32_control_*.cpp, win32_test_commctrl.cpp).
namespace win32 {
void register_status_bar_class();
void register_tab_control_class();
void register_hotkey_class();
void register_progress_class();
void register_date_time_picker_class();
// What a status bar part shows; in simple mode, the simple text.
std::wstring status_bar_shown_text(HWND status_bar, int part);
// Tests: Qt's accessibility events, kept while recording is on. Qt gives its events
// to every accessibility bridge even without a screen reader, so tests see them offscreen.
struct AccessibilityEventRecord {
  QPointer<QObject> object;
  int type;  // QAccessible::Event
  int child = -1;  // the item the event is about, -1 for the object itself
  QString name;    // the object's name when the event was sent
};
void record_accessibility_events(bool on);
std::vector<AccessibilityEventRecord> take_accessibility_events();
}  // namespace win32

// ---- Menus, accelerators, message boxes, common dialogs, clipboard ----
namespace win32_test {
struct MessageBoxRecord;
struct FileDialogRecord;
}  // namespace win32_test

namespace win32 {

// (menu_bar_key, declared above, is in win32_menu.cpp.)
// True when `command` is a greyed item of the window's menu. Sends WM_INITMENU and
// WM_INITMENUPOPUP on the way first, as Windows does before an accelerator runs.
bool menu_command_greyed(HWND window, UINT command);
// Opens the popups down to `command` and picks it as a user would (test API).
bool choose_menu_item(HWND window, UINT command);

// A CF_HDROP / WM_DROPFILES block listing these paths (DROPFILES, wide names); DragFinish
// frees it.
HDROP make_hdrop(const std::vector<std::wstring>& paths);

// Nobody can answer (the offscreen platform): boxes, dialogs and popup menus return at once.
bool unattended();

// While a dialog of ours is open, its owner's top-level window is disabled, as under a
// modal box, and the dialog stays above it.
class ModalOwner {
 public:
  ModalOwner(HWND owner, QWidget* dialog);
  ~ModalOwner();
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;
  // The owner was destroyed meanwhile: as on Windows, the box or dialog goes with it.
  bool owner_lost() const;

 private:
  HWND top_ = nullptr;
  bool reenable_ = false;
};

// What the test API queued, each taken by the next box, dialog or popup menu, and the
// records it reads.
bool take_message_box_answer(int* result);
void record_message_box(const win32_test::MessageBoxRecord& record);
bool take_file_dialog_answer(std::vector<std::wstring>* paths);
bool take_folder_dialog_answer(std::wstring* path);
void record_file_dialog(const win32_test::FileDialogRecord& record);
bool take_popup_menu_answer(int* command);
void record_popup_menu(const std::vector<std::wstring>& texts);

}  // namespace win32

// The standard controls (win32_controls.cpp, win32_control_*.cpp).
namespace win32 {
// What every standard control keeps: notifications of the user's changes raised while
// its procedure hands an input message to the widget wait until the widget is done,
// and go once each.
struct StandardControlData : ControlData {
  int input_depth = 0;
  std::vector<WORD> pending;
};
// WM_COMMAND `code` to the parent for a change the user made (none while the layer
// changes the control itself).
void notify_user_change(HWND control, WORD code);
// DefWindowProcW for an input message, then the notifications it raised.
LRESULT default_input(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
bool is_input_message(UINT msg);
// The control's data, when it is a standard control of that kind.
template <typename Data>
Data* control_data(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  return w ? dynamic_cast<Data*>(w->control.get()) : nullptr;
}
// List and combo box searches: case-insensitive, from the item after `start` (-1: from
// the first) round to `start` itself; a prefix or the whole text. -1 when none.
int find_item_text(int count, const std::function<QString(int)>& text_of, int start, const QString& wanted,
                   bool exact);
// Where a new item goes in a sorted list (after equal ones), by binary search.
int sorted_position(int count, const std::function<QString(int)>& text_of, const QString& text);
void register_static_class();
void register_button_class();
void register_edit_class();
void register_combobox_class();
// The list of each of our combo boxes, as a screen reader reads it (win32_combo_list_accessible.cpp).
void install_combo_list_accessible();
// Every one-line edit in the program's windows and file dialogs, read whole by a screen reader.
void install_line_edit_accessible();
// The text of `edit` as those are read, for a control that shows its text in an edit of
// its own; never registered.
struct LineEditTextDeleter {
  void operator()(QAccessibleInterface* text) const;
};
std::unique_ptr<QAccessibleInterface, LineEditTextDeleter> new_line_edit_text(QLineEdit* edit);
// Every date and time picker, said editable (win32_date_time_accessible.cpp).
void install_date_time_accessible();
void register_listbox_class();
}  // namespace win32
