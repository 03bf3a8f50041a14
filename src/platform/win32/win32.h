// Everything of the Windows-style layer that the program calls.
#pragma once

#include "platform/win32/win32_types.h"
#include "platform/win32/win32_messages.h"
#include "platform/win32/win32_window.h"
#include "platform/win32/win32_dialog.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_accel.h"
#include "platform/win32/win32_msgbox.h"
#include "platform/win32/win32_commdlg.h"
#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_threads.h"
#include "platform/win32/win32_profile.h"
#include "platform/win32/win32_ipc.h"
