// The modeless YouTube dialog.
#pragma once

#include "platform/win32/win32_types.h"

// The dialog's window while it is open, else null.
HWND youtube_dialog_window();
