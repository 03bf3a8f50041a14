// The key a control is asked about in WM_GETDLGCODE: that of the key-down message it
// comes with, 0 for none. A list that wants Enter or Escape for itself answers by it.
#pragma once

#include "platform/win32/win32.h"

inline WPARAM asked_key(LPARAM lparam) {
  const auto* asked = reinterpret_cast<const MSG*>(lparam);
  return asked && asked->message == WM_KEYDOWN ? asked->wParam : 0;
}
