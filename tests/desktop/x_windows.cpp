/*
 * Answers questions about a test desktop's windows over an Xlib connection of its own, and lets
 * that connection create, focus and grab keys as a second client. open must come before any query.
 * It installs a process-wide X error handler that ignores errors, so reads of windows that vanish
 * meanwhile simply give 0, -1 or an empty string. The searches walk the window tree from the root,
 * match windows by _NET_WM_PID, and read properties through cardinal and title_of.
 */
#include "x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <functional>
#include <vector>

namespace desktop_test {
namespace {

// The connection is kept as void* so the header needs no Xlib, and this casts it back.
Display* d(void* handle) { return static_cast<Display*>(handle); }

// Gives the first item of a 32-bit property of the given type, or -1 when the property is missing,
// empty or of another format, or the window is gone. Xlib hands format-32 data as C longs, hence
// the unsigned long read.
long cardinal(Display* display, Window window, const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 2, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data && count >= 1 && format == 32)
    value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return value;
}

// Reads only _NET_WM_NAME as UTF8_STRING, up to 1024 32-bit units, so at most 4096 bytes. With
// format 8, count is in bytes. A window titled only through WM_NAME gives an empty title.
std::string title_of(Display* display, Window window) {
  Atom actual;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &actual, &format, &count, &after, &data) ==
          Success &&
      data)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

// Every window below `window`, depth first (frames of the window manager included).
void walk(Display* display, Window window, int depth, const std::function<void(Window)>& visit) {
  // Starting at the root with depth 0, the walk visits windows down to eleven levels below the
  // root.
  if (depth > 10) return;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &n)) return;
  // The children are copied before XFree, since the recursion below still needs them.
  std::vector<Window> list(children, children + n);
  if (children) XFree(children);
  for (Window child : list) {
    // Each window is visited before its children, so a window manager's frame is seen before the
    // client window inside it.
    visit(child);
    walk(display, child, depth + 1, visit);
  }
}

}  // namespace

XClient::~XClient() { close(); }

void XClient::close() {
  // Nulling the handle makes a second close, such as the destructor's after an explicit close, do
  // nothing.
  if (display_) XCloseDisplay(d(display_));
  display_ = nullptr;
}

bool XClient::open(const std::string& display) {
  // Windows come and go while they are read: a window gone is simply not there.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  display_ = XOpenDisplay(display.c_str());
  return display_ != nullptr;
}

unsigned long XClient::main_window(pid_t pid, const std::string& title_part) {
  Display* display = d(display_);
  Window found = 0;
  walk(display, DefaultRootWindow(display), 0, [&](Window w) {
    // The first match in walk order wins. A window without _NET_WM_PID reads as -1 and never
    // matches.
    if (found || cardinal(display, w, "_NET_WM_PID", XA_CARDINAL) != pid) return;
    XWindowAttributes a;
    // Override-redirect windows such as menus are skipped. An empty title_part matches any title.
    if (!XGetWindowAttributes(display, w, &a) || a.override_redirect) return;
    if (title_of(display, w).find(title_part) != std::string::npos) found = w;
  });
  return found;
}

bool XClient::viewable(unsigned long window) {
  XWindowAttributes a;
  // IsViewable also needs every ancestor mapped, so a window inside an unmapped frame reads as not
  // viewable.
  return window && XGetWindowAttributes(d(display_), window, &a) && a.map_state == IsViewable;
}

long XClient::wm_state(unsigned long window) {
  Display* display = d(display_);
  // The property's type is the WM_STATE atom itself. A window without the property, such as a
  // withdrawn one, gives -1.
  return cardinal(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False));
}

unsigned long XClient::other_window(pid_t pid, unsigned long not_this) {
  Display* display = d(display_);
  Window found = 0;
  walk(display, DefaultRootWindow(display), 0, [&](Window w) {
    // Any viewable window of the process other than not_this matches, override-redirect ones
    // included.
    if (found || w == not_this || cardinal(display, w, "_NET_WM_PID", XA_CARDINAL) != pid) return;
    XWindowAttributes a;
    if (XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable) found = w;
  });
  return found;
}

bool XClient::tray_owned() {
  Display* display = d(display_);
  // On screen 0, for example, the selection is _NET_SYSTEM_TRAY_S0.
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != 0;
}

bool XClient::popup_shown(pid_t pid, unsigned long except) {
  Display* display = d(display_);
  bool shown = false;
  walk(display, DefaultRootWindow(display), 0, [&](Window w) {
    if (shown || w == except || cardinal(display, w, "_NET_WM_PID", XA_CARDINAL) != pid) return;
    XWindowAttributes a;
    shown = XGetWindowAttributes(display, w, &a) && a.override_redirect && a.map_state == IsViewable;
  });
  return shown;
}

unsigned long XClient::show_focus_window(const std::string& title) {
  Display* display = d(display_);
  // The window is tagged with this test process's pid, so searches for the program's pid never
  // find it.
  const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 300, 200, 0, 0, 0xFFFFFF);
  XChangeProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
                  8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, w, StructureNotifyMask);
  XMapWindow(display, w);
  XEvent event;
  // Focus cannot be given to an unviewable window, so this blocks until MapNotify. Other structure
  // events are dropped.
  do XWindowEvent(display, w, StructureNotifyMask, &event);
  while (event.type != MapNotify);
  focus(w);
  return w;
}

void XClient::focus(unsigned long window) {
  // XSync returns only once the server has handled the request, so a following focus check sees
  // the change.
  XSetInputFocus(d(display_), window, RevertToParent, CurrentTime);
  XSync(d(display_), False);
}

bool XClient::hold_key(const std::string& key, bool ctrl, bool alt) {
  Display* display = d(display_);
  // Gives false when the name is unknown or the key is not in the keymap.
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
  if (!code) return false;
  unsigned int mask = (ctrl ? ControlMask : 0) | (alt ? Mod1Mask : 0);
  // Passive grabs match the exact modifier state, so each combination is also grabbed with Caps
  // Lock (LockMask), Num Lock (Mod2Mask) and both.
  for (const unsigned int lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
    XGrabKey(display, code, mask | lock, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  return true;
}

}  // namespace desktop_test
