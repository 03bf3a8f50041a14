// The standard controls: registration and what they share (notifications of the
// user's changes, item searches).
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_internal.h"

#include <algorithm>

namespace win32 {

// The line-edit accessibility factory is installed before any of the five window classes is
// registered.
void register_standard_controls() {
  install_line_edit_accessible();
  register_static_class();
  register_button_class();
  register_edit_class();
  register_combobox_class();
  register_listbox_class();
}

// Both ranges are inclusive, so every keyboard message and every client-area mouse message counts
// as input.
bool is_input_message(UINT msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

// Changes made under programmatic_change(), and changes to unknown windows or windows being
// destroyed or not yet created, tell the parent nothing. While default_input is running for the
// control, each code is queued once and sent after the outermost call returns; otherwise it goes
// to the parent at once.
void notify_user_change(HWND control, WORD code) {
  if (programmatic_change()) return;
  Window* w = window_from_handle(control);
  if (!w || w->destroying || !w->created) return;
  auto* data = dynamic_cast<StandardControlData*>(w->control.get());
  if (data && data->input_depth > 0) {
    // One key can move Qt's current item and its selection: the parent hears it once.
    if (std::find(data->pending.begin(), data->pending.end(), code) == data->pending.end())
      data->pending.push_back(code);
    return;
  }
  notify_parent_command(control, code);
}

// input_depth counts nested calls, so only the outermost call flushes the queued codes, in the
// order they were first raised.
LRESULT default_input(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* data = control_data<StandardControlData>(hwnd);
  if (!data) return DefWindowProcW(hwnd, msg, wparam, lparam);
  ++data->input_depth;
  const LRESULT result = DefWindowProcW(hwnd, msg, wparam, lparam);
  // The window may have gone meanwhile; its data then went with it.
  data = control_data<StandardControlData>(hwnd);
  if (!data) return result;
  if (--data->input_depth > 0) return result;
  std::vector<WORD> codes;
  // Swapping empties the queue before sending, so a change the parent's handler causes is sent at
  // once instead of being added to the list being walked.
  codes.swap(data->pending);
  for (WORD code : codes) {
    // A parent's handler may destroy the control; the remaining codes are then dropped.
    if (!IsWindow(hwnd)) break;
    notify_parent_command(hwnd, code);
  }
  return result;
}

// The search wraps around and starts after start, comparing without case: with count 4 and start
// 2, items 3, 0, 1 and 2 are tried in turn. A start of -1 or out of range searches from item 0.
int find_item_text(int count, const std::function<QString(int)>& text_of, int start, const QString& wanted,
                   bool exact) {
  if (count <= 0) return -1;
  if (start < -1 || start >= count) start = -1;
  for (int n = 1; n <= count; ++n) {
    const int i = (start + n) % count;
    const QString text = text_of(i);
    const bool match = exact ? text.compare(wanted, Qt::CaseInsensitive) == 0
                             : text.startsWith(wanted, Qt::CaseInsensitive);
    if (match) return i;
  }
  return -1;
}

// Binary search for the first item that sorts after text, so equal texts go after the existing
// ones: with "a", "b", "b", "c", inserting "B" gives 3.
int sorted_position(int count, const std::function<QString(int)>& text_of, const QString& text) {
  int low = 0, high = count;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (text_of(mid).compare(text, Qt::CaseInsensitive) <= 0) low = mid + 1;
    else high = mid;
  }
  return low;
}

}  // namespace win32
