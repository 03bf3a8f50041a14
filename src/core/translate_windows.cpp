// Translating dialogs and menus in place, from their English texts.
#include "core/localisation.h"

#include "core/text_utils.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_window.h"

#include <cwchar>
#include <string>

namespace {

constexpr int k_window_text_size = 512;
constexpr int k_menu_text_size = 256;
constexpr size_t k_utf8_size = 1024;  // with the terminating NUL

bool same_class(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b)
    if (win32::fold_case(*a) != win32::fold_case(*b)) return false;
  return *a == *b;
}

// Labels the program wrote. An edit field, list or combo box holds the user's data (an
// event called "Recording" must keep its name), so it is never translated.
bool has_interface_text(HWND control) {
  wchar_t name[64];
  if (GetClassNameW(control, name, 64) <= 0) return false;
  return same_class(name, L"STATIC") || same_class(name, L"BUTTON");
}

// The translation of a window or menu text, or empty when it stays as it is.
std::wstring translated(const wchar_t* text) {
  if (!*text) return {};
  const std::string key = wide_to_utf8(text);
  if (key.empty() || key.size() + 1 > k_utf8_size) return {};
  const wchar_t* result = tr(key.c_str());
  if (std::wcscmp(result, text) == 0) return {};
  return result;
}

void translate_window_text(HWND window) {
  wchar_t text[k_window_text_size];
  if (GetWindowTextW(window, text, k_window_text_size) <= 0) return;
  const std::wstring result = translated(text);
  if (!result.empty()) SetWindowTextW(window, result.c_str());
}

// A button that shows only "..." opens a chooser: a reader hears what it does.
void name_chooser_button(HWND control) {
  wchar_t text[8];
  if (GetWindowTextW(control, text, 8) > 0 && std::wcscmp(text, L"...") == 0)
    SetWindowAccessibleNameW(control, tr("BTN_BROWSE"));
}

}  // namespace

void translate_dialog(HWND dialog) {
  if (!dialog) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!has_interface_text(child)) continue;
    translate_window_text(child);
    name_chooser_button(child);
  }
  translate_window_text(dialog);
}

void translate_menu(HMENU menu) {
  if (!menu) return;
  const int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    wchar_t text[k_menu_text_size] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = k_menu_text_size;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) continue;
    const std::wstring result = translated(text);
    if (!result.empty()) {
      MENUITEMINFOW change{};
      change.cbSize = sizeof(change);
      change.fMask = MIIM_STRING;
      change.dwTypeData = const_cast<LPWSTR>(result.c_str());
      SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &change);
    }
    if (info.hSubMenu) translate_menu(info.hSubMenu);
  }
}
