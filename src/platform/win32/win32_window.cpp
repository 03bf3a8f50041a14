// Window classes and windows on Qt widgets: creation and destruction, window data,
// text, show state, focus and geometry.
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_system.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMainWindow>
#include <QResizeEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cwctype>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace win32 {
namespace {

// Dynamic property holding a widget's window handle as a qulonglong. window_from_widget reads it
// while walking up the parents, and DestroyWindow clears it under the same name so a widget
// waiting for deferred deletion no longer resolves to a window.
const char kHandleProperty[] = "win32_hwnd";

// Keyed by class_key, so "MyClass" and "MYCLASS" are one class. Each Window keeps a pointer to its
// WindowClass here, and std::map keeps element addresses stable when other classes are inserted.
std::map<std::wstring, WindowClass> g_classes;  // by lower-case name
// Any thread asks whether a window exists (PostMessageW), at exit too: never destroyed.
struct Registry {
  std::mutex mutex;
  std::unordered_map<uintptr_t, Window*> windows;
};
// The function-local static is set up on first use in a thread-safe way. Every lookup, insertion
// and removal of a handle locks its mutex.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}
// Handles start at 0x10010 and rise by 4 per window, so they are not reused within a run. They
// also sit above the 0x10000 range that IS_INTRESOURCE treats as a number. Because they only grow,
// the lowest handle is the earliest-created window, which FindWindowW relies on.
uintptr_t g_next_handle = 0x10010;
// Windows that DestroyWindow has finished with wait here. collect_dead_windows deletes them only
// when loop_depth() is zero.
std::vector<Window*> g_dead;
// ShowCursor's display counter, starting at 0. While it is negative, the blank override cursor is
// in force.
int g_cursor_count = 0;

std::wstring lower(const std::wstring& s) {
  std::wstring out = s;
  // Applies towlower to each character under the current C locale; the length never changes.
  for (auto& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

// A null name gives an empty key. A numbered name such as MAKEINTRESOURCEW(42) gives L"#42", and
// any other name gives its lower-case form.
std::wstring class_key(LPCWSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name));
  return lower(name);
}

// Example: a style with WS_POPUP alone has neither bit, so it is bare. Any WS_CAPTION or
// WS_THICKFRAME bit makes it framed.
bool is_bare(DWORD style) { return !(style & (WS_CAPTION | WS_THICKFRAME)); }

// Needs an exact match with a screen's geometry. A rectangle one pixel short or shifted by one
// pixel covers no screen.
bool covers_a_screen(const QRect& rect) {
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->geometry() == rect) return true;
  return false;
}

// The window manager's full-screen state of a top-level window (_NET_WM_STATE_FULLSCREEN
// on X11); the place and size the program gives stay its own.
void set_full_screen_state(QWidget* widget, bool full_screen) {
  // Returns when the state already matches, so no state change is asked of the platform for
  // nothing.
  if (!widget || widget->isFullScreen() == full_screen) return;
  widget->setWindowState(widget->windowState().setFlag(Qt::WindowFullScreen, full_screen));
}

// Climbs parent handles to the root window. If a parent handle is no longer registered, the walk
// ends in null and no widget is returned.
QWidget* top_widget_of(Window* w) {
  while (w && w->parent) w = window_from_handle(w->parent);
  return w ? w->widget.data() : nullptr;
}

// ShowWindow is minimising a window: its WM_SIZE comes once the window shows minimised,
// so that what the procedure does then (hiding it) is what stays, as on Windows.
int g_showing_minimised = 0;

// The frame of a top-level window: the client sits under the menu bar. Closing and
// resizing become the window's messages.
class FrameWindow : public QMainWindow {
 public:
  // Keeps only the handle, not the Window, so every event looks the window up again and finds
  // nothing once it has been destroyed.
  explicit FrameWindow(HWND hwnd) : hwnd_(hwnd) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Ignoring the event keeps Qt from closing the frame itself. The request instead goes to the
    // window procedure as a posted WM_SYSCOMMAND with SC_CLOSE, and the procedure decides whether
    // the window goes.
    event->ignore();
    if (IsWindow(hwnd_)) PostMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void changeEvent(QEvent* event) override {
    QMainWindow::changeEvent(event);
    // While ShowWindow is minimising, g_showing_minimised is non-zero and nothing is sent here;
    // ShowWindow sends WM_SIZE itself once the window shows minimised.
    if (event->type() == QEvent::WindowStateChange && !g_showing_minimised) send_size(hwnd_);
    // When a gained activation is reported by activation_overtaken, the window gets neither
    // WM_ACTIVATE nor the delayed focus restore.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && activation_overtaken(this)) return;
    if (event->type() == QEvent::ActivationChange && IsWindow(hwnd_)) {
      // Sent synchronously, so the procedure runs before Qt finishes handling the activation
      // change.
      SendMessageW(hwnd_, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
      if (isActiveWindow()) focus_back_later(hwnd_);
    }
  }

 public:
  // Sends nothing until WM_CREATE has returned (created is set afterwards), nor for a window with
  // no client widget. Example: a 640x480 client area gives lParam MAKELPARAM(640, 480) =
  // 0x01E00280.
  static void send_size(HWND hwnd) {
    Window* w = window_from_handle(hwnd);
    if (!w || !w->created || !w->client) return;
    WPARAM kind = SIZE_RESTORED;
    // Minimised is checked first, so a window that is both minimised and maximised in Qt's state
    // reports SIZE_MINIMIZED.
    if (w->widget && w->widget->isMinimized()) kind = SIZE_MINIMIZED;
    else if (w->widget && w->widget->isMaximized()) kind = SIZE_MAXIMIZED;
    const QSize s = w->client->size();
    SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(s.width(), s.height()));
  }

 private:
  HWND hwnd_;
};

// The client area reports its size changes. Keys its procedure passed on end here:
// no Tab navigation of Qt's own and no passing up to the frame, as on Windows. It is
// named by its window's text, as Windows names a window's client area: a main window
// with no controls in focus is still something a screen reader can name.
class ClientWidget : public QWidget {
 public:
  ClientWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {}

 protected:
  bool event(QEvent* event) override {
    // Accepting and returning true stops key events here, so Qt neither moves focus on Tab nor
    // passes the key to the parent widget.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      event->accept();
      return true;
    }
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Each size change, including the first layout, becomes WM_SIZE. send_size drops it while the
    // window is still being created.
    FrameWindow::send_size(hwnd_);
  }

 private:
  HWND hwnd_;
};

void tag_widget(QWidget* widget, HWND hwnd) {
  // A null widget is skipped. The handle is stored by value, so the property outlives the handle's
  // registration until DestroyWindow clears it.
  if (widget) widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(hwnd)));
}

HWND make_handle_value() {
  // Example: the first call returns 0x10010 and the second returns 0x10014.
  const uintptr_t v = g_next_handle;
  g_next_handle += 4;
  return reinterpret_cast<HWND>(v);
}

// set_received_activation_token and take_received_activation_token both lock this mutex, so the
// token may be stored from one thread and taken on another.
std::mutex g_token_mutex;
std::string g_received_token;

// The desktop lets a window come to the front when it carries the token of the user's
// action (the second start that handed files over).
void apply_activation_token(const std::string& token) {
  // An empty token means no user action was handed over, so the environment stays unchanged.
  if (token.empty()) return;
  // Qt's Wayland platform hands this variable to the compositor with the next activation.
  if (QGuiApplication::platformName() == QLatin1String("wayland"))
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
}

}  // namespace

// Once the activation has settled: Qt gives an activated window's focus widget the
// keyboard without telling the screen reader, and none at all when the window lost it
// while disabled under a dialog.
void focus_back_later(HWND hwnd) {
  // A zero-delay single shot runs once control returns to the event loop, after the activation's
  // own events. The lambda captures the handle, not the Window, so a window destroyed meanwhile is
  // simply not found.
  QTimer::singleShot(0, qApp, [hwnd] {
    Window* w = window_from_handle(hwnd);
    if (w && w->widget && w->widget->isActiveWindow()) focus_back_in(w);
  });
}

void focus_back_in(Window* w) {
  // Only enabled top-level windows are handled; children and disabled windows keep whatever focus
  // Qt gave them.
  if (!w || !w->widget || w->parent || !w->widget->isEnabled()) return;
  QWidget* top = w->widget;
  QWidget* now = top->focusWidget();
  auto* bar = qobject_cast<QMenuBar*>(now);
  // A bar in menu mode keeps the keyboard; one that left it hands it back.
  if (bar && bar->activeAction()) return;
  // A candidate must belong to this top-level window, be visible and enabled, and accept focus.
  const auto usable = [top](QWidget* widget) {
    return widget && widget->window() == top && widget->isVisible() && widget->isEnabled() &&
           widget->focusPolicy() != Qt::NoFocus;
  };
  // Focus is placed again only when nothing holds it, the menu bar holds it, or its holder is
  // hidden. The candidates are tried in order: the widget kept by EnableWindow, the widget focused
  // before the menu bar, then a framed window's client area.
  if (!now || bar || !now->isVisible()) {
    QWidget* target = nullptr;
    if (usable(w->focus_kept)) target = w->focus_kept;
    else if (bar && usable(focus_before_menu_bar(bar))) target = focus_before_menu_bar(bar);
    else if (w->frame && usable(w->client)) target = w->client;
    if (!target) return;
    target->setFocus(Qt::ActiveWindowFocusReason);
    // Read back because setFocus may land on a focus proxy or not take effect, and the
    // announcement must name what actually holds the focus.
    now = QApplication::focusWidget();
  }
  // Cleared once focus is back, so a stale saved widget is not restored at a later activation.
  w->focus_kept = nullptr;
  if (now && now->window() == top) announce_focus(now);
}

void window_text_changed(Window* w) {
  if (!w) return;
  // A top-level window's title is its frame's; its client area stays unnamed.
  if (!w->parent) return;
  // Only a child window whose widget is a plain ClientWidget gets a name; a control made by a
  // class factory is not renamed here.
  if (auto* area = dynamic_cast<ClientWidget*>(w->widget.data())) name_control(area, to_qstring(w->text));
}

QWidget* frame_of_client_area(const QObject* object) {
  auto* area = dynamic_cast<const ClientWidget*>(object);
  auto* frame = area ? dynamic_cast<FrameWindow*>(area->parentWidget()) : nullptr;
  // The frame is returned only when the area is its central widget, not just any ClientWidget
  // inside it.
  return frame && frame->centralWidget() == area ? frame : nullptr;
}

QWidget* client_area_of_frame(const QObject* object) {
  auto* frame = dynamic_cast<const FrameWindow*>(object);
  QWidget* area = frame ? frame->centralWidget() : nullptr;
  // The central widget counts only if it is a ClientWidget; a custom top widget yields null.
  return dynamic_cast<ClientWidget*>(area) ? area : nullptr;
}

void set_received_activation_token(const std::string& token) {
  std::lock_guard<std::mutex> lock(g_token_mutex);
  g_received_token = token;
}

std::string take_received_activation_token() {
  std::lock_guard<std::mutex> lock(g_token_mutex);
  // std::exchange leaves the stored token empty, so each token is applied at most once.
  return std::exchange(g_received_token, std::string());
}

void raise_window(QWidget* widget) {
  // The offscreen platform of tests has no stacking order to change.
  static const bool can_raise = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (can_raise) widget->raise();
  // Called before activateWindow so the request is recorded ahead of the activation events it
  // causes.
  activation_asked(widget);
  widget->activateWindow();
  QApplication::setActiveWindow(widget);
}

Window* window_from_handle(HWND hwnd) {
  // A null handle returns at once, without taking the lock.
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> lock(registry().mutex);
  auto it = registry().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == registry().windows.end() ? nullptr : it->second;
}

Window* window_from_widget(const QObject* object) {
  // Walks up the QObject parents until a widget carries the handle property. A non-widget ancestor
  // or an untagged top-level widget ends the search with null, so a control inside a child window
  // resolves to the nearest tagged ancestor.
  for (const QObject* o = object; o; o = o->parent()) {
    if (!o->isWidgetType()) return nullptr;
    const QVariant v = o->property(kHandleProperty);
    if (v.isValid()) return window_from_handle(reinterpret_cast<HWND>(static_cast<uintptr_t>(v.toULongLong())));
    // Popups and other top-level windows of Qt's own belong to no window of ours.
    if (static_cast<const QWidget*>(o)->isWindow()) return nullptr;
  }
  return nullptr;
}

// Built-in classes get CS_DBLCLKS and the builtin flag; create_window tests that flag so their
// windows are not reported to ipc_window_created. operator[] replaces any class of the same name,
// whereas RegisterClassExW refuses duplicates.
void register_builtin_class(const wchar_t* name, WNDPROC proc, WidgetFactory factory) {
  WindowClass c;
  c.name = name;
  c.proc = proc;
  c.factory = std::move(factory);
  c.builtin = true;
  c.style = CS_DBLCLKS;
  g_classes[lower(name)] = std::move(c);
}

const WindowClass* find_window_class(const std::wstring& name) {
  // The name is only lower-cased, not passed through class_key, so a "#n" key must be given in
  // that form to match a numbered class.
  auto it = g_classes.find(lower(name));
  return it == g_classes.end() ? nullptr : &it->second;
}

void collect_dead_windows() {
  // Inside a nested message loop the Windows stay alive; they are freed by a later call made at
  // depth zero.
  if (loop_depth() > 0) return;
  for (Window* w : g_dead) delete w;
  g_dead.clear();
}

void set_widget_handle(QWidget* widget, HWND hwnd) { tag_widget(widget, hwnd); }

// Creates a window of any class; dialogs use it for themselves and their controls.
HWND create_window(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, LPVOID param,
                   const std::function<QWidget*(Window*)>& make_top_widget) {
  // Records the calling thread as the UI thread.
  mark_ui_thread();
  const std::wstring key = class_key(class_name);
  auto cit = g_classes.find(key);
  if (cit == g_classes.end()) {
    SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
    return nullptr;
  }
  const WindowClass* wc = &cit->second;
  const bool child = (style & WS_CHILD) != 0;
  Window* parent_window = window_from_handle(parent);
  // A WS_CHILD window needs a registered parent. It fails before anything is allocated, and
  // nothing is sent to the class procedure.
  if (child && !parent_window) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
    return nullptr;
  }

  auto* w = new Window();
  w->handle = make_handle_value();
  w->window_class = wc;
  w->proc = wc->proc;
  w->style = style;
  w->ex_style = ex_style;
  w->text = title ? title : L"";
  w->instance = instance;
  // The extra bytes are kept as 8-byte slots, rounded up. Example: a window_extra of 12 gives (12
  // + 7) / 8 = 2 slots, so indexes 0 to 15 are usable.
  w->extra.assign(static_cast<size_t>((wc->window_extra + 7) / 8), 0);
  if (child) {
    w->parent = parent;
    // For a child, menu_or_id carries the control id rather than a menu.
    w->id = static_cast<int>(reinterpret_cast<intptr_t>(menu_or_id));
  } else {
    // The owner is the root of the given parent, so a top-level window created with a control as
    // its parent is owned by that control's top-level window.
    w->owner = parent_window ? GetAncestor(parent, GA_ROOT) : nullptr;
    w->menu = menu_or_id;
    // A class menu given by number is loaded only when the caller passed no menu.
    if (!w->menu && wc->menu_resource_id) w->menu = LoadMenuW(wc->instance, MAKEINTRESOURCEW(wc->menu_resource_id));
  }
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    // The window is registered before any widget is made or message sent, so IsWindow and the
    // messages sent during creation (WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE) find it.
    registry().windows[reinterpret_cast<uintptr_t>(w->handle)] = w;
  }
  const HWND hwnd = w->handle;

  if (child) {
    // A child widget goes into the parent's client area when it has one, else into its main
    // widget.
    QWidget* host = parent_window->client ? parent_window->client.data() : parent_window->widget.data();
    // A factory may return null; the window then gets a plain focusable ClientWidget.
    QWidget* widget = wc->factory ? wc->factory(w, host) : nullptr;
    if (!widget) {
      widget = new ClientWidget(hwnd, host);
      widget->setFocusPolicy(Qt::StrongFocus);
    }
    if (!widget->parentWidget()) widget->setParent(host);
    w->widget = widget;
    // A child window's client area is its own widget unless the factory already set one.
    if (!w->client) w->client = widget;
    tag_widget(widget, hwnd);
    window_text_changed(w);
    // CW_USEDEFAULT places a child at 0 on that axis, and negative sizes clamp to 0.
    widget->setGeometry(x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y, std::max(width, 0),
                        std::max(height, 0));
    widget->setEnabled(!(style & WS_DISABLED));
    if (style & WS_VISIBLE) widget->show();
    else widget->hide();
    // Children are kept in creation order, which is the order GetWindow, GetDlgItem and
    // DestroyWindow follow.
    parent_window->children.push_back(hwnd);
  } else {
    QWidget* top = nullptr;
    if (make_top_widget) {
      // The caller supplies the top-level widget; dialogs use this path. No frame is built, and
      // w->client is set only if the callback set it.
      top = make_top_widget(w);
    } else {
      QWidget* owner_widget = w->owner ? top_widget_of(window_from_handle(w->owner)) : nullptr;
      auto* frame = new FrameWindow(hwnd);
      if (owner_widget) {
        // Qt::Window keeps the frame a separate top-level window while making the owner's widget
        // its parent.
        frame->setParent(owner_widget, Qt::Window);
      }
      auto* client = new ClientWidget(hwnd, frame);
      client->setMouseTracking(true);
      client->setFocusPolicy(Qt::StrongFocus);
      frame->setCentralWidget(client);
      frame->setMouseTracking(true);
      w->frame = frame;
      w->client = client;
      tag_widget(client, hwnd);
      top = frame;
      // A default or non-positive size falls back to 500 x 300.
      const int cx = (width == CW_USEDEFAULT || width <= 0) ? 500 : width;
      const int cy = (height == CW_USEDEFAULT || height <= 0) ? 300 : height;
      frame->resize(cx, cy);
      // Without an x the platform chooses the position; y is used only together with x.
      if (x != CW_USEDEFAULT) frame->move(x, y);
    }
    w->widget = top;
    if (!w->client) w->client = top;
    tag_widget(top, hwnd);
    top->setWindowTitle(to_qstring(w->text));
    window_text_changed(w);
    top->setEnabled(!(style & WS_DISABLED));
    if (w->menu) attach_menu_bar(w, w->menu);
    // Only application classes built with the default frame are reported to ipc_window_created,
    // which is also what FindWindowW's ipc_find_window fallback covers.
    if (!wc->builtin && !make_top_widget) ipc_window_created(w);
  }

  if (!child) {
    MINMAXINFO mmi{};
    // The offered maximum is the primary screen's size, or 1920 x 1080 when there is no screen.
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1920, 1080);
    mmi.ptMaxSize = POINT{screen.width(), screen.height()};
    mmi.ptMaxTrackSize = mmi.ptMaxSize;
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // Only the minimum track size is applied, and only when the procedure set a positive value;
    // IsWindow covers a procedure that destroyed the window while handling the message.
    if (IsWindow(hwnd) && w->widget && (mmi.ptMinTrackSize.x > 0 || mmi.ptMinTrackSize.y > 0))
      w->widget->setMinimumSize(mmi.ptMinTrackSize.x, mmi.ptMinTrackSize.y);
  }

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu_or_id;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;
  // A zero result from WM_NCCREATE refuses creation. The window is destroyed unless the procedure
  // already did so.
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_NCCREATE while still returning non-zero.
  if (!IsWindow(hwnd)) return nullptr;
  // A result of -1 from WM_CREATE refuses creation; any other value goes on.
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE, as a refused creation leaves it
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  // Set only now, so WM_SIZE from layout during creation is held back until the procedure has seen
  // WM_CREATE.
  w->created = true;
  // A top-level window is shown only after WM_CREATE, through ShowWindow so it is raised and gets
  // WM_SHOWWINDOW. A child was already shown or hidden when its widget was made.
  if (!child && (style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

}  // namespace win32

using namespace win32;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // A class needs a name and a procedure; anything else is left as given.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring key = class_key(wc->lpszClassName);
  // Registering a second class under the same key (the same name in any case) fails, and the first
  // class stays.
  if (g_classes.count(key)) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  WindowClass c;
  // A numbered class keeps its "#n" key as its name, which GetClassNameW and FindWindowW later
  // see.
  c.name = IS_INTRESOURCE(wc->lpszClassName) ? key : std::wstring(wc->lpszClassName);
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  c.instance = wc->hInstance;
  c.icon = wc->hIcon;
  c.cursor = wc->hCursor;
  c.background = wc->hbrBackground;
  // A numbered menu becomes menu_resource_id, which create_window loads. A string name is only
  // stored.
  if (wc->lpszMenuName) {
    if (IS_INTRESOURCE(wc->lpszMenuName))
      c.menu_resource_id = static_cast<int>(reinterpret_cast<uintptr_t>(wc->lpszMenuName));
    else
      c.menu_name = wc->lpszMenuName;
  }
  c.window_extra = wc->cbWndExtra;
  g_classes[key] = std::move(c);
  // Atoms start at 0xC000 and count up on each successful registration. The atom is not recorded
  // in the class, so classes are looked up by name only.
  static ATOM next_atom = 0xC000;
  return next_atom++;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  // The instance argument is ignored; only the name decides which class goes.
  return g_classes.erase(class_key(class_name)) ? TRUE : FALSE;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, LPVOID param) {
  return create_window(ex_style, class_name, title, style, x, y, width, height, parent, menu_or_id, instance,
                       param, nullptr);
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  if (!w) {
    SetLastError(1400);
    return FALSE;
  }
  // A second call during destruction, from a procedure or a recursive child walk, returns TRUE
  // without repeating any step.
  if (w->destroying) return TRUE;
  w->destroying = true;

  // Owned top-level windows go first, as on Windows.
  if (!w->parent) {
    // Owned windows are gathered under the lock and destroyed after it is released, because
    // DestroyWindow locks the same non-recursive mutex.
    std::vector<HWND> owned;
    {
      std::lock_guard<std::mutex> lock(registry().mutex);
      for (auto& [h, other] : registry().windows)
        if (other->owner == hwnd && !other->parent) owned.push_back(other->handle);
    }
    for (HWND o : owned) DestroyWindow(o);
  }
  if (w->widget && w->widget->isVisible() && !w->parent) w->widget->hide();

  // The window gets WM_DESTROY before its children do and WM_NCDESTROY after them.
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  // A copy is taken because each child's DestroyWindow erases itself from this list while the loop
  // runs.
  const std::vector<HWND> children = w->children;
  for (HWND c : children) DestroyWindow(c);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);

  if (w->parent) {
    if (Window* p = window_from_handle(w->parent)) std::erase(p->children, hwnd);
  } else {
    ipc_window_destroyed(w);
    // The menu bar is detached before the menu is destroyed.
    if (w->menu) {
      attach_menu_bar(w, nullptr);
      DestroyMenu(w->menu);
      w->menu = nullptr;
    }
  }
  remove_timers_of(hwnd);
  drop_messages_of(hwnd);
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    // From here on, IsWindow is false and messages to the handle find no window.
    registry().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  }
  if (w->widget) {
    QWidget* widget = w->widget.data();
    widget->setProperty("win32_hwnd", QVariant());
    if (w->client) w->client->setProperty("win32_hwnd", QVariant());
    widget->hide();
    if (!w->parent) widget->setParent(nullptr);
    // Deletion is deferred to the event loop; the Window itself waits in g_dead.
    widget->deleteLater();
  }
  g_dead.push_back(w);
  return TRUE;
}

// True only while the handle is registered, which ends during DestroyWindow.
BOOL IsWindow(HWND hwnd) { return window_from_handle(hwnd) ? TRUE : FALSE; }

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // A null procedure yields 0 without a call.
  return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  Window* w = window_from_handle(hwnd);
  if (!w) return 0;
  // For a dialog, every index from 0 up reads only the three dialog slots and never the extra
  // bytes; other non-negative indexes return 0.
  if (w->is_dialog && index >= 0) {
    if (index == DWLP_MSGRESULT) return w->dialog_msg_result;
    if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dialog_proc);
    if (index == DWLP_USER) return w->dialog_user;
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->user_data;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
    default:
      // The byte index is divided by 8 to pick a slot. Example: indexes 8 and 12 both read slot 1;
      // an index past the slots, or a negative one not handled above, returns 0.
      if (index >= 0 && static_cast<size_t>(index / 8) < w->extra.size()) return w->extra[index / 8];
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = window_from_handle(hwnd);
  if (!w) return 0;
  // The old value is read first, so the return value is what GetWindowLongPtrW would have given
  // before the change.
  LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  if (w->is_dialog && index >= 0) {
    if (index == DWLP_MSGRESULT) w->dialog_msg_result = value;
    else if (index == DWLP_DLGPROC) w->dialog_proc = reinterpret_cast<DLGPROC>(value);
    else if (index == DWLP_USER) w->dialog_user = value;
    return old;
  }
  switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_ID: w->id = static_cast<int>(value); break;
    case GWLP_USERDATA: w->user_data = value; break;
    case GWL_STYLE: {
      const DWORD before = w->style;
      w->style = static_cast<DWORD>(value);
      // A top-level window without caption and frame is shown bare (full screen).
      if (!w->parent && w->widget && ((before ^ w->style) & (WS_CAPTION | WS_THICKFRAME))) {
        QWindow* native = w->widget->windowHandle();
        // The frame margins are saved when the caption is removed. SetWindowPos uses them when the
        // platform reports no frame after the caption returns.
        if ((before & WS_CAPTION) && !(w->style & WS_CAPTION) && native) w->caption_frame = native->frameMargins();
        // A framed window is no longer the desktop's full-screen window.
        if (!is_bare(w->style)) set_full_screen_state(w->widget, false);
        Qt::WindowFlags flags = w->widget->windowFlags();
        flags.setFlag(Qt::FramelessWindowHint, !(w->style & WS_CAPTION));
        if (native && w->widget->isVisible()) {
          // Told to the window as it stands: unmapped and mapped again, it would lose what
          // the window manager is asked meanwhile (the full-screen state).
          w->widget->overrideWindowFlags(flags);
          native->setFlags(flags);
        } else {
          w->widget->setWindowFlags(flags);
        }
        // The platform weighs its frame again (offscreen keeps its old margins otherwise).
        if (QWindow* handle = w->widget->windowHandle()) handle->setWindowStates(handle->windowStates());
      }
      break;
    }
    // The extended style is only stored; nothing on screen changes.
    case GWL_EXSTYLE: w->ex_style = static_cast<DWORD>(value); break;
    default:
      if (index >= 0 && static_cast<size_t>(index / 8) < w->extra.size()) w->extra[index / 8] = value;
      break;
  }
  return old;
}

// The pointer-sized value is truncated to 32 bits in both directions.
LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR title) {
  const std::wstring key = class_key(class_name);
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    HWND best = nullptr;
    for (auto& [h, w] : registry().windows) {
      // Children and windows being destroyed are skipped. Null class or title arguments match any
      // window.
      if (w->parent || w->destroying) continue;
      if (class_name && lower(w->window_class->name) != key) continue;
      if (title && w->text != title) continue;
      // The lowest handle wins, which is the earliest-created matching window.
      if (!best || reinterpret_cast<uintptr_t>(w->handle) < reinterpret_cast<uintptr_t>(best)) best = w->handle;
    }
    if (best) return best;
  }
  // Only a string class name is looked up through ipc_find_window once this process has no match.
  if (!class_name || IS_INTRESOURCE(class_name)) return nullptr;
  return ipc_find_window(class_name, title);
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) {
  Window* w = window_from_handle(hwnd);
  // Copies the class name as registered, in its original case.
  return w ? copy_to_buffer(w->window_class->name, buffer, max_count) : 0;
}

HWND GetParent(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent;
  // A top-level window reports its owner only when it is WS_POPUP or a dialog; an overlapped
  // window reports null.
  return (w->style & WS_POPUP) || w->is_dialog ? w->owner : nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = window_from_handle(hwnd);
  if (!w) return nullptr;
  // GA_PARENT gives the direct parent only. Any other flag climbs to the root, and GA_ROOTOWNER
  // then follows owners as well.
  if (flags == GA_PARENT) return w->parent;
  while (w->parent) w = window_from_handle(w->parent);
  if (flags == GA_ROOTOWNER)
    while (w && w->owner) w = window_from_handle(w->owner);
  return w ? w->handle : nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = window_from_handle(hwnd);
  if (!w) return nullptr;
  // GW_CHILD gives the first child created.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  Window* p = window_from_handle(w->parent);
  // A top-level window has no sibling list here, so every sibling command returns null for it.
  if (!p) return nullptr;
  auto& list = p->children;
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    // GW_HWNDNEXT is null for the last child, and GW_HWNDPREV is null for the first.
    case GW_HWNDNEXT: return (it == list.end() || it + 1 == list.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == list.begin() || it == list.end()) ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hwnd) {
  if (!parent) return FALSE;
  Window* w = window_from_handle(hwnd);
  // Ancestors at any depth count, not only the direct parent.
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = window_from_handle(w->parent);
  }
  return FALSE;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  return w ? w->id : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = window_from_handle(dialog);
  if (!w) return nullptr;
  // Only direct children are searched, in creation order; the first one with the id wins.
  for (HWND c : w->children) {
    Window* cw = window_from_handle(c);
    if (cw && cw->id == id) return c;
  }
  return nullptr;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  // The text goes through WM_SETTEXT, so the procedure decides what is stored. A null text is sent
  // as an empty string.
  SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
  return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  if (!IsWindow(hwnd) || !buffer || max_count <= 0) return 0;
  // The buffer is made an empty string first, so it stays valid if the procedure writes nothing.
  buffer[0] = 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = window_from_handle(hwnd);
  if (!w || !w->widget) return FALSE;
  QWidget* widget = w->widget;
  // Every path returns this previous visibility, not whether the call succeeded.
  const BOOL was_visible = widget->isVisible() ? TRUE : FALSE;
  const bool top = !w->parent;
  switch (command) {
    case SW_HIDE:
      widget->hide();
      // Hiding clears WS_VISIBLE and returns without sending WM_SHOWWINDOW.
      w->style &= ~WS_VISIBLE;
      return was_visible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // A child cannot be minimised; it is only shown.
      if (!top) {
        widget->show();
        break;
      }
      // The counter is raised around showMinimized so FrameWindow's state-change handler sends no
      // WM_SIZE. WM_SHOWWINDOW then comes first and WM_SIZE with SIZE_MINIMIZED after it.
      ++g_showing_minimised;
      widget->showMinimized();
      --g_showing_minimised;
      w->style |= WS_VISIBLE;
      if (!was_visible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      FrameWindow::send_size(hwnd);
      return was_visible;
    case SW_MAXIMIZE:
      if (top) widget->showMaximized();
      else widget->show();
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      if (top && (widget->isMinimized() || widget->isMaximized())) widget->showNormal();
      else widget->show();
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      // The attribute is set only for this show and cleared again, so later shows activate as
      // usual.
      widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
      widget->show();
      widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
      break;
    default:
      widget->show();
      break;
  }
  w->style |= WS_VISIBLE;
  // Top-level windows are raised and activated except for the no-activate and minimising commands.
  if (top && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
      command != SW_MINIMIZE && command != SW_SHOWMINIMIZED) {
    raise_window(widget);
  }
  if (!was_visible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
  return was_visible;
}

// Nothing is painted here; it only reports whether the handle exists.
BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  return w && w->widget && w->widget->isVisible() ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  // Child windows never report minimised or maximised.
  return w && w->widget && !w->parent && w->widget->isMinimized() ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  return w && w->widget && !w->parent && w->widget->isMaximized() ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = window_from_handle(hwnd);
  if (!w || !w->widget) return FALSE;
  // The return value is whether the window was disabled before the call.
  const BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // Qt forgets a disabled window's focus; Windows keeps it for when it is active again
  // (the main area after a file dialog, a dialog's list after a box it owned).
  if (!enable && !was_disabled && !w->parent) {
    QWidget* focus = w->widget->focusWidget();
    if (focus && !qobject_cast<QMenuBar*>(focus)) w->focus_kept = focus;
  }
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  QPointer<QWidget> top = w->widget->isWindow() ? w->widget.data() : nullptr;
  if (top) top->setProperty(kEnablingProperty, true);  // its controls' changes go untold
  w->widget->setEnabled(enable != FALSE);
  if (top) top->setProperty(kEnablingProperty, false);
  // The saved widget regains focus only if it still belongs to this window, is visible and
  // enabled, and nothing else took focus.
  if (enable && w->focus_kept && !w->widget->focusWidget()) {
    QWidget* kept = w->focus_kept;
    if (kept->window() == w->widget && kept->isVisible() && kept->isEnabled()) kept->setFocus(Qt::OtherFocusReason);
  }
  // WM_ENABLE is sent only on a real change. Example: a disabled window being enabled has
  // was_disabled TRUE equal to enable TRUE, so the message is sent; an enabled window being
  // enabled gives FALSE against TRUE, so it is not.
  if (was_disabled == (enable ? TRUE : FALSE)) SendMessageW(hwnd, WM_ENABLE, enable, 0);
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND GetFocus() {
  // Gives the window of the focus widget's nearest tagged ancestor, or null when a Qt-only widget
  // holds the focus.
  Window* w = window_from_widget(QApplication::focusWidget());
  return w ? w->handle : nullptr;
}

HWND SetFocus(HWND hwnd) {
  const HWND previous = GetFocus();
  Window* w = window_from_handle(hwnd);
  if (!w || !w->widget) return previous;
  // A top-level window takes the focus in its client area, the named part a reader hears.
  QWidget* target = !w->parent && w->client ? w->client.data() : w->widget.data();
  while (target->focusProxy()) target = target->focusProxy();
  QWidget* top = target->window();
  // Only a visible window that is not active is activated before focus moves into it.
  if (top && !top->isActiveWindow() && top->isVisible()) {
    top->activateWindow();
    QApplication::setActiveWindow(top);
  }
  // Qt tells the screen reader of the focus again on every setFocus; the window that
  // has it keeps it quietly, as on Windows.
  if (QApplication::focusWidget() == target) return previous;
  target->setFocus(Qt::OtherFocusReason);
  return previous;
}

HWND GetActiveWindow() {
  Window* w = window_from_widget(QApplication::activeWindow());
  // Always gives the root window, even when the active Qt window resolves to a child.
  return w ? GetAncestor(w->handle, GA_ROOT) : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  const HWND previous = GetActiveWindow();
  // The root of the given handle is activated. An unknown handle does nothing but still returns
  // the previous active window.
  Window* w = window_from_handle(GetAncestor(hwnd, GA_ROOT));
  if (w && w->widget) {
    activation_asked(w->widget);
    w->widget->activateWindow();
    QApplication::setActiveWindow(w->widget);
  }
  return previous;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
  Window* w = window_from_handle(GetAncestor(hwnd, GA_ROOT));
  if (!w || !w->widget) return FALSE;
  // The received token is taken at most once, so only the first SetForegroundWindow after a
  // hand-over applies it.
  apply_activation_token(take_received_activation_token());
  raise_window(w->widget);
  if (QWindow* handle = w->widget->windowHandle()) handle->requestActivate();
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetForegroundWindow(hwnd); }

// There is no desktop window; null stands for it.
HWND GetDesktopWindow() { return nullptr; }

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = window_from_handle(hwnd);
  if (!w || !w->widget) return FALSE;
  QWidget* widget = w->widget;
  const bool top = !w->parent;
  // A bare window laid over a whole screen is that screen's full-screen window, as the
  // Windows shell takes it: the window manager puts it above its panels. Any other
  // place ends that state before the window goes there. The state is asked for after
  // the move, which Qt takes as leaving it.
  const bool placed = top && !(flags & SWP_NOMOVE) && !(flags & SWP_NOSIZE);
  // Example: a bare window placed at 0,0 1920x1080 on a 1920x1080 screen becomes full screen. The
  // same window at 0,0 1920x1040 does not, and any full-screen state is cleared first.
  const bool full_screen = placed && is_bare(w->style) && covers_a_screen(QRect(x, y, cx, cy));
  if (placed && !full_screen) set_full_screen_state(widget, false);
  // A top-level window's place and size include its frame, as GetWindowRect reports
  // them: the frame as the platform has it now (Qt's own note of it lags behind a
  // change of style), else as Qt last saw it.
  QMargins frame;
  if (top) {
    if (const QWindow* handle = widget->windowHandle()) {
      frame = handle->frameMargins();
    } else {
      const QRect outer = widget->frameGeometry(), inner = widget->geometry();
      frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
    }
  }
  // The platform knows no frame yet of a window whose caption just came back: the one
  // it had before.
  if (top && (w->style & WS_CAPTION) && frame.isNull()) frame = w->caption_frame;
  if (!(flags & SWP_NOMOVE)) {
    if (top && widget->windowHandle()) {
      // Where the client area goes, so that the frame lands on x, y.
      const QPoint noted = widget->geometry().topLeft() - widget->frameGeometry().topLeft();
      widget->move(x + frame.left() - noted.x(), y + frame.top() - noted.y());
    } else {
      widget->move(x, y);
    }
  }
  if (!(flags & SWP_NOSIZE))
    widget->resize(std::max(cx - frame.left() - frame.right(), 0), std::max(cy - frame.top() - frame.bottom(), 0));
  if (full_screen) set_full_screen_state(widget, true);
  if (top && !(flags & SWP_NOZORDER)) {
    if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
      const bool visible = widget->isVisible();
      // Changing a window flag hides a visible Qt widget, so it is shown again afterwards.
      widget->setWindowFlag(Qt::WindowStaysOnTopHint, insert_after == HWND_TOPMOST);
      if (visible) widget->show();
    } else if (insert_after == HWND_TOP) {
      raise_window(widget);
    }
  }
  // SWP_NOACTIVATE turns the show into SW_SHOWNA, which does not raise or activate the window.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  // The repaint flag is ignored; z-order and activation stay as they are.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = window_from_handle(hwnd);
  if (!w || !rect) return FALSE;
  QWidget* c = w->client ? w->client.data() : w->widget.data();
  const QSize s = c ? c->size() : QSize();
  *rect = RECT{0, 0, s.width(), s.height()};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = window_from_handle(hwnd);
  if (!w || !rect || !w->widget) return FALSE;
  QWidget* widget = w->widget;
  QRect r;
  if (!w->parent) {
    // A top-level rectangle includes the frame. A child's is its widget's area in screen
    // coordinates. Right and bottom are exclusive, as left plus width.
    r = widget->frameGeometry();
  } else {
    r = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  }
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  // Screen coordinates as Qt gives them, from the primary screen's origin.
  const QPoint p = QCursor::pos();
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  QCursor::setPos(x, y);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = window_from_handle(hwnd);
  if (!w || !point) return FALSE;
  QWidget* c = w->client ? w->client.data() : w->widget.data();
  // Coordinates are relative to the client area, not to the frame.
  const QPoint p = c->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = window_from_handle(hwnd);
  if (!w || !point) return FALSE;
  QWidget* c = w->client ? w->client.data() : w->widget.data();
  const QPoint p = c->mapToGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  // Right and bottom are exclusive. Example: in {0, 0, 10, 10}, the point (10, 5) is outside and
  // (9, 5) is inside.
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom
             ? TRUE
             : FALSE;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

int ShowCursor(BOOL show) {
  const int before = g_cursor_count;
  g_cursor_count += show ? 1 : -1;
  // The blank cursor is pushed only when the count drops from 0 to -1 and popped when it rises
  // back to 0. Example: hide, hide, show gives -1, -2, -1, with one override in place.
  if (before >= 0 && g_cursor_count < 0) QApplication::setOverrideCursor(Qt::BlankCursor);
  if (before < 0 && g_cursor_count >= 0) QApplication::restoreOverrideCursor();
  return g_cursor_count;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  Window* w = window_from_handle(hwnd);
  // The whole widget is scheduled for repaint whatever rectangle is given; the erase flag is
  // ignored.
  if (w && w->widget) w->widget->update();
  return w ? TRUE : FALSE;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // Example: a numbered name of 5 gives 0x20005. A string name gives 0x20000 plus the low 16 bits
  // of its address.
  return reinterpret_cast<HCURSOR>(0x20000 + (reinterpret_cast<uintptr_t>(name) & 0xFFFF));
}

// No cursor is changed; the given handle is returned as the previous one.
HCURSOR SetCursor(HCURSOR cursor) { return cursor; }

// Adding 1 makes index 0 a non-null handle.
HBRUSH GetSysColorBrush(int index) { return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1)); }

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  // Built like LoadCursorW but from 0x30000, so icon and cursor values of the same name differ.
  return reinterpret_cast<HICON>(0x30000 + (reinterpret_cast<uintptr_t>(name) & 0xFFFF));
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD) {
  Window* w = window_from_handle(GetAncestor(hwnd, GA_ROOT));
  QScreen* screen = w && w->widget ? w->widget->screen() : QGuiApplication::primaryScreen();
  // The monitor handle is the QScreen pointer itself, which GetMonitorInfoW casts back.
  return reinterpret_cast<HMONITOR>(screen);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (!info) return FALSE;
  // A null monitor means the primary screen. Right and bottom are exclusive in both rectangles.
  QScreen* screen = monitor ? reinterpret_cast<QScreen*>(monitor) : QGuiApplication::primaryScreen();
  if (!screen) return FALSE;
  const QRect g = screen->geometry();
  const QRect a = screen->availableGeometry();
  info->rcMonitor = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  info->rcWork = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
  info->dwFlags = screen == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

int GetSystemMetrics(int index) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 0;
  if (index == SM_CXSCREEN) return screen->geometry().width();
  if (index == SM_CYSCREEN) return screen->geometry().height();
  // Only the screen width and height are known; every other index gives 0.
  return 0;
}

int64_t win32::native_window_id(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  if (!w || !w->widget) return 0;
  QWidget* widget = w->client ? w->client.data() : w->widget.data();
  // Only this widget gets a window of its own; its parents stay as Qt draws them.
  widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
  widget->setAttribute(Qt::WA_NativeWindow);
  // winId creates the native window on first use, so later calls return the same id.
  return static_cast<int64_t>(widget->winId());
}

// There is nothing to set up; the call always succeeds.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }
void InitCommonControls() {}
