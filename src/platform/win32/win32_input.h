// Layer-private: how Qt input becomes queued messages, and the queue's internals
// that the window and input files share.
#pragma once

#include "platform/win32/win32_internal.h"

class QKeyEvent;

namespace win32 {

// Queue internals (win32_queue.cpp).
void mark_ui_thread();
void push_input_message(const MSG& msg);
void push_front_message(const MSG& msg);
void remove_timers_of(HWND hwnd);
void drop_messages_of(HWND hwnd);
int loop_depth();
int next_message(MSG* msg, HWND hwnd, UINT first, UINT last, bool wait, bool remove,
                 const std::function<bool()>* abort);

// Windows no longer alive are freed once no procedure can still be using them.
void collect_dead_windows();

// The input event behind the message being handled now (0: none). Dispatching a
// message sets it; sending a message clears it for the call.
struct InputScope {
  explicit InputScope(uint64_t id);
  ~InputScope();
  uint64_t saved;
};
uint64_t current_input();

// Called as a message is taken off the queue: the keyboard state follows the messages
// the program has seen, as GetKeyState does on Windows.
void input_message_retrieved(const MSG& msg);

// Installs the event filter that turns Qt input into messages.
void install_input_filter();
// Sends an event straight to Qt's handling of `target`, past that filter.
bool send_unfiltered(QObject* target, QEvent* event);
// True while the layer hands Qt an event itself (a queued key passed on, or the above).
bool delivering_unfiltered();

// Virtual key of a Qt key event: the physical key for digits and punctuation, the
// layout's letter for letters.
int virtual_key_of(const QKeyEvent* event);
// The physical key (evdev code) behind the virtual keys that come from one whatever
// the layout (digits, punctuation); 0 for the others.
int evdev_code_of_virtual_key(int vk);
// Qt key for a virtual key (tests and the hotkey names).
int qt_key_of_virtual_key(int vk);

// Text of a key event that TranslateMessage turns into WM_CHAR (empty: none).
std::wstring char_text_of_input(uint64_t id);
bool input_has_modifier(uint64_t id, int qt_modifier);

}  // namespace win32

namespace win32 {
// Creates a window of any class; `make_top_widget`, when given, makes the Qt widget of
// a top-level window (dialogs use it).
HWND create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, LPVOID param,
                   const std::function<QWidget*(Window*)>& make_top_widget);
void queue_next_dialog_action(std::function<void(HWND)> action);
// Brings a top-level widget to the front and makes it the active window.
void raise_window(QWidget* widget);
}  // namespace win32
