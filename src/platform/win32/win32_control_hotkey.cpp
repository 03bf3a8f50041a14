// The hotkey control: the user presses a key combination and it shows it, the way
// Windows writes it ("Ctrl + Shift + F5"), and keeps MAKEWORD(virtual key, HOTKEYF_*).
// Keys are read from the key messages and GetKeyState, not from Qt's events, so it
// behaves the same on every platform. Its text is what a screen reader reads.
#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLineEdit>

namespace win32 {
namespace {

struct HotkeyData : ControlData {
  BYTE vk = 0;
  BYTE modifiers = 0;     // HOTKEYF_*
  bool partial = false;   // showing modifiers held down, before the key comes
};

BYTE held_modifiers() {
  BYTE m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= HOTKEYF_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) m |= HOTKEYF_CONTROL;
  if (GetKeyState(VK_MENU) < 0) m |= HOTKEYF_ALT;
  return m;
}

BYTE modifier_of_key(WPARAM vk) {
  switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return HOTKEYF_SHIFT;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return HOTKEYF_CONTROL;
    case VK_MENU: case VK_LMENU: case VK_RMENU: return HOTKEYF_ALT;
    default: return 0;
  }
}

// Keys Windows marks as extended, for messages that carry no such flag.
bool extended_key(WPARAM vk) {
  switch (vk) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_DIVIDE: case VK_NUMLOCK:
    case VK_LWIN: case VK_RWIN: case VK_APPS:
      return true;
    default:
      return false;
  }
}

std::wstring key_name(BYTE vk) {
  wchar_t name[64] = {};
  if (GetKeyNameTextW(static_cast<LONG>(vk) << 16, name, 64) > 0) return name;
  if (const int key = qt_key_of_virtual_key(vk))
    return from_qstring(QKeySequence(key).toString(QKeySequence::NativeText));
  return L"Key " + std::to_wstring(vk);
}

std::wstring combination_text(BYTE vk, BYTE modifiers) {
  // In the interface's language, as Windows shows it: Qt's catalogues have the word
  // (for a print job's settings), "Aucun" in French.
  if (!vk && !modifiers) return from_qstring(QCoreApplication::translate("QCupsJobWidget", "None"));
  // The modifiers' names as Qt's translations give them ("Maj" in French).
  const auto word = [](const char* english) {
    return from_qstring(QCoreApplication::translate("QShortcut", english)) + L" + ";
  };
  std::wstring text;
  if (modifiers & HOTKEYF_CONTROL) text += word("Ctrl");
  if (modifiers & HOTKEYF_SHIFT) text += word("Shift");
  if (modifiers & HOTKEYF_ALT) text += word("Alt");
  if (vk) text += key_name(vk);
  return text;
}

void show_text(QLineEdit* edit, const std::wstring& text) {
  const QString shown = to_qstring(text);
  if (edit->text() != shown) edit->setText(shown);
}

void show_value(QLineEdit* edit, HotkeyData* data) {
  data->partial = false;
  show_text(edit, combination_text(data->vk, data->modifiers));
}

void set_value(HWND hwnd, QLineEdit* edit, HotkeyData* data, BYTE vk, BYTE modifiers, bool by_user) {
  const bool changed = vk != data->vk || modifiers != data->modifiers;
  data->vk = vk;
  data->modifiers = modifiers;
  show_value(edit, data);
  if (by_user && changed) notify_parent_command(hwnd, EN_CHANGE);
}

LRESULT CALLBACK hotkey_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  auto* edit = w ? dynamic_cast<QLineEdit*>(w->widget.data()) : nullptr;
  auto* data = w ? dynamic_cast<HotkeyData*>(w->control.get()) : nullptr;
  if (!edit || !data) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_GETDLGCODE: {
      // Alt+letter is a combination to hold here, not a label's mnemonic.
      const auto* asked = reinterpret_cast<const MSG*>(lparam);
      if (asked && asked->message == WM_SYSCHAR) return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (const BYTE m = modifier_of_key(wparam)) {
        data->partial = true;
        show_text(edit, combination_text(0, held_modifiers() | m));
        return 0;
      }
      BYTE modifiers = held_modifiers();
      if (wparam == VK_TAB && !(modifiers & ~HOTKEYF_SHIFT)) break;  // focus moves on, as in a dialog
      const BYTE vk = static_cast<BYTE>(wparam);
      if ((vk == VK_BACK || vk == VK_DELETE) && !modifiers) {
        set_value(hwnd, edit, data, 0, 0, true);
        return 0;
      }
      if ((lparam & (1 << 24)) || extended_key(vk)) modifiers |= HOTKEYF_EXT;
      set_value(hwnd, edit, data, vk, modifiers, true);
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (data->partial) {
        const BYTE still_held = held_modifiers() & static_cast<BYTE>(~modifier_of_key(wparam));
        if (still_held) show_text(edit, combination_text(0, still_held));
        else show_value(edit, data);
      }
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
      return 0;
    case WM_KILLFOCUS:
      if (data->partial) show_value(edit, data);
      break;
    case HKM_SETHOTKEY:
      set_value(hwnd, edit, data, LOBYTE(wparam), HIBYTE(LOWORD(wparam)), false);
      return 0;
    case HKM_GETHOTKEY:
      return MAKEWORD(data->vk, data->modifiers);
    case HKM_SETRULES:
      return 0;
    case WM_GETTEXT:
      return copy_to_buffer(from_qstring(edit->text()), reinterpret_cast<LPWSTR>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(from_qstring(edit->text()).size());
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

void register_hotkey_class() {
  register_builtin_class(HOTKEY_CLASSW, hotkey_proc, [](Window* window, QWidget* parent) -> QWidget* {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);  // keys name the combination; nothing is typed
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setText(to_qstring(combination_text(0, 0)));
    window->control = std::make_unique<HotkeyData>();
    return edit;
  });
}

}  // namespace win32
