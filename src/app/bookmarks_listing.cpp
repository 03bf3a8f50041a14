// The Bookmarks list filled a part at a time: with many thousand bookmarks the dialog is
// there at once with its first rows, and the rest follow from the dialog's timer.
#include "app/bookmarks.h"
#include "app/list_parts.h"

#include "platform/win32/win32.h"
#include "resources/dialog_bookmarks.h"

#include <cstddef>

namespace {

constexpr LRESULT kFilterAll = 1;

size_t g_bookmarks_looked_at = 0;  // elements of g_bookmarks_all already gone through
bool g_listing_all = false;        // the filter of this filling

}  // namespace

bool list_next_bookmarks(HWND dialog) {
  add_list_part(GetDlgItem(dialog, IDC_BOOKMARKS_LIST), [](std::wstring& line) {
    for (; g_bookmarks_looked_at < g_bookmarks_all.size(); ++g_bookmarks_looked_at) {
      const Bookmark& bookmark = g_bookmarks_all[g_bookmarks_looked_at];
      // Exactly the current entry's bytes, as the file system compares names.
      if (!g_listing_all && bookmark.path != g_bookmarks_current_path) continue;
      g_bookmarks_shown.push_back(g_bookmarks_looked_at++);
      line = bookmark.label;
      return true;
    }
    return false;
  });
  return g_bookmarks_looked_at < g_bookmarks_all.size();
}

void refresh_bookmarks_list(HWND dialog) {
  KillTimer(dialog, IDT_BOOKMARKS_LISTING);
  const HWND list = GetDlgItem(dialog, IDC_BOOKMARKS_LIST);
  g_listing_all = SendDlgItemMessageW(dialog, IDC_BOOKMARKS_FILTER, CB_GETCURSEL, 0, 0) == kFilterAll;
  g_bookmarks_shown.clear();
  g_bookmarks_looked_at = 0;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const bool more = list_next_bookmarks(dialog);
  if (!g_bookmarks_shown.empty()) SendMessageW(list, LB_SETCURSEL, 0, 0);
  InvalidateRect(list, nullptr, TRUE);
  if (more) SetTimer(dialog, IDT_BOOKMARKS_LISTING, 0, nullptr);
}

void remove_listed_bookmark(HWND list, int item) {
  const size_t place = g_bookmarks_shown[static_cast<size_t>(item)];
  g_bookmarks_shown.erase(g_bookmarks_shown.begin() + item);
  for (size_t& shown : g_bookmarks_shown)
    if (shown > place) --shown;
  g_bookmarks_all.erase(g_bookmarks_all.begin() + static_cast<std::ptrdiff_t>(place));
  // The filling goes on from the same bookmark.
  if (place < g_bookmarks_looked_at) --g_bookmarks_looked_at;
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(item), 0);
}
