// Dialogs from templates and the dialog manager.
#pragma once

#include "platform/win32/win32_window.h"

#include <vector>

// A dialog template kept as C++ data: dialog units, caption, font, styles and the
// controls in tab order.
struct DialogItemTemplate {
  LPCWSTR class_name;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", or a common control
  LPCWSTR text;
  int id;
  DWORD style;
  short x, y, cx, cy;
  DWORD ex_style = 0;
};

struct DialogTemplate {
  int resource_id;
  DWORD style;
  short x, y, cx, cy;
  LPCWSTR caption;
  LPCWSTR font_name;
  WORD font_size;
  std::vector<DialogItemTemplate> items;
  DWORD ex_style = 0;
};

// Makes a template known under its resource id; the resources library calls this.
void register_dialog_template(const DialogTemplate* templ);
const DialogTemplate* find_dialog_template(LPCWSTR name);

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templ, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxW(HINSTANCE instance, LPCWSTR templ, HWND owner, DLGPROC proc);
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templ, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogW(HINSTANCE instance, LPCWSTR templ, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max_count);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id);
BOOL MapDialogRect(HWND dialog, LPRECT rect);
