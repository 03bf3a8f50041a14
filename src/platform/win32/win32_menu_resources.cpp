// Menus from the program's menu templates.
#include "platform/win32/win32_menu_internal.h"

#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"




using namespace win32::menus;

// ---- resources ----

void register_menu_template(int id, const MenuTemplate* templ) {
  // The map keeps only the pointer, so a registered template must stay alive for as long as
  // LoadMenuW may read it; registering an id again replaces the earlier template.
  std::lock_guard lock(g_menu_lock);
  g_templates[id] = templ;
}

static HMENU build_menu(const std::vector<MenuTemplateItem>& items, bool popup, int depth) {
  HMENU handle = new_menu(popup);
  for (const MenuTemplateItem& item : items) {
    if (item.flags & MF_SEPARATOR) {
      AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
    } else if (!item.children.empty() || (item.flags & MF_POPUP)) {
      // Past kMaxDepth levels the children are dropped and an empty popup takes their place, so a
      // deeply nested template still loads.
      HMENU sub = depth < kMaxDepth ? build_menu(item.children, true, depth + 1) : new_menu(true);
      AppendMenuW(handle, item.flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text);
    } else {
      AppendMenuW(handle, item.flags, item.id, item.text);
    }
  }
  return handle;
}

HMENU LoadMenuW(HINSTANCE, LPCWSTR name) {
  if (!name) return nullptr;
  int id = 0;
  // Either an integer resource id, or a string such as "#128" read as the decimal id 128; any
  // other named resource gives null.
  if (IS_INTRESOURCE(name)) {
    id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  } else if (name[0] == L'#') {
    id = static_cast<int>(wcstol(name + 1, nullptr, 10));
  } else {
    return nullptr;
  }
  const MenuTemplate* templ = nullptr;
  {
    std::lock_guard lock(g_menu_lock);
    auto it = g_templates.find(id);
    if (it == g_templates.end()) return nullptr;
    templ = it->second;
  }
  // Each call builds a fresh tree whose top level is a bar menu, not a popup.
  return build_menu(templ->items, false, 0);
}
