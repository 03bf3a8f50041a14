// Accelerator tables: keys that send WM_COMMAND before any control sees them.
#pragma once

#include "platform/win32/win32_window.h"

#include <vector>

#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

struct ACCEL {
  BYTE fVirt;  // FVIRTKEY: `key` is a virtual key; otherwise a character code
  WORD key;
  WORD cmd;
};
typedef ACCEL* LPACCEL;

// Makes an accelerator resource known under its id; the resources library calls this.
// The table must outlive every LoadAcceleratorsW of it.
void register_accelerator_table(int id, const std::vector<ACCEL>* table);

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL accel);
// With a null `entries`, returns the number of entries.
int CopyAcceleratorTableW(HACCEL accel, LPACCEL entries, int count);
// WM_KEYDOWN / WM_SYSKEYDOWN with exactly the entry's modifiers (FVIRTKEY entries), or
// WM_CHAR / WM_SYSCHAR (character entries): sends WM_COMMAND(MAKEWPARAM(cmd, 1)) to
// `hwnd` and returns nonzero. A command whose item in hwnd's menu is greyed is not sent,
// but the key is still taken.
int TranslateAcceleratorW(HWND hwnd, HACCEL accel, LPMSG msg);
