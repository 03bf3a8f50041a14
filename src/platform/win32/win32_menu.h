// Menus: menu bars, popups, item states, context menus and menu resources.
#pragma once

#include "platform/win32/win32_window.h"

#include <utility>
#include <vector>

// Item flags of the older calls (AppendMenuW, ModifyMenuW, CheckMenuItem ...)
#define MF_STRING 0x0000
#define MF_ENABLED 0x0000
#define MF_UNCHECKED 0x0000
#define MF_BYCOMMAND 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_HILITE 0x0080
#define MF_RADIOCHECK 0x0200
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
#define MF_DEFAULT 0x1000

// MENUITEMINFOW
#define MIIM_STATE 0x0001
#define MIIM_ID 0x0002
#define MIIM_SUBMENU 0x0004
#define MIIM_CHECKMARKS 0x0008
#define MIIM_TYPE 0x0010
#define MIIM_DATA 0x0020
#define MIIM_STRING 0x0040
#define MIIM_BITMAP 0x0080
#define MIIM_FTYPE 0x0100

#define MFT_STRING 0x0000
#define MFT_RADIOCHECK 0x0200
#define MFT_SEPARATOR 0x0800

#define MFS_ENABLED 0x0000
#define MFS_UNCHECKED 0x0000
#define MFS_GRAYED 0x0003
#define MFS_DISABLED 0x0003
#define MFS_CHECKED 0x0008
#define MFS_HILITE 0x0080
#define MFS_DEFAULT 0x1000

// TrackPopupMenu
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008
#define TPM_TOPALIGN 0x0000
#define TPM_VCENTERALIGN 0x0010
#define TPM_BOTTOMALIGN 0x0020
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  void* hbmpChecked;
  void* hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  void* hbmpItem;
};
typedef MENUITEMINFOW* LPMENUITEMINFOW;
typedef const MENUITEMINFOW* LPCMENUITEMINFOW;

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};

// A menu resource as C++ data. An item with children is a popup; MF_SEPARATOR makes a
// separator (text and id unused). Flags: MF_GRAYED, MF_DISABLED, MF_CHECKED,
// MF_RADIOCHECK, MF_DEFAULT. Written as
//   {L"&File", {{L"&Open...\tCtrl+O", 101}, {nullptr, 0, MF_SEPARATOR}, {L"E&xit", 102}}}
struct MenuTemplateItem {
  LPCWSTR text = nullptr;
  UINT id = 0;
  UINT flags = 0;
  std::vector<MenuTemplateItem> children;

  MenuTemplateItem(LPCWSTR text, UINT id = 0, UINT flags = 0, std::vector<MenuTemplateItem> children = {})
      : text(text), id(id), flags(flags), children(std::move(children)) {}
  MenuTemplateItem(LPCWSTR text, std::vector<MenuTemplateItem> children, UINT flags = 0)
      : text(text), flags(flags), children(std::move(children)) {}
};

struct MenuTemplate {
  std::vector<MenuTemplateItem> items;  // the bar's (or the popup's) items
};

// Makes a menu resource known under its id; the resources library calls this. The
// template must outlive every LoadMenuW of it.
void register_menu_template(int id, const MenuTemplate* templ);

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);

HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOW info);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOW info);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_count, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// Both return the item's previous state (MF_CHECKED / MF_GRAYED | MF_DISABLED bits),
// or (DWORD)-1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params);
