// Qt input turned into window messages. An application-wide filter swallows key and
// mouse events meant for our windows and queues them as WM_KEYDOWN, WM_CHAR,
// WM_LBUTTONDOWN ...; default handling later hands the stored event back to the
// widget, so accelerators, the dialog manager and subclassed controls see keys first.
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_system.h"

#include <atomic>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

#include <deque>
#include <unordered_map>

namespace win32 {
namespace {

// One swallowed Qt event, kept so that its queued message can later hand the same event back to
// the widget. id links the message to it through MSG::lPrivate. target is a QPointer, so a widget
// destroyed meanwhile reads as null. delivered_key makes each event go back to Qt at most once.
struct InputRecord {
  uint64_t id = 0;
  std::unique_ptr<QEvent> event;
  QPointer<QObject> target;
  Qt::KeyboardModifiers modifiers;
  int vk = 0;
  bool down = false;
  bool delivered_key = false;
  bool delivered_char = false;
};

// Capped at 256 entries, dropping the oldest. A message retrieved after its record is gone finds
// nothing: it neither updates key state nor is delivered to Qt.
std::deque<InputRecord> g_records;  // the most recent input events
// Starts at 1 because id 0 means "no input", which find_record rejects.
uint64_t g_next_input_id = 1;
// Set by InputScope while a retrieved input message is handled; deliver_current_input reads it.
uint64_t g_current_input = 0;
// A counter rather than a flag, so nested sends keep the bypass on until the outermost one
// returns.
int g_bypass = 0;  // re-delivering: let the event through
HWND g_focus_window = nullptr;  // the last window told it has the focus
// One byte per virtual key: 0x80 while held, and 0x01 as the toggle.
BYTE g_key_state[256] = {};
std::atomic<DWORD> g_last_input_tick{0};
bool g_last_input_key = false;

InputRecord* find_record(uint64_t id) {
  if (!id) return nullptr;
  for (auto& r : g_records)
    if (r.id == id) return &r;
  return nullptr;
}

// The record takes ownership of copy. The returned id is what the message carries in lPrivate.
uint64_t store_record(QEvent* copy, QObject* target, Qt::KeyboardModifiers mods, int vk, bool down) {
  InputRecord r;
  r.id = g_next_input_id++;
  r.event.reset(copy);
  r.target = target;
  r.modifiers = mods;
  r.vk = vk;
  r.down = down;
  g_records.push_back(std::move(r));
  while (g_records.size() > 256) g_records.pop_front();
  return g_records.back().id;
}

// Keys whose virtual key comes from the physical key whatever the layout: the digit
// row and punctuation. evdev codes (X keycode - 8).
int vk_from_evdev(quint32 code) {
  // Codes of physical keys, so the digit row yields '1'..'0' whatever characters the layout puts
  // on those keys.
  switch (code) {
    case 2: return '1';
    case 3: return '2';
    case 4: return '3';
    case 5: return '4';
    case 6: return '5';
    case 7: return '6';
    case 8: return '7';
    case 9: return '8';
    case 10: return '9';
    case 11: return '0';
    case 12: return VK_OEM_MINUS;
    case 13: return VK_OEM_PLUS;
    case 26: return VK_OEM_4;
    case 27: return VK_OEM_6;
    case 39: return VK_OEM_1;
    case 40: return VK_OEM_7;
    case 41: return VK_OEM_3;
    case 43: return VK_OEM_5;
    case 51: return VK_OEM_COMMA;
    case 52: return VK_OEM_PERIOD;
    case 53: return VK_OEM_2;
    case 86: return VK_OEM_102;
    default: return 0;
  }
}

struct KeyPair {
  int qt;
  int vk;
};

// Several Qt keys share one virtual key; shifted symbols map to the key they sit on in a US
// layout, so Key_Exclam gives '1'. The reverse lookup in qt_key_of_virtual_key takes the first
// entry for a vk, so VK_TAB gives Key_Tab, not Key_Backtab.
const KeyPair kKeyTable[] = {
    {Qt::Key_Escape, VK_ESCAPE},     {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},       {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Insert, VK_INSERT},     {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Pause, VK_PAUSE},       {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Clear, VK_CLEAR},       {Qt::Key_Home, VK_HOME},
    {Qt::Key_End, VK_END},           {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},             {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},         {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},     {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},   {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},        {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN},      {Qt::Key_Super_R, VK_RWIN},
    {Qt::Key_Menu, VK_APPS},         {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_NumLock, VK_NUMLOCK},   {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Space, VK_SPACE},       {Qt::Key_MediaPlay, VK_MEDIA_PLAY_PAUSE},
    {Qt::Key_MediaTogglePlayPause, VK_MEDIA_PLAY_PAUSE},
    {Qt::Key_MediaPause, VK_MEDIA_PLAY_PAUSE},
    {Qt::Key_MediaStop, VK_MEDIA_STOP},
    {Qt::Key_MediaPrevious, VK_MEDIA_PREV_TRACK},
    {Qt::Key_MediaNext, VK_MEDIA_NEXT_TRACK},
    {Qt::Key_VolumeMute, VK_VOLUME_MUTE},
    {Qt::Key_VolumeDown, VK_VOLUME_DOWN},
    {Qt::Key_VolumeUp, VK_VOLUME_UP},
    // Punctuation as a US keyboard has it, for platforms without scan codes.
    {Qt::Key_Minus, VK_OEM_MINUS},   {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Equal, VK_OEM_PLUS},    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Semicolon, VK_OEM_1},   {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Apostrophe, VK_OEM_7},  {Qt::Key_QuoteDbl, VK_OEM_7},
    {Qt::Key_QuoteLeft, VK_OEM_3},   {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_Backslash, VK_OEM_5},   {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_Comma, VK_OEM_COMMA},   {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},       {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_Exclam, '1'},           {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},       {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},          {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},        {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},        {Qt::Key_ParenRight, '0'},
};

// The keypad is checked first because Qt reports keypad digits as Key_0..Key_9 with
// KeypadModifier. Key_5 gives VK_NUMPAD5 on the keypad and '5' elsewhere. Keypad Enter falls
// through to the table and gives VK_RETURN. Unknown keys give 0.
int vk_from_qt_key(int key, Qt::KeyboardModifiers mods) {
  if (mods & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Period: return VK_DECIMAL;
      case Qt::Key_Slash: return VK_DIVIDE;
      default: break;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  for (const KeyPair& p : kKeyTable)
    if (p.qt == key) return p.vk;
  return 0;
}

// Sets lParam bit 24 for the navigation block and for keypad Enter and '/', telling them apart
// from their keypad or main-block twins. Keys reported with KeypadModifier are never extended
// otherwise.
bool is_extended(int vk, Qt::KeyboardModifiers mods) {
  if (mods & Qt::KeypadModifier) return vk == VK_RETURN || vk == VK_DIVIDE;
  switch (vk) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      return true;
    default:
      return false;
  }
}

// Uses the MK_ values: MK_LBUTTON 0x1, MK_RBUTTON 0x2, MK_SHIFT 0x4, MK_CONTROL 0x8, MK_MBUTTON
// 0x10.
WPARAM mouse_key_flags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM f = 0;
  if (buttons & Qt::LeftButton) f |= 0x0001;
  if (buttons & Qt::RightButton) f |= 0x0002;
  if (mods & Qt::ShiftModifier) f |= 0x0004;
  if (mods & Qt::ControlModifier) f |= 0x0008;
  if (buttons & Qt::MiddleButton) f |= 0x0010;
  return f;
}

// Installed on the application, so it sees each event before the receiving object does.
class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    // A label's mnemonic is its dialog's to follow, past hidden controls: Qt's own, which
    // a key going on to Qt's handling may still fire, would put the keyboard on the
    // label's control, hidden or not, first.
    if (event->type() == QEvent::Shortcut && qobject_cast<QLabel*>(object) && window_from_widget(object)) return true;
    // Events re-sent by send_unfiltered or deliver_current_input pass untouched, so the widget
    // finally acts on them. The label check above still applies to them.
    if (g_bypass > 0) return false;
    switch (event->type()) {
      case QEvent::ShortcutOverride: {
        // Every key is the program's to interpret: no Qt shortcut fires on its own.
        // A menu bar with the keyboard is in menu mode: its keys are the menu's.
        if (!window_from_widget(object) || qobject_cast<QMenuBar*>(object)) return false;
        // Accepting ShortcutOverride makes Qt send the key to the widget as a KeyPress instead of
        // firing a shortcut. That KeyPress is then caught below and queued.
        event->accept();
        return true;
      }
      case QEvent::KeyPress:
        // For a key that menu_letter does not take, it returns false, and the open menu gets the
        // key directly, with no message.
        if (auto* menu = qobject_cast<QMenu*>(object)) return menu_letter(menu, static_cast<QKeyEvent*>(event));
        return key_event(object, static_cast<QKeyEvent*>(event));
      case QEvent::KeyRelease:
        return key_event(object, static_cast<QKeyEvent*>(event));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return mouse_event(object, static_cast<QMouseEvent*>(event));
      case QEvent::FocusIn:
        // Returns false, so Qt's own focus handling goes on.
        focus_moved(object);
        return false;
      default:
        return false;
    }
  }

 private:
  // The window losing the focus hears WM_KILLFOCUS, the one taking it WM_SETFOCUS, once
  // each, however many of a control's inner widgets Qt moves the focus through.
  static void focus_moved(QObject* object) {
    // Matches Windows: WM_KILLFOCUS's wParam is the window taking the focus, and WM_SETFOCUS's is
    // the one losing it. Focus on widgets outside any window, or in a window being destroyed,
    // leaves g_focus_window unchanged.
    Window* w = window_from_widget(object);
    if (!w || w->destroying) return;
    const HWND now = w->handle;
    const HWND before = g_focus_window;
    if (now == before) return;
    g_focus_window = now;
    // The window that had the focus may have been destroyed since, hence the IsWindow check.
    if (before && IsWindow(before)) SendMessageW(before, WM_KILLFOCUS, reinterpret_cast<WPARAM>(now), 0);
    if (IsWindow(now)) SendMessageW(now, WM_SETFOCUS, reinterpret_cast<WPARAM>(before), 0);
  }

  // A letter in an open menu goes to the menu as Qt handles it, the focus it gives an
  // item held meanwhile (deliver_menu_letter).
  static bool menu_letter(QMenu* menu, QKeyEvent* ke) {
    const QString text = ke->text();
    // Only a letter or digit without Ctrl or Meta is taken; Alt is allowed. Anything else goes to
    // the menu as usual.
    if (text.isEmpty() || !text.at(0).isLetterOrNumber() || (ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
      return false;
    // A copy is sent, because Qt owns the original and will discard it once the filter returns
    // true.
    std::unique_ptr<QEvent> copy(ke->clone());
    deliver_menu_letter(menu, [&] { send_unfiltered(menu, copy.get()); });
    return true;
  }

  static bool key_event(QObject* object, QKeyEvent* ke) {
    Window* w = window_from_widget(object);
    // Objects that are not widgets of one of our windows get the key from Qt as usual.
    if (!w || !object->isWidgetType()) return false;
    if (qobject_cast<QMenuBar*>(object)) {
      // Menu mode, or an open menu handing on Left and Right: the menu's own keys, as
      // on Windows, and what the bar leaves unused reaches no accelerator either.
      g_last_input_key = true;
      std::unique_ptr<QEvent> copy(ke->clone());
      // Held as a QPointer because handling the key may close and delete the bar.
      QPointer<QObject> bar = object;
      send_unfiltered(object, copy.get());
      if (bar) menu_bar_key_done(bar);
      return true;
    }
    const bool press = ke->type() == QEvent::KeyPress;
    // Auto-repeat releases are swallowed without a message. Repeats reach the queue only as
    // key-downs with bit 30 set.
    if (!press && ke->isAutoRepeat()) return true;  // Windows repeats key-downs only
    g_last_input_key = true;
    const int vk = virtual_key_of(ke);
    const Qt::KeyboardModifiers mods = ke->modifiers();
    // A press of Alt itself counts as Alt, giving WM_SYSKEYDOWN. Its release is caught by the vk
    // == VK_MENU test below.
    const bool alt = (mods & Qt::AltModifier) || (vk == VK_MENU && press);
    // The record owns this copy, which outlives ke, since Qt destroys ke after the filter returns.
    auto* copy = new QKeyEvent(ke->type(), ke->key(), mods, ke->nativeScanCode(), ke->nativeVirtualKey(),
                               ke->nativeModifiers(), ke->text(), ke->isAutoRepeat(), ke->count());
    const uint64_t id = store_record(copy, object, mods, vk, press);
    MSG m{};
    m.hwnd = w->handle;
    if (press)
      m.message = (alt || vk == VK_F10) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    else
      m.message = (alt || vk == VK_F10 || vk == VK_MENU) ? WM_SYSKEYUP : WM_KEYUP;
    m.wParam = static_cast<WPARAM>(vk);
    // Repeat count 1 in bits 0–15 and the low byte of the native scan code in bits 16–23. Bit 24
    // marks an extended key, bit 29 Alt, bit 30 a key already down, and bit 31 a release. A
    // release of Left is 1 | scan << 16 | 1 << 24 | 3 << 30.
    LPARAM lp = 1 | (static_cast<LPARAM>(ke->nativeScanCode() & 0xFF) << 16);
    if (is_extended(vk, mods)) lp |= (1 << 24);
    if (alt) lp |= (1 << 29);
    if (press && ke->isAutoRepeat()) lp |= (1 << 30);
    if (!press) lp |= (static_cast<LPARAM>(3) << 30);
    m.lParam = lp;
    m.time = GetTickCount();
    // TranslateMessage, input_message_retrieved and deliver_current_input all find the Qt event
    // through this id.
    m.lPrivate = id;
    push_input_message(m);
    // The message is queued before the wake-up, so a UI thread woken from waiting finds it.
    wake_ui_thread();
    return true;
  }

  // A static control without SS_NOTIFY lets the mouse through to the window under it,
  // as on Windows (the video host: its parent hears the clicks on the video).
  static bool mouse_transparent(const Window* w) {
    // Requiring a parent ends the climb below at a top-level window.
    return w->parent && w->window_class && !(w->style & SS_NOTIFY) &&
           fold_case(w->window_class->name) == L"static";
  }

  static bool mouse_event(QObject* object, QMouseEvent* me) {
    Window* w = window_from_widget(object);
    if (!w || !object->isWidgetType()) return false;
    while (w && mouse_transparent(w)) w = window_from_handle(w->parent);
    if (!w) return false;
    if (me->type() != QEvent::MouseMove) g_last_input_key = false;
    UINT message = 0;
    const Qt::MouseButton b = me->button();
    switch (me->type()) {
      case QEvent::MouseButtonPress:
        // Buttons other than right and middle are reported as the left button.
        message = b == Qt::RightButton ? WM_RBUTTONDOWN : b == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
        break;
      case QEvent::MouseButtonRelease:
        message = b == Qt::RightButton ? WM_RBUTTONUP : b == Qt::MiddleButton ? WM_MBUTTONUP : WM_LBUTTONUP;
        break;
      case QEvent::MouseButtonDblClick:
        message = b == Qt::RightButton ? WM_RBUTTONDBLCLK : b == Qt::MiddleButton ? WM_MBUTTONDBLCLK
                                                                                  : WM_LBUTTONDBLCLK;
        break;
      default:
        message = WM_MOUSEMOVE;
        break;
    }
    // Coordinates are relative to the client widget when there is one, like client coordinates on
    // Windows. MAKELPARAM keeps the low 16 bits of each.
    QWidget* base = w->client ? w->client.data() : w->widget.data();
    const QPoint global = me->globalPosition().toPoint();
    const QPoint local = base ? base->mapFromGlobal(global) : me->position().toPoint();
    // Stored with vk 0 and not down; key state is never touched for mouse records, since
    // input_message_retrieved skips non-key messages.
    const uint64_t id = store_record(me->clone(), object, me->modifiers(), 0, false);
    MSG m{};
    m.hwnd = w->handle;
    m.message = message;
    // MK_LBUTTON is set on WM_LBUTTONDOWN whatever buttons() reports.
    m.wParam = mouse_key_flags(me->buttons() | (message == WM_LBUTTONDOWN ? Qt::LeftButton : Qt::NoButton),
                               me->modifiers());
    m.lParam = MAKELPARAM(local.x(), local.y());
    m.time = GetTickCount();
    m.pt = POINT{global.x(), global.y()};
    m.lPrivate = id;
    push_input_message(m);
    wake_ui_thread();
    return true;
  }
};

InputFilter* g_filter = nullptr;

// Keys outside 1–255 are ignored. The toggle flips only when going from up to down, so auto-repeat
// does not flip it. CapsLock: 0 → press 0x81 → release 0x01 → press 0x80.
void set_key(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  if (down) {
    if (!(g_key_state[vk] & 0x80)) g_key_state[vk] ^= 0x01;  // toggle on each new press
    g_key_state[vk] |= 0x80;
  } else {
    g_key_state[vk] &= ~0x80;
  }
}

}  // namespace

// Saves the previous id and restores it on exit, so a handler that pumps messages gets the outer
// input back afterwards.
InputScope::InputScope(uint64_t id) : saved(g_current_input) { g_current_input = id; }
InputScope::~InputScope() { g_current_input = saved; }
uint64_t current_input() { return g_current_input; }

bool delivering_unfiltered() { return g_bypass > 0; }

bool last_input_was_key() { return g_last_input_key; }

// Returns what sendEvent returned, or false for a null target.
bool send_unfiltered(QObject* target, QEvent* event) {
  if (!target) return false;
  ++g_bypass;
  const bool result = QCoreApplication::sendEvent(target, event);
  --g_bypass;
  return result;
}

// Runs once; the filter stays installed for the life of the application.
void install_input_filter() {
  if (g_filter) return;
  g_filter = new InputFilter();
  qApp->installEventFilter(g_filter);
}

// Reverse of vk_from_evdev by searching codes 1–127, so '1' gives 2 and VK_OEM_102 gives 86.
// Letters and other keys absent from that table give 0.
int evdev_code_of_virtual_key(int vk) {
  for (quint32 code = 1; code < 128; ++code)
    if (vk_from_evdev(code) == vk) return static_cast<int>(code);
  return 0;
}

// Under xcb the native scan code is the X keycode, and subtracting 8 gives the evdev code. Scan
// codes of 8 or less, and all keypad events, take the Qt-key path.
int virtual_key_of(const QKeyEvent* event) {
  const quint32 scan = event->nativeScanCode();
  if (scan > 8 && !(event->modifiers() & Qt::KeypadModifier)) {
    if (int vk = vk_from_evdev(scan - 8)) return vk;
  }
  return vk_from_qt_key(event->key(), event->modifiers());
}

// Roughly the inverse of the mappings above. Numpad digits come back as Key_0..Key_9 without any
// keypad mark. VK_F12 + 12 is VK_F24, so F1 to F24 are covered.
int qt_key_of_virtual_key(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return Qt::Key_0 + (vk - VK_NUMPAD0);
  if (vk >= VK_F1 && vk <= VK_F12 + 12) return Qt::Key_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DECIMAL: return Qt::Key_Period;
    case VK_DIVIDE: return Qt::Key_Slash;
    case VK_RETURN: return Qt::Key_Return;
    default: break;
  }
  for (const KeyPair& p : kKeyTable)
    if (p.vk == vk) return p.qt;
  return 0;
}

// Called as each message leaves the queue, so the key state follows the messages retrieved so far
// rather than Qt's live state.
void input_message_retrieved(const MSG& msg) {
  InputRecord* r = find_record(msg.lPrivate);
  if (!r) return;
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return;
  // Character messages are copies of their key-down (TranslateMessage copies lPrivate too) and
  // would count the key a second time.
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) return;
  g_last_input_tick = GetTickCount();
  // Modifiers come from the record, so a modifier changed outside our windows is corrected at the
  // next key message.
  set_key(VK_SHIFT, r->modifiers & Qt::ShiftModifier);
  set_key(VK_CONTROL, r->modifiers & Qt::ControlModifier);
  // Alt counts as down while AltModifier is set or while Alt itself is the key pressed. Alt's
  // release has neither, so it clears.
  set_key(VK_MENU, (r->modifiers & Qt::AltModifier) || (r->vk == VK_MENU && r->down));
  if (r->vk != VK_SHIFT && r->vk != VK_CONTROL && r->vk != VK_MENU) set_key(r->vk, r->down);
}

std::wstring char_text_of_input(uint64_t id) {
  InputRecord* r = find_record(id);
  // Releases and mouse records give no text.
  if (!r || !r->down) return {};
  auto* ke = static_cast<QKeyEvent*>(r->event.get());
  if (ke->type() != QEvent::KeyPress) return {};
  std::wstring text = ke->text().toStdWString();
  if (text.empty()) {
    // Some platforms give no text with Ctrl or Alt: make what Windows would.
    const int vk = r->vk;
    if (vk >= 'A' && vk <= 'Z') {
      // Ctrl plus a letter gives its control character, 'A' → 1, so Ctrl+C gives U+0003. Alt plus
      // a letter gives lowercase unless Shift is held: 'A' + 32 is 'a'.
      if (r->modifiers & Qt::ControlModifier) text = std::wstring(1, static_cast<wchar_t>(vk - 'A' + 1));
      else if (r->modifiers & Qt::AltModifier)
        text = std::wstring(1, static_cast<wchar_t>((r->modifiers & Qt::ShiftModifier) ? vk : vk + 32));
    } else if (vk >= '0' && vk <= '9' && (r->modifiers & Qt::AltModifier)) {
      text = std::wstring(1, static_cast<wchar_t>(vk));
    } else if (vk == VK_RETURN) {
      text = L"\r";
    } else if (vk == VK_ESCAPE) {
      text = L"\x1b";
    } else if (vk == VK_BACK) {
      text = L"\b";
    } else if (vk == VK_TAB) {
      text = L"\t";
    } else if (vk == VK_SPACE) {
      text = L" ";
    }
  }
  return text;
}

bool input_has_modifier(uint64_t id, int qt_modifier) {
  InputRecord* r = find_record(id);
  return r && (r->modifiers & qt_modifier);
}

// Hands the current input's stored event back to Qt on the one message meant to act for it, then
// marks it delivered. Returns false when the message does not match or the event has gone already.
bool deliver_current_input(HWND hwnd, UINT msg) {
  InputRecord* r = find_record(g_current_input);
  if (!r || !r->target) return false;
  const QEvent::Type type = r->event->type();
  const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
  if (key) {
    const bool char_msg = msg == WM_CHAR || msg == WM_SYSCHAR;
    const bool down_msg = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    const bool up_msg = msg == WM_KEYUP || msg == WM_SYSKEYUP;
    if (!char_msg && !down_msg && !up_msg) return false;
    if (type == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(r->event.get());
      const QString text = ke->text();
      // Printable means the first character is neither a control character nor DEL, with no Ctrl
      // or Alt held.
      const bool printable = !text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7f &&
                             !(r->modifiers & (Qt::ControlModifier | Qt::AltModifier));
      // A printable key is typed by its WM_CHAR, so that a procedure that eats the
      // character keeps it out of the control; other keys act on their key-down.
      if (printable ? !char_msg : !down_msg) return false;
      // The first matching message delivers; a later one for the same press, such as a second
      // default handling, does nothing.
      if (r->delivered_key) return false;
      r->delivered_key = true;
    } else {
      if (!up_msg || r->delivered_key) return false;
      r->delivered_key = true;
    }
  } else {
    // Mouse records are delivered on any mouse message.
    if (msg < WM_MOUSEFIRST || msg > WM_MOUSELAST || r->delivered_key) return false;
    r->delivered_key = true;
  }
  // Target and event are copied out first, because sending may queue new records and pop this one
  // from the deque. Nothing of r is used after the send.
  QPointer<QObject> target = r->target;
  std::unique_ptr<QEvent> copy(r->event->clone());
  ++g_bypass;
  QCoreApplication::sendEvent(target.data(), copy.get());
  --g_bypass;
  return true;
}

}  // namespace win32

using namespace win32;

BOOL TranslateMessage(const MSG* msg) {
  // Only key-downs make characters, and the text comes from the stored Qt event.
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  const std::wstring text = char_text_of_input(msg->lPrivate);
  if (text.empty()) return FALSE;
  // The characters come next, before anything queued after the key.
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    MSG c = *msg;
    c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wParam = static_cast<WPARAM>(*it);
    push_front_message(c);
  }
  return TRUE;
}

BOOL GetLastInputInfo(LASTINPUTINFO* info) {
  // cbSize must match. dwTime stays 0 until the first key message is retrieved, and mouse input
  // never changes it.
  if (!info || info->cbSize != sizeof(LASTINPUTINFO)) return FALSE;
  info->dwTime = g_last_input_tick;
  return TRUE;
}

SHORT GetKeyState(int vk) {
  // State is tracked only for the generic Shift, Ctrl and Alt, so left and right variants read it.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
  if (vk <= 0 || vk > 255) return 0;
  const BYTE s = g_key_state[vk];
  // A held CapsLock with its toggle on (0x81) gives 0x8001, a negative SHORT.
  return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
  // Shift, Ctrl and Alt are read live from Qt. Other keys report only the held bit of the state
  // tracked from retrieved messages.
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
      return (mods & Qt::ShiftModifier) ? static_cast<SHORT>(0x8000) : 0;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
      return (mods & Qt::ControlModifier) ? static_cast<SHORT>(0x8000) : 0;
    case VK_MENU: case VK_LMENU: case VK_RMENU:
      return (mods & Qt::AltModifier) ? static_cast<SHORT>(0x8000) : 0;
    default:
      return GetKeyState(vk) & static_cast<SHORT>(0x8000);
  }
}

UINT MapVirtualKeyW(UINT code, UINT map_type) {
  // Characters of a US layout. Every other map type returns the code unchanged, so a virtual key
  // mapped to a scan code stays the virtual key, which GetKeyNameTextW reads back.
  if (map_type == MAPVK_VK_TO_CHAR) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
    switch (code) {
      case VK_OEM_MINUS: return '-';
      case VK_OEM_PLUS: return '=';
      case VK_OEM_COMMA: return ',';
      case VK_OEM_PERIOD: return '.';
      case VK_OEM_1: return ';';
      case VK_OEM_2: return '/';
      case VK_OEM_3: return '`';
      case VK_OEM_4: return '[';
      case VK_OEM_5: return '\\';
      case VK_OEM_6: return ']';
      case VK_OEM_7: return '\'';
      case VK_SPACE: return ' ';
      default: return 0;
    }
  }
  // Scan codes are only carried along; the program uses them to name keys.
  return code;
}

namespace {

// The names Qt's translations give keys in the interface language (French "Haut",
// "Échap", "Page préc"), for the keys whose name is a word.
int qt_key_named_by_word(int vk) {
  switch (vk) {
    // Uses Key_Enter rather than Key_Return, for the name shown.
    case VK_RETURN: return Qt::Key_Enter;  // "Entrée", as a French keyboard says
    case VK_SPACE: case VK_ESCAPE: case VK_TAB: case VK_BACK: case VK_INSERT: case VK_DELETE:
    case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT: case VK_LEFT: case VK_RIGHT:
    case VK_UP: case VK_DOWN: case VK_PAUSE:
      return qt_key_of_virtual_key(vk);
    default:
      return 0;
  }
}

}  // namespace

int GetKeyNameTextW(LONG lparam, LPWSTR buffer, int size) {
  // The program passes the virtual key in the scan-code field (see MapVirtualKeyW).
  const int vk = (lparam >> 16) & 0xFF;
  // For interface languages other than English, word-named keys take Qt's translated native text.
  // Every other key falls through to the names below.
  if (PRIMARYLANGID(GetThreadUILanguage()) != LANG_ENGLISH)
    if (const int key = qt_key_named_by_word(vk))
      return copy_to_buffer(from_qstring(QKeySequence(key).toString(QKeySequence::NativeText)), buffer, size);
  std::wstring name;
  switch (vk) {
    case VK_SPACE: name = L"Space"; break;
    case VK_RETURN: name = L"Enter"; break;
    case VK_ESCAPE: name = L"Esc"; break;
    case VK_TAB: name = L"Tab"; break;
    case VK_BACK: name = L"Backspace"; break;
    case VK_INSERT: name = L"Insert"; break;
    case VK_DELETE: name = L"Delete"; break;
    case VK_HOME: name = L"Home"; break;
    case VK_END: name = L"End"; break;
    case VK_PRIOR: name = L"Page Up"; break;
    case VK_NEXT: name = L"Page Down"; break;
    case VK_LEFT: name = L"Left"; break;
    case VK_RIGHT: name = L"Right"; break;
    case VK_UP: name = L"Up"; break;
    case VK_DOWN: name = L"Down"; break;
    case VK_PAUSE: name = L"Pause"; break;
    case VK_MULTIPLY: name = L"Num *"; break;
    case VK_ADD: name = L"Num +"; break;
    case VK_SUBTRACT: name = L"Num -"; break;
    case VK_DIVIDE: name = L"Num /"; break;
    case VK_DECIMAL: name = L"Num Del"; break;
    default:
      // VK_F12 + 12 is VK_F24. VK_F1 + 4 gives "F5".
      if (vk >= VK_F1 && vk <= VK_F12 + 12) {
        name = L"F" + std::to_wstring(vk - VK_F1 + 1);
      } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        name = L"Num " + std::to_wstring(vk - VK_NUMPAD0);
      } else if (UINT c = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR)) {
        name = std::wstring(1, static_cast<wchar_t>(c));
      }
  }
  return copy_to_buffer(name, buffer, size);
}
