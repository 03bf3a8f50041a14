// A save of the settings that failed at a close nobody could see (a signal ended the
// program): told at the next start instead. The note is a small file in the program's
// data folder beside the log, since the settings folder itself could not be written.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// Logs the failure and keeps the note (the settings file's path and the error code).
void note_unsaved_settings(const std::wstring& ini_path, DWORD error);
// Whether a note waits to be told.
bool unsaved_settings_noted();
// Takes the note away, then tells it in a box; nothing without one.
void tell_unsaved_settings(HWND owner);
