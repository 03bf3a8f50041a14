// The File menu's Recent Files submenu and its commands.
#pragma once

#include "platform/win32/win32_types.h"

// Refills the submenu from the recent files; called whenever a menu is about to open.
void rebuild_recent_menu(HMENU menu_bar);
// Command IDM_RECENT_FILE_FIRST + `position`: that file alone becomes the play list.
void open_recent_file(int position);
