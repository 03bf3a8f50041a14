// Dialogs from templates and the dialog manager: tab order, default and cancel
// buttons, mnemonics and the accessible names that labels give their controls.
#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>

#include <cwctype>
#include <deque>
#include <map>

namespace win32 {
namespace {

// Button messages and styles the dialog manager uses (the controls define them too).
constexpr UINT kBmGetCheck = 0xF0;
// Builds dialogs from registered templates and runs the dialog manager over them. create_dialog
// looks a template up by its integer id, scales its dialog units by base units taken from the
// screen's DPI, creates the window and its items in order, pairs labels with controls, centers it,
// sends WM_INITDIALOG and then shows it. dialog_class_proc hands every message to the program's
// dialog procedure first and falls back to dialog_default. DialogBoxParamW disables the owner and
// runs a modal loop until EndDialog marks the dialog ended, while IsDialogMessageW turns Tab,
// arrows, Enter, Escape and mnemonic characters into focus moves and button commands.
constexpr UINT kBmSetCheck = 0xF1;
constexpr UINT kBmSetStyle = 0xF4;
constexpr UINT kBmClick = 0xF5;
constexpr UINT kEmSetSel = 0xB1;
constexpr DWORD kBsTypeMask = 0xF;
constexpr DWORD kBsDefPushButton = 1;
constexpr DWORD kBsGroupBox = 7;
constexpr DWORD kSsTypeMask = 0x1F;
constexpr DWORD kSsBlackRect = 4;
constexpr WORD kBnClicked = 0;

const wchar_t kDialogClass[] = L"#32770";

// Keyed by resource id; registering a template with an id already present replaces the earlier
// one.
std::map<int, const DialogTemplate*> g_templates;
// First in, first out: each modal dialog takes at most one action, which runs once the dialog's
// loop is running and only while the dialog still exists.
std::deque<std::function<void(HWND)>> g_next_dialog_actions;

// Case-insensitive, comparing lengths first, so L"button" matches L"BUTTON"; a null window or a
// window without a class is never a match.
bool class_is(Window* w, const wchar_t* name) {
  if (!w || !w->window_class) return false;
  const std::wstring& n = w->window_class->name;
  if (n.size() != std::wcslen(name)) return false;
  for (size_t i = 0; i < n.size(); ++i)
    if (std::towlower(n[i]) != std::towlower(name[i])) return false;
  return true;
}

// Any STATIC except the black-rectangle type counts; the type sits in the low five style bits.
bool is_label(Window* w) {
  return class_is(w, L"STATIC") && (w->style & kSsTypeMask) != kSsBlackRect;
}

bool is_group_box(Window* w) { return class_is(w, L"BUTTON") && (w->style & kBsTypeMask) == kBsGroupBox; }

// A button with empty text does not name itself, so a label before it can still name it.
bool names_itself(Window* w) {
  // Buttons and check boxes are read by their own text.
  return class_is(w, L"BUTTON") && !w->text.empty();
}

// The Qt side of a dialog window: it blocks Qt's own ways of closing so that only the program's
// procedure, through EndDialog, ends the dialog.
class DialogWidget : public QDialog {
 public:
  DialogWidget(HWND hwnd, QWidget* parent) : QDialog(parent), hwnd_(hwnd) {}

 protected:
  // The dialog manager handles Enter and Escape; Qt's own dialog keys would close it
  // behind the program's back.
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
  // Closing from the window frame is posted as SC_CLOSE so it reaches the procedure through the
  // message loop; IsWindow passes over a handle already destroyed.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (IsWindow(hwnd_)) PostMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  // Left empty so Qt's default slots never hide the dialog behind the procedure's back.
  void reject() override {}
  void accept() override {}
  void changeEvent(QEvent* event) override {
    QDialog::changeEvent(event);
    // Only on becoming the active window, and only when activation_overtaken does not claim this
    // activation, is the focus handed back to the dialog's controls later.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activation_overtaken(this))
      focus_back_later(hwnd_);
  }
  // A resizable dialog lays its controls out again, as on Windows.
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    Window* w = window_from_handle(hwnd_);
    // Without a dialog procedure nobody listens, so WM_SIZE is not sent; the size goes as width in
    // the low word and height in the high word.
    if (!w || !w->dialog_proc) return;
    const WPARAM kind = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageW(hwnd_, WM_SIZE, kind, MAKELPARAM(width(), height()));
  }

 private:
  HWND hwnd_;
};

bool usable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

// Where the arrows may put the keyboard within a group: a control Tab stops at, or a
// radio button of the group; never a label or a group box. Passing a label brings the
// arrows to the control it names, which follows it.
bool arrow_stop(HWND h) {
  if (!usable(h)) return false;
  Window* w = window_from_handle(h);
  const LRESULT code = SendMessageW(h, WM_GETDLGCODE, 0, 0);
  // Labels answer DLGC_STATIC and are skipped even when they carry WS_TABSTOP.
  if (code & DLGC_STATIC) return false;
  return (w && (w->style & WS_TABSTOP)) || (code & DLGC_RADIOBUTTON);
}

// The keyboard taken from whatever has it in the dialog, given to nothing, untold.
void release_keyboard(HWND dialog) {
  Window* d = window_from_handle(dialog);
  QWidget* focused = QApplication::focusWidget();
  // Acts only when the focused widget lies inside this dialog's widget; focus elsewhere is left
  // alone.
  if (d && d->widget && focused && d->widget->isAncestorOf(focused)) clear_focus_untold(focused);
}

// The dialog's page tabs, which Ctrl+Tab turns from anywhere in the dialog.
HWND page_tabs_of(HWND dialog) {
  Window* d = window_from_handle(dialog);
  if (!d) return nullptr;
  // The first visible, enabled tab control among the direct children, in child order.
  for (HWND c : d->children)
    if (class_is(window_from_handle(c), WC_TABCONTROLW) && usable(c)) return c;
  return nullptr;
}

LRESULT dialog_default(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  if (!w) return 0;
  switch (msg) {
    // Closing becomes a posted IDCANCEL click carrying the Cancel button's handle, or null when
    // there is none; a disabled Cancel button blocks closing altogether.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, kBnClicked), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID:
      // Always reports an id with DC_HASDEFID, even when none was ever set and the id is 0.
      return MAKELRESULT(w->default_id, DC_HASDEFID);
    case DM_SETDEFID: {
      w->default_id = static_cast<int>(wparam);
      for (HWND c : w->children) {
        Window* cw = window_from_handle(c);
        if (!class_is(cw, L"BUTTON")) continue;
        const DWORD type = cw->style & kBsTypeMask;
        // Only push buttons (type 0) and default push buttons (type 1) are restyled: the one whose
        // id matches becomes the default, every other becomes plain.
        if (type > kBsDefPushButton) continue;
        SendMessageW(c, kBmSetStyle, cw->id == w->default_id ? kBsDefPushButton : 0, TRUE);
      }
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero low word of lparam means wparam is the control's handle; otherwise a nonzero
      // wparam means the previous tab stop rather than the next.
      HWND target = LOWORD(lparam) ? reinterpret_cast<HWND>(wparam)
                                   : GetNextDlgTabItem(hwnd, GetFocus(), wparam != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_GETDLGCODE:
      return 0;
    case WM_INITDIALOG:
      // TRUE tells create_dialog to focus the first tab stop.
      return TRUE;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

// For these messages the procedure's return value is the result itself; for every other handled
// message the result is read from dialog_msg_result.
bool dialog_returns_directly(UINT msg) {
  switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK dialog_class_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  DLGPROC proc = w ? w->dialog_proc : nullptr;
  if (proc) {
    const INT_PTR handled = proc(hwnd, msg, wparam, lparam);
    if (handled) {
      if (dialog_returns_directly(msg)) return handled;
      // Looked up again because the procedure may have destroyed the window; a gone window yields
      // 0.
      Window* still = window_from_handle(hwnd);
      return still ? still->dialog_msg_result : 0;
    }
    // FALSE from WM_INITDIALOG means the procedure set the focus itself, so the default's TRUE
    // must not override it.
    if (msg == WM_INITDIALOG) return FALSE;
  }
  return dialog_default(hwnd, msg, wparam, lparam);
}

void focus_control(HWND control) {
  SetFocus(control);
  const LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
  // Controls that answer DLGC_HASSETSEL get their whole text selected (start 0, end -1), so typing
  // replaces it.
  if (code & DLGC_HASSETSEL) SendMessageW(control, kEmSetSel, 0, -1);
}

// A label on a control's own line, right after it, tells more of it ("minutes"): the
// control claims it too, so that a reader reads it with the control rather than as a
// text of the dialog's own.
bool trails(Window* label, Window* control) {
  if (!label->widget || !control || !control->widget || is_label(control) || is_group_box(control)) return false;
  const QRect l = label->widget->geometry(), c = control->widget->geometry();
  // The label's left edge is at or beyond the control's right edge and their vertical spans
  // overlap: a control spanning y 10 to 30 with its right edge at 100 claims a label at x 105, y
  // 12 to 28.
  return l.left() >= c.right() && l.top() < c.bottom() && c.top() < l.bottom();
}

// Each label names the next child in order that is neither a label nor a group box; another label
// ends the search, and so does a button with its own text or a control without a widget. A label
// left unpaired may instead trail the child just before it.
void label_controls(Window* dialog) {
  const auto& kids = dialog->children;
  for (size_t i = 0; i < kids.size(); ++i) {
    Window* label = window_from_handle(kids[i]);
    // An empty label is paired too: the program may give it its text later.
    if (!is_label(label)) continue;
    bool paired = false;
    for (size_t j = i + 1; j < kids.size(); ++j) {
      Window* target = window_from_handle(kids[j]);
      if (!target || is_label(target) || is_group_box(target)) {
        if (is_label(target)) break;  // the next label names what follows it
        continue;
      }
      if (names_itself(target) || !target->widget) break;
      const QString name = strip_mnemonic(to_qstring(label->text));
      // The mnemonic marker is stripped so the reader hears the plain text; an empty name is not
      // set, though the buddy still is.
      if (!name.isEmpty()) name_control(target->widget, name);
      if (auto* ql = qobject_cast<QLabel*>(label->widget.data())) ql->setBuddy(target->widget);
      paired = true;
      break;
    }
    // The first child has nothing before it to trail.
    if (paired || i == 0) continue;
    Window* before = window_from_handle(kids[i - 1]);
    if (auto* ql = qobject_cast<QLabel*>(label->widget.data()); ql && trails(label, before)) {
      ql->setProperty(kTellsMoreProperty, true);
      ql->setBuddy(before->widget);
    }
  }
}

// The search starts just after `from` and wraps around, so pressing the same letter again cycles
// through the controls sharing it; a `from` that is not a child starts the search at the first
// child, and matching ignores case.
bool try_mnemonic(HWND dialog, HWND from, wchar_t ch) {
  Window* d = window_from_handle(dialog);
  if (!d || !ch) return false;
  const wchar_t wanted = static_cast<wchar_t>(std::towlower(ch));
  const auto& kids = d->children;
  if (kids.empty()) return false;
  size_t start = 0;
  for (size_t i = 0; i < kids.size(); ++i)
    if (kids[i] == from) start = i + 1;
  for (size_t n = 0; n < kids.size(); ++n) {
    HWND h = kids[(start + n) % kids.size()];
    Window* c = window_from_handle(h);
    if (!c || !IsWindowVisible(h) || mnemonic_of(c->text) != wanted) continue;
    if (is_label(c) || is_group_box(c)) {
      // A label's mnemonic takes the focus to the control it names.
      const size_t at = (start + n) % kids.size();
      for (size_t k = at + 1; k < kids.size(); ++k) {
        Window* t = window_from_handle(kids[k]);
        if (t && !is_label(t) && !is_group_box(t) && usable(kids[k])) {
          focus_control(kids[k]);
          return true;
        }
      }
      return true;
    }
    if (!IsWindowEnabled(h)) continue;
    if (class_is(c, L"BUTTON")) {
      const DWORD type = c->style & kBsTypeMask;
      // Push buttons are clicked without taking the focus; check boxes, radio buttons and other
      // button types take it first, then get clicked.
      if (type > kBsDefPushButton) SetFocus(h);
      SendMessageW(h, kBmClick, 0, 0);
      return true;
    }
    focus_control(h);
    return true;
  }
  return false;
}

void center_on_owner(QWidget* dialog, QWidget* owner) {
  QRect area;
  // The owner's frame when it is shown, else the primary screen's free area; with neither, the
  // dialog stays where it is.
  if (owner && owner->isVisible()) area = owner->frameGeometry();
  else if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
  if (area.isEmpty()) return;
  dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

HWND create_dialog(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  const DialogTemplate* t = find_dialog_template(name);
  if (!t) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  // The dialog class is registered once per process, on the first dialog made.
  static bool registered = false;
  if (!registered) {
    register_builtin_class(kDialogClass, dialog_class_proc, nullptr);
    registered = true;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  // The scale never drops below 1. At 144 DPI it is 1.5, giving base units 9 and 20 (19.5 rounded
  // up), so a template 200 by 100 dialog units wide becomes 450 by 250 pixels.
  const double scale = screen ? std::max(1.0, screen->logicalDotsPerInch() / 96.0) : 1.0;
  const int bx = static_cast<int>(6 * scale + 0.5);
  const int by = static_cast<int>(13 * scale + 0.5);
  const int width = t->cx * bx / 4;
  const int height = t->cy * by / 8;
  HWND owner_root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;

  // WS_VISIBLE is held back until WM_INITDIALOG has run, and WS_CHILD is dropped because a dialog
  // is always a top-level window owned by the owner's root.
  HWND hwnd = create_window(t->ex_style, kDialogClass, t->caption, t->style & ~(WS_VISIBLE | WS_CHILD), 0, 0,
                            width, height, owner_root, nullptr, instance, nullptr, [&](Window* w) -> QWidget* {
                              Window* ow = window_from_handle(owner_root);
                              QWidget* parent = ow ? ow->widget.data() : nullptr;
                              // Untitled here: the title comes with the window's, once it
                              // is known as a dialog. Qt 6.8 asks for a window's accessible
                              // interface as its title is set, and keeps the one it gets.
                              auto* d = new DialogWidget(w->handle, parent);
                              d->resize(width, height);
                              // The dialog widget itself never takes the keyboard away from its
                              // controls.
                              d->setFocusPolicy(Qt::NoFocus);
                              w->client = d;
                              w->is_dialog = true;
                              w->base_unit_x = bx;
                              w->base_unit_y = by;
                              return d;
                            });
  Window* w = window_from_handle(hwnd);
  if (!w) return nullptr;
  // The procedure is attached only after creation, so messages sent while the window was being
  // made went to dialog_default.
  w->dialog_proc = proc;
  w->dialog_user = 0;
  (void)modal;
  // Asked once the procedure is there to answer: the smallest size the user may make it.
  MINMAXINFO limits{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  // Looked up again after every sent message, since the procedure may destroy the window in
  // answering it.
  w = window_from_handle(hwnd);
  if (!w) return nullptr;
  // A minimum is applied only when the procedure filled in one of the sizes.
  if (limits.ptMinTrackSize.x > 0 || limits.ptMinTrackSize.y > 0)
    w->widget->setMinimumSize(limits.ptMinTrackSize.x, limits.ptMinTrackSize.y);

  // Items are made in template order, which becomes the order of tab stops, of groups and of label
  // pairing; the last default push button among them sets the default id.
  for (const DialogItemTemplate& item : t->items) {
    const int x = item.x * bx / 4, y = item.y * by / 8;
    const int cx = item.cx * bx / 4, cy = item.cy * by / 8;
    HWND c = CreateWindowExW(item.ex_style, item.class_name, item.text, item.style | WS_CHILD, x, y, cx, cy, hwnd,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
    Window* cw = window_from_handle(c);
    if (cw && class_is(cw, L"BUTTON") && (item.style & kBsTypeMask) == kBsDefPushButton) w->default_id = item.id;
  }
  label_controls(w);
  center_on_owner(w->widget, window_from_handle(owner_root) ? window_from_handle(owner_root)->widget.data() : nullptr);

  // The first tab stop goes as WM_INITDIALOG's wparam and gets the focus when the procedure
  // returns nonzero.
  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  const LRESULT set_focus = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  w = window_from_handle(hwnd);
  if (!w) return nullptr;
  // Shown when the template asks for it, or when modal and the procedure did not already end it
  // during WM_INITDIALOG.
  if ((t->style & WS_VISIBLE) || (modal && !w->dialog_ended)) {
    HWND focus_before = GetFocus();
    ShowWindow(hwnd, SW_SHOW);
    // Keep a focus the procedure chose in WM_INITDIALOG.
    if (!set_focus && focus_before && IsChild(hwnd, focus_before)) SetFocus(focus_before);
  }
  if (set_focus && first) focus_control(first);
  return hwnd;
}

}  // namespace

std::function<void(HWND)> take_next_dialog_action() {
  // An empty queue yields an empty function, which DialogBoxParamW passes over.
  if (g_next_dialog_actions.empty()) return nullptr;
  auto action = std::move(g_next_dialog_actions.front());
  g_next_dialog_actions.pop_front();
  return action;
}

void queue_next_dialog_action(std::function<void(HWND)> action) {
  g_next_dialog_actions.push_back(std::move(action));
}

}  // namespace win32

using namespace win32;

void register_dialog_template(const DialogTemplate* templ) {
  // A null template is ignored.
  if (templ) g_templates[templ->resource_id] = templ;
}

const DialogTemplate* find_dialog_template(LPCWSTR name) {
  // Only integer resource ids are looked up; string names always yield null.
  if (!name || !IS_INTRESOURCE(name)) return nullptr;
  auto it = g_templates.find(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
  return it == g_templates.end() ? nullptr : it->second;
}

// Returns -1 when the dialog could not be made, after re-enabling the owner; otherwise the value
// given to EndDialog, or 0 when the window was destroyed during the loop.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templ, HWND owner, DLGPROC proc, LPARAM param) {
  HWND owner_root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  const bool owner_was_enabled = owner_root && IsWindowEnabled(owner_root);
  if (owner_was_enabled) EnableWindow(owner_root, FALSE);
  HWND dialog = create_dialog(instance, templ, owner_root, proc, param, true);
  if (!dialog) {
    if (owner_was_enabled) EnableWindow(owner_root, TRUE);
    return -1;
  }
  if (auto action = take_next_dialog_action()) {
    post_ui_task([action, dialog] {
      if (IsWindow(dialog)) action(dialog);
    });
  }
  // The loop ends once the window is gone or EndDialog has marked it ended.
  run_modal_loop(dialog, [dialog] {
    Window* w = window_from_handle(dialog);
    return !w || w->dialog_ended;
  });
  Window* w = window_from_handle(dialog);
  const INT_PTR result = w ? w->dialog_result : 0;
  // The owner comes back before the dialog goes, so the focus returns to it.
  if (owner_was_enabled) {
    EnableWindow(owner_root, TRUE);
    SetActiveWindow(owner_root);
  }
  if (w) DestroyWindow(dialog);
  return result;
}

INT_PTR DialogBoxW(HINSTANCE instance, LPCWSTR templ, HWND owner, DLGPROC proc) {
  return DialogBoxParamW(instance, templ, owner, proc, 0);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templ, HWND owner, DLGPROC proc, LPARAM param) {
  return create_dialog(instance, templ, owner, proc, param, false);
}

HWND CreateDialogW(HINSTANCE instance, LPCWSTR templ, HWND owner, DLGPROC proc) {
  return CreateDialogParamW(instance, templ, owner, proc, 0);
}

// Only hides the dialog: a modal one is destroyed by DialogBoxParamW, a modeless one stays until
// DestroyWindow. Waking the UI thread makes the modal loop test its condition again.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  Window* w = window_from_handle(dialog);
  if (!w || !w->is_dialog) return FALSE;
  w->dialog_ended = true;
  w->dialog_result = result;
  if (w->widget) w->widget->hide();
  wake_ui_thread();
  return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
  return dialog_default(dialog, msg, wparam, lparam);
}

// Tab stops are visible, enabled children with WS_TABSTOP, taken in child order and wrapping at
// either end. With no stops the control itself comes back; a control that is not a child, null
// included, gets the first stop, or the last when going back.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = window_from_handle(dialog);
  if (!d) return nullptr;
  std::vector<HWND> stops;
  for (HWND c : d->children) {
    Window* cw = window_from_handle(c);
    if (cw && (cw->style & WS_TABSTOP) && usable(c)) stops.push_back(c);
  }
  if (stops.empty()) return control;
  auto it = std::find(stops.begin(), stops.end(), control);
  if (it == stops.end()) {
    // From a control that is not a tab stop: the next one after it in order.
    auto pos = std::find(d->children.begin(), d->children.end(), control);
    if (pos == d->children.end()) return previous ? stops.back() : stops.front();
    const size_t at = static_cast<size_t>(pos - d->children.begin());
    if (previous) {
      for (size_t k = at; k-- > 0;)
        if (std::find(stops.begin(), stops.end(), d->children[k]) != stops.end()) return d->children[k];
      return stops.back();
    }
    for (size_t k = at + 1; k < d->children.size(); ++k)
      if (std::find(stops.begin(), stops.end(), d->children[k]) != stops.end()) return d->children[k];
    return stops.front();
  }
  const size_t i = static_cast<size_t>(it - stops.begin());
  return previous ? stops[(i + stops.size() - 1) % stops.size()] : stops[(i + 1) % stops.size()];
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = window_from_handle(dialog);
  if (!d) return nullptr;
  const auto& kids = d->children;
  auto pos = std::find(kids.begin(), kids.end(), control);
  if (pos == kids.end()) return nullptr;
  size_t at = static_cast<size_t>(pos - kids.begin());
  // The group runs back to the nearest child with WS_GROUP (or the first child) and forward to
  // just before the next one.
  size_t first = at;
  while (first > 0) {
    Window* c = window_from_handle(kids[first]);
    if (c && (c->style & WS_GROUP)) break;
    --first;
  }
  size_t last = at;
  while (last + 1 < kids.size()) {
    Window* c = window_from_handle(kids[last + 1]);
    if (c && (c->style & WS_GROUP)) break;
    ++last;
  }
  const size_t n = last - first + 1;
  // Cycles within the group, skipping children that are no arrow stop. With children A (WS_GROUP),
  // B, C, then D (WS_GROUP): from B forward gives C, from C forward wraps to A. With no other stop
  // the control itself comes back.
  for (size_t step = 1; step < n; ++step) {
    const size_t k = previous ? first + (at - first + n - step) % n : first + (at - first + step) % n;
    if (arrow_stop(kids[k])) return kids[k];
  }
  return control;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !IsWindow(dialog)) return FALSE;
  // Only messages to the dialog or one of its descendants are taken; everything taken is answered
  // TRUE, since what is not handled is dispatched here.
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  HWND target = msg->hwnd;
  switch (msg->message) {
    case WM_KEYDOWN: {
      // The key and the message go along so that a control can claim some keys and not others.
      const LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & DLGC_WANTALLKEYS) break;
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      switch (msg->wParam) {
        case VK_TAB: {
          if (ctrl) {
            HWND tabs = page_tabs_of(dialog);
            if (!tabs) break;
            // The keyboard leaves the page before the page goes: hidden under the
            // keyboard, each control of it would pass the keyboard to the next one
            // still shown, every step told to the screen reader, which then falls
            // behind and names neither them nor the new page.
            if (target != tabs) release_keyboard(dialog);
            SendMessageW(tabs, WM_KEYDOWN, VK_TAB, 0);
            // The focus goes to the tab row, never stays on a control that is hidden
            // now: a screen reader names the new page there, and Tab enters it.
            if (target != tabs) SetFocus(tabs);
            return TRUE;
          }
          // A control that answers DLGC_WANTTAB keeps Tab for itself.
          if (code & DLGC_WANTTAB) break;
          HWND next = GetNextDlgTabItem(dialog, target, shift ? TRUE : FALSE);
          if (next) focus_control(next);
          return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dialog, target, back ? TRUE : FALSE);
          // Moving onto a radio button also clicks it, so the choice follows the keyboard.
          if (next && next != target) {
            SetFocus(next);
            const LRESULT next_code = SendMessageW(next, WM_GETDLGCODE, 0, 0);
            if (next_code & DLGC_RADIOBUTTON) SendMessageW(next, kBmClick, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          int id;
          // When the focused control is a push button, Enter presses it; otherwise the id
          // DM_GETDEFID reports, or IDOK when it reports none. A disabled button swallows the key.
          if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            id = GetDlgCtrlID(target);
          } else {
            const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
          }
          HWND button = GetDlgItem(dialog, id);
          if (button && !IsWindowEnabled(button)) return TRUE;
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, kBnClicked), reinterpret_cast<LPARAM>(button));
          return TRUE;
        }
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(dialog, IDCANCEL);
          if (cancel && !IsWindowEnabled(cancel)) return TRUE;
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, kBnClicked), reinterpret_cast<LPARAM>(cancel));
          return TRUE;
        }
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      const LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
      const wchar_t ch = static_cast<wchar_t>(msg->wParam);
      // Enter, Escape and Tab arrive as characters too after their key-down; they are consumed
      // here, and no character at or below a space is ever tried as a mnemonic.
      if (ch == L'\r' || ch == 0x1b || ch == L'\t') return TRUE;
      if (ch > L' ' && try_mnemonic(dialog, target, ch)) return TRUE;
      break;
    }
    case WM_SYSCHAR: {
      // A control that wants this message itself (a hotkey control taking Alt+letter)
      // gets it before any mnemonic.
      const LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & DLGC_WANTALLKEYS) break;
      if (try_mnemonic(dialog, target, static_cast<wchar_t>(msg->wParam))) return TRUE;
      break;
    }
    default:
      break;
  }
  // Whatever the dialog manager did not take reaches its window as it would without a dialog.
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, msg, wparam, lparam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max_count) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // With no such control the buffer is still left as an empty string.
    if (buffer && max_count > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(c, buffer, max_count));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // When signed, the value is read as an int, so 0xFFFFFFFF is written as "-1".
  const std::wstring text = is_signed ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

// Accepts spaces before and after, one sign only when signed, and digits only; anything else, no
// digits or more than 32 bits gives 0 with `translated` FALSE. Signed, "-2147483648" is accepted
// and "2147483648" is refused; a negative result comes back in two's complement.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  const int len = GetWindowTextLengthW(c);
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  GetWindowTextW(c, text.data(), len + 1);
  text.resize(static_cast<size_t>(std::max(0, len)));
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool negative = false;
  if (is_signed && i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  const size_t digits_start = i;
  uint64_t value = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    value = value * 10 + static_cast<uint64_t>(text[i] - L'0');
    if (value > 0xFFFFFFFFull) return 0;
    ++i;
  }
  while (i < text.size() && text[i] == L' ') ++i;
  if (i != text.size() || i == digits_start) return 0;
  if (is_signed && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  return negative ? static_cast<UINT>(-static_cast<int64_t>(value)) : static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, kBmSetCheck, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageW(c, kBmGetCheck, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) {
  // Every id in the range is unchecked except `check_id`; ids with no control are passed over, and
  // the result is TRUE either way.
  for (int id = first_id; id <= last_id; ++id) CheckDlgButton(dialog, id, id == check_id ? 1 : 0);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  Window* w = window_from_handle(dialog);
  if (!w || !rect) return FALSE;
  // The same units as templates: with a horizontal base unit of 9, a left edge of 8 dialog units
  // becomes 18 pixels.
  rect->left = rect->left * w->base_unit_x / 4;
  rect->right = rect->right * w->base_unit_x / 4;
  rect->top = rect->top * w->base_unit_y / 8;
  rect->bottom = rect->bottom * w->base_unit_y / 8;
  return TRUE;
}
