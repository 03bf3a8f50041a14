// Menus: the model behind HMENU, the truth that the Qt menus follow, and the calls on it.
#include "platform/win32/win32_menu_internal.h"

#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"



namespace win32::menus {

// Guards g_menus and g_last_menu. The helpers that take no lock themselves (find_menu,
// find_command, locate, find_path, destroy_locked) expect the caller to hold it.
OwnedRecursiveMutex g_menu_lock;
// Every live menu, keyed by its handle; a handle is only a key here, never a pointer. Items refer
// to their popups by handle too. A Menu* from find_menu stays valid until that entry is erased.
std::map<HMENU, Menu> g_menus;
// Handles start above every command id, so a popup's handle kept as its id never
// matches a command.
uintptr_t g_last_menu = 0x10000;
std::map<int, const MenuTemplate*> g_templates;

// Takes no lock; null for a handle never made or already destroyed.
Menu* find_menu(HMENU handle) {
  auto it = g_menus.find(handle);
  return it == g_menus.end() ? nullptr : &it->second;
}

// Handles count up and are never reused: the first is 0x10001, and a destroyed handle stays
// unknown to find_menu afterwards.
HMENU new_menu(bool popup) {
  std::lock_guard lock(g_menu_lock);
  HMENU handle = reinterpret_cast<HMENU>(++g_last_menu);
  g_menus[handle].popup = popup;
  return handle;
}

// Depth-first in item order, so the first match wins: a duplicate id earlier in the menu, or
// inside an earlier popup, hides later ones. A popup item is matched by its own id, which is its
// submenu handle when made by item_from_flags or apply_info. A miss gives an empty Place.
Place find_command(HMENU handle, UINT id, int depth) {
  Menu* menu = find_menu(handle);
  // The depth limit ends the search when a popup refers back to one of its ancestors.
  if (!menu || depth > kMaxDepth) return {};
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    if (item.separator()) continue;
    if (item.id == id) return {handle, static_cast<int>(i)};
    if (item.submenu) {
      if (Place inner = find_command(item.submenu, id, depth + 1)) return inner;
    }
  }
  return {};
}

// By position, only the top menu is looked at. By command, the whole tree is searched, so the
// Place may lie in a submenu. Callers that edit must use place.menu, not `handle`.
Place locate(HMENU handle, UINT item, bool by_position) {
  Menu* menu = find_menu(handle);
  if (!menu) return {};
  if (by_position) {
    // Callers cast int positions to UINT, so a negative position wraps to a huge value and fails
    // here.
    if (item < menu->items.size()) return {handle, static_cast<int>(item)};
    return {};
  }
  return find_command(handle, item);
}

// The popups from `handle` down to the item `id`: (menu, index) of each step, the
// last step being the item itself.
bool find_path(HMENU handle, UINT id, std::vector<Place>& path, int depth) {
  Menu* menu = find_menu(handle);
  if (!menu || depth > kMaxDepth) return false;
  // Each step is pushed before descending and popped on a miss, so `path` ends up holding exactly
  // the steps to the match. Unlike find_command, a popup item never matches itself. Example: item
  // 2 of A opens B, and item 0 of B has id 101: the path is {(A,2),(B,0)}.
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    if (item.separator()) continue;
    path.push_back({handle, static_cast<int>(i)});
    if (!item.submenu && item.id == id) return true;
    if (item.submenu && find_path(item.submenu, id, path, depth + 1)) return true;
    path.pop_back();
  }
  return false;
}

// A separator returns early with no id, text or state. For MF_POPUP, `id` is the submenu handle,
// stored both as the submenu and as the item's id.
MenuItem item_from_flags(UINT flags, UINT_PTR id, LPCWSTR text) {
  MenuItem item;
  if (flags & MF_SEPARATOR) {
    item.type = MFT_SEPARATOR;
    return item;
  }
  item.type = (flags & MF_RADIOCHECK) ? MFT_RADIOCHECK : MFT_STRING;
  // Only these four bits are kept. For example, MF_CHECKED|MF_BYPOSITION (0x0408) gives state
  // 0x0008.
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
  item.checkable = (flags & (MF_CHECKED | MF_RADIOCHECK)) != 0;
  item.id = static_cast<UINT>(id);
  if (flags & MF_POPUP) item.submenu = reinterpret_cast<HMENU>(id);
  if (text) item.text = text;
  return item;
}

// The children are gathered before the erase, which invalidates `it` and its items. A popup
// reached twice is erased once; the second visit finds nothing and returns. Items in other menus
// that named a destroyed handle keep it.
void destroy_locked(HMENU handle, int depth) {
  SORVELIN_EXPECT_HELD(g_menu_lock);
  auto it = g_menus.find(handle);
  if (it == g_menus.end() || depth > kMaxDepth) return;
  std::vector<HMENU> children;
  for (const MenuItem& item : it->second.items)
    if (item.submenu) children.push_back(item.submenu);
  g_menus.erase(it);
  for (HMENU child : children) destroy_locked(child, depth + 1);
}

// Copies the items under the lock so the caller can read them without it; empty for an unknown
// handle.
std::vector<MenuItem> snapshot(HMENU handle) {
  std::lock_guard lock(g_menu_lock);
  Menu* menu = find_menu(handle);
  return menu ? menu->items : std::vector<MenuItem>{};
}

// Gives 0 both for the first item and when `parent` is unknown or holds no item opening `child`.
int index_in(HMENU parent, HMENU child) {
  std::lock_guard lock(g_menu_lock);
  if (Menu* menu = find_menu(parent)) {
    for (size_t i = 0; i < menu->items.size(); ++i)
      if (menu->items[i].submenu == child) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace win32::menus

using namespace win32::menus;

// ---- the model ----

HMENU CreateMenu() { return new_menu(false); }
HMENU CreatePopupMenu() { return new_menu(true); }

// Destroys the whole popup tree below `menu`. As in every call below that changes the model,
// changed() runs only after the lock is released.
BOOL DestroyMenu(HMENU menu) {
  {
    std::lock_guard lock(g_menu_lock);
    if (!find_menu(menu)) return FALSE;
    destroy_locked(menu);
  }
  changed();
  return TRUE;
}

// Null when the position is out of range or the item opens no popup.
HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, static_cast<UINT>(position), true);
  return place ? place.item().submenu : nullptr;
}

// -1 tells an unknown handle apart from an empty menu (0).
int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(g_menu_lock);
  Menu* m = find_menu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// Popup items give -1 even though they carry their handle as an id.
UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, static_cast<UINT>(position), true);
  if (!place || place.item().submenu) return static_cast<UINT>(-1);
  return place.item().id;
}

// Only the fields named in fMask are written, and the bitmaps are always null. With no buffer or
// cch 0, cch receives the text length; otherwise it receives copy_to_buffer's result. For a
// separator, cch is left as it was.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFOW info) {
  if (!info) return FALSE;
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, item, by_position);
  if (!place) return FALSE;
  const MenuItem& it = place.item();
  UINT mask = info->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it.type;
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.submenu;
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  if (mask & MIIM_CHECKMARKS) info->hbmpChecked = info->hbmpUnchecked = nullptr;
  if (mask & MIIM_BITMAP) info->hbmpItem = nullptr;
  if ((mask & (MIIM_STRING | MIIM_TYPE)) && !it.separator()) {
    if (!info->dwTypeData || info->cch == 0)
      info->cch = static_cast<UINT>(it.text.size());
    else
      info->cch = win32::copy_to_buffer(it.text, info->dwTypeData, static_cast<int>(info->cch));
  }
  return TRUE;
}

// The order matters: MIIM_SUBMENU sets the id from the handle only when MIIM_ID is absent, and
// MIIM_ID then overrides it. The type keeps only the separator and radio bits. A null string under
// MIIM_STRING clears the text, while MIIM_TYPE leaves the text alone when none is given.
static void apply_info(MenuItem& it, LPCMENUITEMINFOW info) {
  UINT mask = info->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) it.type = info->fType & (MFT_SEPARATOR | MFT_RADIOCHECK);
  if ((mask & MIIM_TYPE) && !(info->fType & MFT_SEPARATOR) && info->dwTypeData)
    it.text = info->dwTypeData;
  if (mask & MIIM_STRING) it.text = info->dwTypeData ? info->dwTypeData : L"";
  if (mask & MIIM_STATE) it.state = info->fState & kStateBits;
  // Once checked or radio, an item stays checkable; nothing here clears it.
  if (it.state & MF_CHECKED || it.type & MFT_RADIOCHECK) it.checkable = true;
  if (mask & MIIM_SUBMENU) {
    it.submenu = info->hSubMenu;
    if (it.submenu && !(mask & MIIM_ID)) it.id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(it.submenu));
  }
  if (mask & MIIM_ID) it.id = info->wID;
  if (mask & MIIM_DATA) it.data = info->dwItemData;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOW info) {
  if (!info) return FALSE;
  {
    std::lock_guard lock(g_menu_lock);
    Place place = locate(menu, item, by_position);
    if (!place) return FALSE;
    // The item is edited in place, possibly inside a submenu found by its command.
    apply_info(place.item(), info);
  }
  changed();
  return TRUE;
}

// Inserts before `position` (by position, where past the end appends) or before the item
// with that command.
static BOOL insert_item(HMENU menu, UINT position, bool by_position, MenuItem item) {
  {
    std::lock_guard lock(g_menu_lock);
    Menu* target = find_menu(menu);
    if (!target) return FALSE;
    // Appending is the default. By position, any position at or past the end appends, as with the
    // (UINT)-1 from AppendMenuW.
    size_t index = target->items.size();
    if (by_position) {
      if (position < index) index = position;
    } else {
      // By command, the new item goes before that command in whichever menu holds it, which may be
      // a submenu of `menu`.
      Place place = find_command(menu, position);
      if (!place) return FALSE;
      target = find_menu(place.menu);
      index = static_cast<size_t>(place.index);
    }
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  }
  changed();
  return TRUE;
}

// Starts from a default MenuItem, so fields the mask leaves out keep their defaults.
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOW info) {
  if (!info) return FALSE;
  MenuItem made;
  apply_info(made, info);
  return insert_item(menu, item, by_position, std::move(made));
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_count, UINT flags) {
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, item, flags & MF_BYPOSITION);
  if (!place) return 0;
  const std::wstring& text = place.item().text;
  // With no buffer, gives the text length. A missing item gives 0, the same as empty text.
  if (!buffer || max_count <= 0) return static_cast<int>(text.size());
  return win32::copy_to_buffer(text, buffer, max_count);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, item, flags & MF_BYPOSITION);
  if (!place) return static_cast<UINT>(-1);
  const MenuItem& it = place.item();
  // A popup item adds MF_POPUP and its item count, masked to 0xFF, in bits 8 to 15. Example: an
  // enabled popup of 3 items gives 0x0010 | 0x0300 = 0x0310.
  UINT state = it.state | it.type;
  if (it.submenu) {
    Menu* sub = find_menu(it.submenu);
    state |= MF_POPUP | ((sub ? static_cast<UINT>(sub->items.size()) & 0xFF : 0) << 8);
  }
  return state;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  return insert_item(menu, static_cast<UINT>(-1), true, item_from_flags(flags, id_or_popup, text));
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  return insert_item(menu, position, flags & MF_BYPOSITION, item_from_flags(flags, id_or_popup, text));
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  {
    std::lock_guard lock(g_menu_lock);
    Place place = locate(menu, position, flags & MF_BYPOSITION);
    if (!place) return FALSE;
    // The item keeps its position and data, and keeps its checkability unless it becomes a
    // separator or a popup; everything else comes from the flags.
    MenuItem made = item_from_flags(flags, id_or_popup, text);
    HMENU old = place.item().submenu;
    made.data = place.item().data;
    made.checkable = made.checkable || (place.item().checkable && !made.separator() && !made.submenu);
    place.item() = std::move(made);
    // Replacing a popup item destroys the popup it opened.
    if (old && old != place.item().submenu) destroy_locked(old);
  }
  changed();
  return TRUE;
}

static BOOL remove_item(HMENU menu, UINT position, UINT flags, bool destroy) {
  {
    std::lock_guard lock(g_menu_lock);
    Place place = locate(menu, position, flags & MF_BYPOSITION);
    if (!place) return FALSE;
    HMENU sub = place.item().submenu;
    // Not null: locate has just found the item in this menu, under the same lock.
    Menu* holder = find_menu(place.menu);
    holder->items.erase(holder->items.begin() + place.index);
    // DeleteMenu also destroys the popup tree; RemoveMenu leaves the popup alive, so it can be
    // placed elsewhere.
    if (destroy && sub) destroy_locked(sub);
  }
  changed();
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return remove_item(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return remove_item(menu, position, flags, false); }

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  DWORD previous;
  {
    std::lock_guard lock(g_menu_lock);
    // Even unchecking marks the item checkable. Example: a checked item given MF_UNCHECKED returns
    // 0x0008 and is left unchecked.
    Place place = locate(menu, item, check & MF_BYPOSITION);
    if (!place) return static_cast<DWORD>(-1);
    MenuItem& it = place.item();
    previous = it.state & MF_CHECKED;
    it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
    it.checkable = true;
  }
  changed();
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  UINT previous;
  {
    std::lock_guard lock(g_menu_lock);
    Place place = locate(menu, item, enable & MF_BYPOSITION);
    // -1 for a missing item. Otherwise the result is the old MF_GRAYED|MF_DISABLED bits (0 to 3),
    // and MF_ENABLED clears both.
    if (!place) return -1;
    MenuItem& it = place.item();
    previous = it.state & (MF_GRAYED | MF_DISABLED);
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  }
  changed();
  return static_cast<BOOL>(previous);
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  bool found = false;
  {
    std::lock_guard lock(g_menu_lock);
    HMENU holder = menu;
    // By command, the range is compared against ids only within the menu holding `first`. By
    // position, it is compared against positions in `menu`.
    if (!(flags & MF_BYPOSITION)) {
      Place place = find_command(menu, first);
      if (!place) return FALSE;
      holder = place.menu;
    }
    Menu* m = find_menu(holder);
    if (!m) return FALSE;
    for (size_t i = 0; i < m->items.size(); ++i) {
      MenuItem& it = m->items[i];
      UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : it.id;
      // Every plain item in the range becomes a checkable radio item. Example: with ids 201 to 203
      // and check 202, only 202 ends checked and the call returns TRUE. A `check` outside the
      // range leaves all of them unchecked and returns FALSE.
      if (it.separator() || it.submenu || key < first || key > last) continue;
      it.type |= MFT_RADIOCHECK;
      it.checkable = true;
      if (key == check) {
        it.state |= MF_CHECKED;
        found = true;
      } else {
        it.state &= ~MF_CHECKED;
      }
    }
  }
  changed();
  return found ? TRUE : FALSE;
}
