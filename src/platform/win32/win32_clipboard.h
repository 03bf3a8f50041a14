// The clipboard (the desktop's own), global memory blocks and dropped-file lists.
#pragma once

#include "platform/win32/win32_window.h"

typedef size_t SIZE_T;

// Global memory. The handle is the block's address, for fixed and moveable blocks alike.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Returns null on success, the handle when it was not a block.
HGLOBAL GlobalFree(HGLOBAL block);

// Clipboard formats
#define CF_TEXT 1          // NUL-terminated UTF-8 text
#define CF_UNICODETEXT 13  // NUL-terminated wide text
#define CF_HDROP 15        // DROPFILES and its file list

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard owns `data` (a GlobalAlloc block) from then on.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The block stays the clipboard's: valid until the clipboard is opened again.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// A file list: the header, then at pFiles bytes from its start the NUL-separated names
// (wide when fWide) ending with an empty one.
struct DROPFILES {
  DWORD pFiles;
  POINT pt;
  BOOL fNC;
  BOOL fWide;
};
typedef DROPFILES* LPDROPFILES;

// index 0xFFFFFFFF: the number of files. Otherwise copies that name into `buffer` (when
// given) and returns its length without the NUL.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT count);
// Frees a list received with WM_DROPFILES (not one from the clipboard).
void DragFinish(HDROP drop);
