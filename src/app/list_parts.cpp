/*
 * Adds at most kListLinesPerPart lines from `next` to the list box, with redrawing off. It returns
 * true whenever the part filled up, even if `next` has nothing left, so a caller may get one empty
 * part at the end.
 */
#include "app/list_parts.h"

#include "platform/win32/win32.h"

bool add_list_part(HWND list, const std::function<bool(std::wstring& line)>& next) {
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  bool more = true;
  std::wstring line;
  for (size_t added = 0; added < kListLinesPerPart; ++added) {
    if (!next(line)) {
      more = false;
      break;
    }
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  return more;
}
