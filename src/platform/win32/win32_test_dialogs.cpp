// The test API's side of message boxes, file dialogs and menus: answers queued for the
// next one and records of what was shown.
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_test.h"

#include <QGuiApplication>

#include <deque>
#include <mutex>

namespace {

// Guards the answer queues and the records when they are written or taken.
std::mutex g_lock;
std::deque<int> g_box_answers;
std::vector<win32_test::MessageBoxRecord> g_boxes;
std::deque<std::vector<std::wstring>> g_file_answers;
std::deque<std::wstring> g_folder_answers;
std::vector<win32_test::FileDialogRecord> g_file_dialogs;
std::deque<int> g_popup_answers;
std::vector<std::wstring> g_last_popup;
bool g_show_offscreen = false;

// Answers are used first in, first out. On an empty queue it returns false and leaves *out
// unchanged, so the caller falls back to its unattended or interactive behaviour.
template <typename T>
bool take(std::deque<T>& queue, T* out) {
  std::lock_guard lock(g_lock);
  if (queue.empty()) return false;
  *out = std::move(queue.front());
  queue.pop_front();
  return true;
}

}  // namespace

namespace win32 {

bool unattended() {
  // True only on Qt's offscreen platform while show_dialogs_offscreen is off. On any other
  // platform, dialogs with no queued answer are shown and wait.
  return !g_show_offscreen && QGuiApplication::platformName() == QLatin1String("offscreen");
}

bool take_message_box_answer(int* result) { return take(g_box_answers, result); }

void record_message_box(const win32_test::MessageBoxRecord& record) {
  std::lock_guard lock(g_lock);
  g_boxes.push_back(record);
}

bool take_file_dialog_answer(std::vector<std::wstring>* paths) { return take(g_file_answers, paths); }
bool take_folder_dialog_answer(std::wstring* path) { return take(g_folder_answers, path); }

void record_file_dialog(const win32_test::FileDialogRecord& record) {
  std::lock_guard lock(g_lock);
  g_file_dialogs.push_back(record);
}

bool take_popup_menu_answer(int* command) { return take(g_popup_answers, command); }

void record_popup_menu(const std::vector<std::wstring>& texts) {
  std::lock_guard lock(g_lock);
  // Replaced, not appended: only the last popup's texts are kept.
  g_last_popup = texts;
}

}  // namespace win32

namespace win32_test {

void answer_next_message_box(int result) {
  std::lock_guard lock(g_lock);
  g_box_answers.push_back(result);
}

const std::vector<MessageBoxRecord>& message_boxes() { return g_boxes; }

void clear_message_boxes() {
  std::lock_guard lock(g_lock);
  g_boxes.clear();
  // Queued answers are dropped too, so an answer one test left unused cannot answer a box in the
  // next.
  g_box_answers.clear();
}

void answer_next_file_dialog(const std::vector<std::wstring>& paths) {
  std::lock_guard lock(g_lock);
  g_file_answers.push_back(paths);
}

void answer_next_folder_dialog(const std::wstring& path) {
  std::lock_guard lock(g_lock);
  g_folder_answers.push_back(path);
}

const std::vector<FileDialogRecord>& file_dialogs() { return g_file_dialogs; }

void clear_file_dialogs() {
  std::lock_guard lock(g_lock);
  g_file_dialogs.clear();
  // Both path queues are cleared with the records, for the same reason as with message boxes.
  g_file_answers.clear();
  g_folder_answers.clear();
}

void show_dialogs_offscreen(bool show) { g_show_offscreen = show; }

void answer_next_popup_menu(int command_id) {
  std::lock_guard lock(g_lock);
  g_popup_answers.push_back(command_id);
}

std::vector<std::wstring> last_popup_menu_texts() {
  std::lock_guard lock(g_lock);
  return g_last_popup;
}

bool choose_menu_command(HWND window, int command_id) {
  return win32::choose_menu_item(window, static_cast<UINT>(command_id));
}

std::vector<std::wstring> menu_item_texts(void* menu) {
  HMENU handle = static_cast<HMENU>(menu);
  std::vector<std::wstring> texts;
  int count = GetMenuItemCount(handle);
  for (int i = 0; i < count; ++i) {
    // Asked with no buffer first, to get the length without the terminator. Separators, and items
    // whose string cannot be read, give 0 and so an empty text. An invalid menu gives a count of
    // -1, and the loop does not run.
    int length = GetMenuStringW(handle, static_cast<UINT>(i), nullptr, 0, MF_BYPOSITION);
    // One extra unit for the terminator GetMenuStringW writes, removed again by the resize.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetMenuStringW(handle, static_cast<UINT>(i), text.data(), length + 1, MF_BYPOSITION);
    text.resize(static_cast<size_t>(length));
    texts.push_back(text);
  }
  return texts;
}

}  // namespace win32_test
