// Notifications from controls to their parent, sent only for what the user did.
#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {
// Nesting depth of live ProgrammaticChange objects. A counter, so an inner scope ending does not
// end the outer one.
int g_programmatic = 0;
}

bool programmatic_change() { return g_programmatic > 0; }
ProgrammaticChange::ProgrammaticChange() { ++g_programmatic; }
ProgrammaticChange::~ProgrammaticChange() { --g_programmatic; }

// The control id goes in the low word and the code in the high word. Nothing is sent for an
// unknown control, one without a parent, or one being destroyed.
void notify_parent_command(HWND control, WORD code) {
  Window* w = window_from_handle(control);
  if (!w || !w->parent || w->destroying) return;
  SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(control));
}

// Fills the caller's header, or a zeroed local one, with the sender, id and code. Returns the
// parent's answer, or 0 when nothing was sent.
LRESULT notify_parent(HWND control, UINT code, NMHDR* header) {
  Window* w = window_from_handle(control);
  if (!w || !w->parent || w->destroying) return 0;
  NMHDR local{};
  NMHDR* h = header ? header : &local;
  h->hwndFrom = control;
  h->idFrom = static_cast<UINT_PTR>(w->id);
  h->code = code;
  return SendMessageW(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(h));
}

}  // namespace win32
