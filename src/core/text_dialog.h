// The text viewer: one text in a read-only edit, selected, for a screen-reader user to
// review character by character or copy.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// Set by show_text_dialog for the dialog's procedure. The title is the caller's.
extern const wchar_t* g_text_dialog_title;
extern std::wstring g_text_dialog_text;

// Shows `text` modally over the main window under the caption `title`, which is shown
// as given (not translated); returns when the viewer closes.
void show_text_dialog(const wchar_t* title, const std::wstring& text);
INT_PTR CALLBACK text_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
