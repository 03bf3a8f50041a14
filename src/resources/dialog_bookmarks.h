// The Bookmarks dialog's template.
#pragma once

#define IDD_BOOKMARKS 810
#define IDC_BOOKMARKS_LIST 811
#define IDC_BOOKMARKS_FILTER 812

void register_bookmarks_dialog();
