// Default handling of window messages.
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"

#include <QCursor>

using namespace win32;

// Unknown handles and most handled messages return 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT:
      // A null lparam clears the text.
      w->text = lparam ? reinterpret_cast<LPCWSTR>(lparam) : L"";
      // Only a window without a parent shows its text as a title, and the comparison skips a
      // name-change event when the title is already the same.
      if (!w->parent && w->widget && w->widget->windowTitle() != to_qstring(w->text)) {
        w->widget->setWindowTitle(to_qstring(w->text));
        // The title is the window's name: a reader's copy of it follows.
        QAccessibleEvent renamed(w->widget.data(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
      }
      window_text_changed(w);
      return TRUE;
    case WM_GETTEXT:
      // wparam is the buffer's size in characters.
      return copy_to_buffer(w->text, reinterpret_cast<LPWSTR>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wparam are masked off before the command is compared. SC_CLOSE goes
      // through WM_CLOSE, so the window's own procedure decides whether it is destroyed.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_ERASEBKGND:
      // Returning 1 reports the background as erased.
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      deliver_current_input(hwnd, msg);
      return 0;
    case WM_SYSKEYDOWN: {
      Window* root = window_from_handle(GetAncestor(hwnd, GA_ROOT));
      // Alt+F4 on a window without dialog status posts SC_CLOSE, while a dialog gets WM_CLOSE
      // directly. Both are posted, so the close runs after this key has been handled.
      if (wparam == VK_F4 && root && !root->is_dialog) {
        PostMessageW(root->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      if (wparam == VK_F4 && root && root->is_dialog) {
        PostMessageW(root->handle, WM_CLOSE, 0, 0);
        return 0;
      }
      // Other Alt keys go to the menu bar first when the root has a menu; keys menu_bar_key does
      // not take go on as ordinary input.
      if (root && root->menu && menu_bar_key(root, msg, wparam, lparam)) return 0;
      deliver_current_input(hwnd, msg);
      return 0;
    }
    case WM_SYSKEYUP: {
      Window* root = window_from_handle(GetAncestor(hwnd, GA_ROOT));
      // On release, only Alt and F10 are offered to the menu bar.
      if (root && root->menu && (wparam == VK_MENU || wparam == VK_F10) &&
          menu_bar_key(root, msg, wparam, lparam))
        return 0;
      deliver_current_input(hwnd, msg);
      return 0;
    }
    case WM_SYSCHAR:
      deliver_current_input(hwnd, msg);
      return 0;
    case WM_RBUTTONUP: {
      deliver_current_input(hwnd, msg);
      // The menu's position is the cursor's current screen position, packed into lparam.
      const QPoint p = QCursor::pos();
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x(), p.y()));
      return 0;
    }
    case WM_CONTEXTMENU:
      // A child passes the request to its parent, so it climbs until some window procedure handles
      // it or a top-level window returns 0.
      if (w->parent) return SendMessageW(w->parent, WM_CONTEXTMENU, wparam, lparam);
      return 0;
    default:
      if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
        deliver_current_input(hwnd, msg);
        return 0;
      }
      return 0;
  }
}
