/*
 * Starts a private desktop for one test process (Xvfb, a D-Bus session daemon, the accessibility
 * bus launcher and openbox), each as a child in its own process group, then points this process's
 * libatspi at that desktop. Desktop::start spawns them in that order, reads the display number and
 * bus address the children write to descriptor 3 through a pipe, and registers one focus listener
 * whose callback appends to the file's globals. Focus events are only taken in while a GLib main
 * context iteration runs, in wait_for and settle; watch picks the process whose events count and
 * clears the record. Keys go in through XTest, and stop ends the groups in reverse start order.
 */
#include "desktop_session.h"

#include "../support/child_process.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>


namespace desktop_test {
namespace {

// Focus events of the watched program, for the one desktop of this test process.
pid_t g_watched = 0;
// Filled only by on_focus, so it grows only while wait_for or settle runs the main context; watch
// empties it, so indices returned by wait_focus stay valid until the next watch.
std::vector<Focus> g_events;

// Takes ownership of a libatspi string and frees it; a null result becomes an empty string, so
// callers test emptiness rather than null.
std::string take(gchar* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// Only these eleven states are ever reported, so a Focus's state names always come from this list
// and any other state in the set is dropped.
const std::pair<AtspiStateType, const char*> kStates[] = {
    {ATSPI_STATE_FOCUSED, "focused"},     {ATSPI_STATE_FOCUSABLE, "focusable"},
    {ATSPI_STATE_SELECTED, "selected"},   {ATSPI_STATE_SELECTABLE, "selectable"},
    {ATSPI_STATE_CHECKABLE, "checkable"}, {ATSPI_STATE_CHECKED, "checked"},
    {ATSPI_STATE_ACTIVE, "active"},       {ATSPI_STATE_SHOWING, "showing"},
    {ATSPI_STATE_ENABLED, "enabled"},     {ATSPI_STATE_SENSITIVE, "sensitive"},
    {ATSPI_STATE_EDITABLE, "editable"},
};

// A missing state set yields an empty set rather than an error.
std::set<std::string> states_of(AtspiAccessible* object) {
  std::set<std::string> states;
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  if (!set) return states;
  for (const auto& [state, name] : kStates)
    if (atspi_state_set_contains(set, state)) states.insert(name);
  g_object_unref(set);
  return states;
}

// The name of the first item below `object` that says it is selected (a combo box's
// list), depth first.
std::string selected_below(AtspiAccessible* object, int depth) {
  // Children at three levels below the starting object are searched (depths 0, 1 and 2), at most
  // 64 per level, so a deeper or later item is not found.
  if (!object || depth > 2) return {};
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count && i < 64; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (!child) continue;
    std::string found;
    // A selected item with an empty name does not count; the search then goes on into that item's
    // own children.
    if (states_of(child).count("selected")) found = take(atspi_accessible_get_name(child, nullptr));
    if (found.empty()) found = selected_below(child, depth + 1);
    g_object_unref(child);
    if (!found.empty()) return found;
  }
  return {};
}

// A role by libatspi 2.46's names: 2.56 calls a push button "button".
std::string role_of(AtspiAccessible* object) {
  if (atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_PUSH_BUTTON) return "push button";
  return take(atspi_accessible_get_role_name(object, nullptr));
}

Focus read_object(AtspiAccessible* object) {
  Focus f;
  // Cleared first so the values read reflect the object now, not what libatspi cached from earlier
  // calls.
  atspi_accessible_clear_cache(object);
  f.name = take(atspi_accessible_get_name(object, nullptr));
  f.role = role_of(object);
  f.description = take(atspi_accessible_get_description(object, nullptr));
  f.states = states_of(object);
  if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
    const gint count = atspi_text_get_character_count(text, nullptr);
    f.text = take(atspi_text_get_text(text, 0, count, nullptr));
    g_object_unref(text);
  }
  if (f.role == "combo box") f.selected_item = selected_below(object, 0);
  if (AtspiAction* action = atspi_accessible_get_action_iface(object)) {
    const gint n = atspi_action_get_n_actions(action, nullptr);
    for (gint i = 0; i < n; ++i) {
      std::string binding = take(atspi_action_get_key_binding(action, i, nullptr));
      if (!binding.empty()) f.key_bindings.push_back(binding);
    }
    g_object_unref(action);
  }
  if (AtspiValue* value = atspi_accessible_get_value_iface(object)) {
    f.has_value = true;
    f.value = atspi_value_get_current_value(value, nullptr);
    g_object_unref(value);
  }
  f.index_in_parent = atspi_accessible_get_index_in_parent(object, nullptr);
  f.child_count = atspi_accessible_get_child_count(object, nullptr);
  if (AtspiAccessible* parent = atspi_accessible_get_parent(object, nullptr)) {
    f.parent_role = role_of(parent);
    f.parent_name = take(atspi_accessible_get_name(parent, nullptr));
    const gint count = atspi_accessible_get_child_count(parent, nullptr);
    // The loop stops at the first hit: for a parent holding an enabled separator, a disabled item
    // and an enabled item, the result is 2.
    for (gint i = 0; i < count && i < 64 && f.first_enabled_sibling < 0; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, nullptr);
      if (!child) continue;
      const std::set<std::string> s = states_of(child);
      const std::string role = role_of(child);
      if (s.count("enabled") && role != "separator") f.first_enabled_sibling = i;
      g_object_unref(child);
    }
    g_object_unref(parent);
  }
  return f;
}

void on_focus(const AtspiEvent* event) {
  // detail1 is 1 when the focused state is set rather than cleared; with g_watched at 0 (before
  // watch or after stop) every event is dropped.
  if (!event || !event->source || event->detail1 != 1 || g_watched <= 0) return;
  if (std::strcmp(event->type, "object:state-changed:focused") != 0) return;
  const guint pid = atspi_accessible_get_process_id(event->source, nullptr);
  if (static_cast<pid_t>(pid) != g_watched) return;
  // The object is read synchronously inside the callback, so the record shows the object as it is
  // when the event is handled, which may be later than when it was sent.
  g_events.push_back(read_object(event->source));
}

// Depth first, the parent before its children, up to 13 levels and 64 children per object; each
// object's cache is cleared before its focused state is tested.
void collect_focused(AtspiAccessible* object, int depth, std::vector<Focus>& out) {
  if (!object || depth > 12) return;
  atspi_accessible_clear_cache(object);
  if (states_of(object).count("focused")) out.push_back(read_object(object));
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count && i < 64; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    collect_focused(child, depth + 1, out);
    if (child) g_object_unref(child);
  }
}

// Every object below `object`, as a screen reader's review cursor walks them.
void collect_all(AtspiAccessible* object, int depth, std::vector<Focus>& out) {
  // Same walk as collect_focused but records every object, so the vector's order is the preorder
  // of the tree.
  if (!object || depth > 12) return;
  out.push_back(read_object(object));
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count && i < 64; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    collect_all(child, depth + 1, out);
    if (child) g_object_unref(child);
  }
}

// The program's accessible application on the bus, or null.
AtspiAccessible* application_of(pid_t pid) {
  // The caller owns the returned reference; every other application's reference is released here.
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return nullptr;
  AtspiAccessible* found = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < count && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == pid)
      found = app;
    else
      g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

// Reads a line a child writes on the pipe's other end, for at most `seconds`.
std::string read_line(int fd, int seconds) {
  // One byte per read so nothing after the newline is consumed; on timeout, end of file or a read
  // error the partial line is returned, and each poll waits at most 100 ms so the deadline is
  // rechecked often.
  std::string line;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

// A fresh private connection per call, registered on the bus before the question is asked; any
// failure along the way gives false.
bool name_has_owner(const std::string& address, const char* name) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  bool owned = false;
  if (connection) {
    if (dbus_bus_register(connection, &error)) owned = dbus_bus_name_has_owner(connection, name, &error);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
  dbus_error_free(&error);
  return owned;
}

}  // namespace

// The environment and argument arrays are built before fork so the child does nothing but set up
// descriptors and exec. The files are opened close-on-exec; dup2 copies do not carry that flag, so
// only descriptors 0 to 3 survive into the new program.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& changes,
            const fs::path& out, const fs::path& err, int pass_fd) {
  std::vector<std::string> entries = child_process::environment_with(changes);
  std::vector<std::string> copy = args;
  const std::vector<char*> envp = child_process::exec_list(entries), argv = child_process::exec_list(copy);
  const int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Read before fork so the child can tell whether the parent died before the death signal was
  // armed.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent is already gone the child has been reparented and PR_SET_PDEATHSIG would never
    // fire, so it leaves at once.
    if (getppid() != parent) _exit(127);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Xvfb's -displayfd 3 and dbus-daemon's --print-address=3 write their answers through this
    // descriptor.
    if (pass_fd >= 0) dup2(pass_fd, 3);
    // execve does not search PATH, so the first argument must be a full path; 127 reports a failed
    // exec.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Set in both parent and child so the group exists whichever runs first, which end_group's kill
  // of the negative pid relies on.
  if (pid > 0) setpgid(pid, pid);
  close(in_fd);
  close(out_fd);
  close(err_fd);
  return pid;
}

// Only the call that reaps the child returns true; once reaped, waitpid fails and later calls
// return false.
bool exited(pid_t pid, int* status) {
  int s = 0;
  if (waitpid(pid, &s, WNOHANG) != pid) return false;
  if (status) *status = s;
  return true;
}

void end_group(pid_t pid, int seconds) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  bool gone = child_process::wait_until([&] { return exited(pid); }, std::chrono::seconds(seconds));
  // What the leader started goes too, whether or not it went by itself.
  kill(-pid, SIGKILL);
  // A leader that ignored SIGTERM is reaped here after the SIGKILL, blocking until it is gone.
  if (!gone) waitpid(pid, nullptr, 0);
}

// Example: role "push button", name "OK", states enabled, focusable and focused, parent dialog
// "Save", index 2 gives: push button "OK" [ enabled focusable focused ] in dialog "Save" at 2.
// States come out in sorted order because they are a set.
std::string Focus::describe() const {
  std::ostringstream out;
  out << role << " \"" << name << "\"";
  if (!text.empty()) out << " text \"" << text << "\"";
  if (!description.empty()) out << " description \"" << description << "\"";
  out << " [";
  for (const std::string& s : states) out << " " << s;
  out << " ]";
  if (!selected_item.empty()) out << " selected item \"" << selected_item << "\"";
  for (const std::string& k : key_bindings) out << " keys:" << k;
  if (child_count > 0) out << " children " << child_count;
  out << " in " << parent_role << " \"" << parent_name << "\" at " << index_in_parent;
  return out.str();
}

bool Desktop::start(const fs::path& folder, std::string* why) {
  const fs::path home = folder / "desktop-home", runtime = folder / "desktop-run";
  fs::create_directories(home);
  fs::create_directories(runtime);
  // Replaces the mode with 0700, the owner-only access a runtime directory is expected to have.
  fs::permissions(runtime, fs::perms::owner_all);
  // Empty values remove these variables, so the children never reach the outer session's display,
  // bus or toolkit platform.
  const std::map<std::string, std::string> base = {
      {"HOME", home.string()}, {"XDG_RUNTIME_DIR", runtime.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"QT_QPA_PLATFORM", ""}, {"AT_SPI_BUS_ADDRESS", ""}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}};

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t x = spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, base,
                        folder / "xvfb.out", folder / "xvfb.err", fds[1]);
  // The parent closes its write end so that read_line sees end of file, and stops, if Xvfb exits
  // without writing.
  close(fds[1]);
  // Recorded before anything else can fail, so stop still ends it when start returns false later.
  if (x > 0) started_.push_back(x);
  // Xvfb writes a display number followed by a newline; "99" becomes the display ":99".
  const std::string number = x > 0 ? read_line(fds[0], 30) : "";
  close(fds[0]);
  if (number.empty()) {
    *why = "Xvfb gave no display";
    return false;
  }
  display_ = ":" + number;
  // Windows come and go while the focus is read: a window gone is simply not there,
  // never Xlib's default handler ending the test.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  x_ = XOpenDisplay(display_.c_str());
  if (!x_) {
    *why = "cannot open " + display_;
    return false;
  }

  // The same array is reused; the first pipe's ends are both closed by now.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t bus = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}, base,
                          folder / "dbus.out", folder / "dbus.err", fds[1]);
  close(fds[1]);
  if (bus > 0) started_.push_back(bus);
  bus_ = bus > 0 ? read_line(fds[0], 30) : "";
  close(fds[0]);
  if (bus_.empty()) {
    *why = "dbus-daemon gave no address";
    return false;
  }

  std::map<std::string, std::string> env = base;
  env["DISPLAY"] = display_;
  env["DBUS_SESSION_BUS_ADDRESS"] = bus_;
  const pid_t launcher = spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, env,
                               folder / "atspi.out", folder / "atspi.err");
  if (launcher > 0) started_.push_back(launcher);
  // Polls up to 30 seconds until some process owns the accessibility bus name on the session bus,
  // opening a new connection each time.
  if (!child_process::wait_until([&] { return name_has_owner(bus_, "org.a11y.Bus"); }, std::chrono::seconds(30))) {
    *why = "the accessibility bus did not start";
    return false;
  }

  const pid_t wm = spawn({"/usr/bin/openbox", "--sm-disable"}, env, folder / "openbox.out", folder / "openbox.err");
  if (wm > 0) started_.push_back(wm);
  auto* display = static_cast<Display*>(x_);
  // Openbox sets this root window property once it manages the screen; a single window value in it
  // counts as started.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const bool managed = child_process::wait_until([&] {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                       &format, &count, &after, &data);
    if (data) XFree(data);
    return got == Success && count == 1;
  }, std::chrono::seconds(30));
  if (!managed) {
    *why = "openbox did not start";
    return false;
  }

  // This process reads the accessibility bus of this desktop.
  setenv("DISPLAY", display_.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
  unsetenv("AT_SPI_BUS_ADDRESS");
  if (atspi_init() != 0) {
    *why = "libatspi did not start";
    return false;
  }
  atspi_ = true;
  // Static, so one listener object is created for the whole process; its callback writes only the
  // file's globals.
  static AtspiEventListener* listener = atspi_event_listener_new_simple(on_focus, nullptr);
  if (!atspi_event_listener_register(listener, "object:state-changed:focused", nullptr)) {
    *why = "cannot listen to focus events";
    return false;
  }
  return true;
}

void Desktop::stop() {
  // Zero makes on_focus drop any event that arrives while the desktop is torn down.
  g_watched = 0;
  if (x_) {
    XCloseDisplay(static_cast<Display*>(x_));
    x_ = nullptr;
  }
  // Last started first: the window manager, the buses, then the X server.
  for (auto it = started_.rbegin(); it != started_.rend(); ++it) end_group(*it);
  started_.clear();
}

// "ctrl+shift+t" splits on '+' into Control_L, Shift_L and t; keys go down in that order and come
// up in reverse.
void Desktop::key(const std::string& combination) {
  auto* display = static_cast<Display*>(x_);
  if (!display) return;
  std::vector<std::string> parts;
  std::stringstream in(combination);
  for (std::string part; std::getline(in, part, '+');) parts.push_back(part);
  std::vector<KeyCode> codes;
  for (const std::string& part : parts) {
    std::string name = part;
    if (part == "ctrl") name = "Control_L";
    else if (part == "shift") name = "Shift_L";
    else if (part == "alt") name = "Alt_L";
    const KeySym sym = XStringToKeysym(name.c_str());
    codes.push_back(XKeysymToKeycode(display, sym));
  }
  for (KeyCode c : codes) {
    const auto press = [&] {
      XTestFakeKeyEvent(display, c, True, 0);
      XSync(display, False);
    };
    // With a pacer each press is flushed to the server and handed over, so the pacer can wait
    // between presses; without one the presses stay buffered until the final XSync.
    if (pacer_) pacer_(press);
    else XTestFakeKeyEvent(display, c, True, 0);
  }
  // Releases are never paced: all of them go out together, last key first.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, 0);
  XSync(display, False);
}

void Desktop::type(const std::string& text) {
  auto* display = static_cast<Display*>(x_);
  if (!display) return;
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  // Each byte is used as a keysym directly, which matches printable ASCII; a byte with no key on
  // the keyboard map is skipped.
  for (unsigned char c : text) {
    const KeySym sym = c;  // printable ASCII keysyms are the characters themselves
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (!code) continue;
    // 'A' maps to the key whose unshifted keysym is 'a', so the two differ and Shift is held
    // around it.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(display, shift, True, 0);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    if (shifted) XTestFakeKeyEvent(display, shift, False, 0);
  }
  XSync(display, False);
}

pid_t Desktop::keyboard_owner() {
  unsigned long window = 0;
  return keyboard_window(&window);
}

std::string Desktop::keyboard_window_title() {
  unsigned long window = 0;
  // A pid of 0 means no window carrying _NET_WM_PID was found, and the title is then empty.
  if (!keyboard_window(&window) || !window) return "";
  auto* display = static_cast<Display*>(x_);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // Asks for up to 1024 32-bit units of UTF8_STRING; for this 8-bit property count is the number
  // of bytes.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

pid_t Desktop::keyboard_window(unsigned long* top) {
  auto* display = static_cast<Display*>(x_);
  if (!display) return 0;
  Window focus = 0;
  int revert = 0;
  // None (0) or PointerRoot as the focus means the loop does not run and 0 is returned.
  XGetInputFocus(display, &focus, &revert);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  // The window with the keyboard may be an inner one: its top-level carries the process.
  for (int depth = 0; focus && focus != PointerRoot && depth < 16; ++depth) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, focus, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success && data && count == 1) {
      // Xlib hands back 32-bit format properties as an array of long, hence the read as unsigned
      // long.
      const pid_t pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
      XFree(data);
      *top = focus;
      return pid;
    }
    if (data) XFree(data);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    // A window directly below the root without the property ends the search with 0; *top is
    // written only on success.
    if (parent == root) break;
    focus = parent;
  }
  return 0;
}

void Desktop::watch(pid_t pid) {
  g_watched = pid;
  g_events.clear();
}

// Each round drains pending GLib events without blocking, which is when on_focus runs, then tests
// done; done is tested once more after the deadline passes before false is returned.
bool Desktop::wait_for(const std::function<bool()>& done, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Rescans from `from` on every round and returns the first match, or -1 once the time is up.
int Desktop::wait_focus(size_t from, const std::function<bool(const Focus&)>& matches, int seconds) {
  int found = -1;
  wait_for([&] {
    for (size_t i = from; i < g_events.size(); ++i)
      if (matches(g_events[i])) {
        found = static_cast<int>(i);
        return true;
      }
    return false;
  }, seconds);
  return found;
}

void Desktop::settle() {
  // Signals the program sent before it answers a call come before the answer.
  if (AtspiAccessible* app = application_of(g_watched)) {
    g_free(atspi_accessible_get_name(app, nullptr));
    g_object_unref(app);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

const std::vector<Focus>& Desktop::focus_events() const { return g_events; }

std::string Desktop::focus_log(size_t from) const {
  std::string log;
  // With no events at all, the applications on the bus are listed instead, with -1 as the count
  // when the desktop cannot be read.
  if (g_events.empty()) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint count = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : -1;
    log += "  applications on the bus: " + std::to_string(count) + "\n";
    for (gint i = 0; i < count; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      log += "    " + take(atspi_accessible_get_name(app, nullptr)) + " pid " +
             std::to_string(atspi_accessible_get_process_id(app, nullptr)) + "\n";
      g_object_unref(app);
    }
    if (desktop) g_object_unref(desktop);
  }
  for (size_t i = from; i < g_events.size(); ++i) log += "  focus " + std::to_string(i) + ": " + g_events[i].describe() + "\n";
  // Since an empty record always adds the application list, the placeholder only appears when
  // events exist but none at or after `from`.
  return log.empty() ? "  (no focus event)\n" : log;
}

// Only windows in the active state are searched; an inactive window's focused objects are left
// out.
std::vector<Focus> Desktop::focused_now() {
  std::vector<Focus> out;
  AtspiAccessible* app = application_of(g_watched);
  if (!app) return out;
  const gint count = atspi_accessible_get_child_count(app, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* window = atspi_accessible_get_child_at_index(app, i, nullptr);
    if (!window) continue;
    if (states_of(window).count("active")) collect_focused(window, 0, out);
    g_object_unref(window);
  }
  g_object_unref(app);
  return out;
}

// Returns nothing when the watched process has no accessible application on the bus.
std::vector<Focus> Desktop::active_window_objects() {
  std::vector<Focus> out;
  AtspiAccessible* app = application_of(g_watched);
  if (!app) return out;
  const gint count = atspi_accessible_get_child_count(app, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* window = atspi_accessible_get_child_at_index(app, i, nullptr);
    if (!window) continue;
    if (states_of(window).count("active")) collect_all(window, 0, out);
    g_object_unref(window);
  }
  g_object_unref(app);
  return out;
}

}  // namespace desktop_test
