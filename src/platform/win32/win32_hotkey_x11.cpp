// The hot-key grabber on X11: each combination is grabbed on every root window of
// Qt's own connection, four times over (with and without NumLock and CapsLock, which
// the user should not have to mind). Grabs are checked requests, so a combination that
// another client holds comes back to us as a refusal and never as an X error in Qt's
// event stream, where it would be printed. Key events of our grabs are taken out of
// Qt's stream before it looks at them.
#include "platform/win32/win32_desktop_hosts.h"
#include "platform/win32/win32_hotkey.h"
#include "platform/win32/win32_input.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace win32 {
namespace {

// What each virtual key is on an X keyboard, for keys that do not come from one
// physical key (letters come from the layout).
uint32_t keysym_of(UINT vk) {
  // Letters map to lowercase keysyms in order, so 'C' gives XK_a + 2. F1 to F24 and the keypad
  // digits also run in order on both sides, so an offset is enough. Any other key needs a case of
  // its own. A return of 0 means no keysym; code_of_keysym turns that into keycode 0, which grab
  // refuses.
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return XK_F1 + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return XK_KP_0 + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_BACK: return XK_BackSpace;
    case VK_TAB: return XK_Tab;
    case VK_RETURN: return XK_Return;
    case VK_PAUSE: return XK_Pause;
    case VK_CAPITAL: return XK_Caps_Lock;
    case VK_ESCAPE: return XK_Escape;
    case VK_SPACE: return XK_space;
    case VK_PRIOR: return XK_Prior;
    case VK_NEXT: return XK_Next;
    case VK_END: return XK_End;
    case VK_HOME: return XK_Home;
    case VK_LEFT: return XK_Left;
    case VK_UP: return XK_Up;
    case VK_RIGHT: return XK_Right;
    case VK_DOWN: return XK_Down;
    case VK_SNAPSHOT: return XK_Print;
    case VK_INSERT: return XK_Insert;
    case VK_DELETE: return XK_Delete;
    case VK_APPS: return XK_Menu;
    case VK_MULTIPLY: return XK_KP_Multiply;
    case VK_ADD: return XK_KP_Add;
    case VK_SUBTRACT: return XK_KP_Subtract;
    case VK_DECIMAL: return XK_KP_Decimal;
    case VK_DIVIDE: return XK_KP_Divide;
    case VK_NUMLOCK: return XK_Num_Lock;
    case VK_SCROLL: return XK_Scroll_Lock;
    case VK_VOLUME_MUTE: return XF86XK_AudioMute;
    case VK_VOLUME_DOWN: return XF86XK_AudioLowerVolume;
    case VK_VOLUME_UP: return XF86XK_AudioRaiseVolume;
    case VK_MEDIA_NEXT_TRACK: return XF86XK_AudioNext;
    case VK_MEDIA_PREV_TRACK: return XF86XK_AudioPrev;
    case VK_MEDIA_STOP: return XF86XK_AudioStop;
    case VK_MEDIA_PLAY_PAUSE: return XF86XK_AudioPlay;
    default: return 0;
  }
}

// Alt is taken as Mod1 and the Windows key as Mod4. Only these four modifiers are turned into mask
// bits; any other bit was already masked off by the hot-key table.
uint16_t mask_of(UINT modifiers) {
  uint16_t mask = 0;
  if (modifiers & MOD_SHIFT) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & MOD_CONTROL) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & MOD_ALT) mask |= XCB_MOD_MASK_1;
  if (modifiers & MOD_WIN) mask |= XCB_MOD_MASK_4;
  return mask;
}

// Only these bits of an incoming key event's state are compared with a grab's mask. Lock, NumLock
// and pointer-button bits therefore never stop a match.
constexpr uint16_t kCombinationMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Serves the hot-key table as its HotkeyGrabber and filters Qt's native events to see the presses
// its grabs bring. The roots and the keyboard mapping are read at construction, and the mapping is
// read again on each MappingNotify.
class X11HotkeyGrabber : public HotkeyGrabber, public QAbstractNativeEventFilter {
 public:
  // Every screen's root window is grabbed on, so the combination is caught on each screen of the
  // display.
  explicit X11HotkeyGrabber(xcb_connection_t* connection) : connection_(connection) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
      roots_.push_back(it.data->root);
    // Must run before any grab: keycode_of needs the keysym table, and lock_variants needs the
    // NumLock mask.
    read_keyboard();
    qApp->installNativeEventFilter(this);
  }
  // The grabber is held by a global unique_ptr in the hot-key table, which can be destroyed after
  // the application object. Removing the filter is skipped when no application is left.
  ~X11HotkeyGrabber() override {
    if (QCoreApplication::instance()) qApp->removeNativeEventFilter(this);
  }

  // All requests are sent first and checked afterwards. Each xcb_request_check waits for the
  // server's answer to its own request. With two roots and NumLock found there are 2 × 4 = 8
  // requests, and the combination counts as taken only if every one was accepted.
  bool grab(UINT modifiers, UINT vk) override {
    const xcb_keycode_t code = keycode_of(vk);
    // Keycode 0 means this keyboard has no such key. The registration then fails, and
    // RegisterHotKey reports ERROR_HOTKEY_ALREADY_REGISTERED.
    if (!code) return false;
    const uint16_t mask = mask_of(modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_window_t root : roots_)
      for (const uint16_t lock : lock_variants())
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root, mask | lock, code, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    bool taken = true;
    for (const xcb_void_cookie_t cookie : cookies)
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        taken = false;  // BadAccess: another client has it
        std::free(error);
      }
    // A partial grab is undone by asking to ungrab every variant. The server drops only grabs this
    // client holds, so another client's grab stays in place.
    if (!taken) {
      ungrab(code, mask);  // only our own variants go
      return false;
    }
    // The registered modifiers and virtual key are kept beside the keycode and mask. release can
    // then find the grab by what the table knows, and hotkey_pressed gets back the same pair it
    // looks up.
    grabs_.push_back({code, mask, modifiers, vk});
    return true;
  }

  // Looked up by modifiers and virtual key rather than keycode, because a vk's keycode may differ
  // after a mapping change. The stored code and mask are what was grabbed, so those are ungrabbed.
  // An unknown combination is ignored.
  void release(UINT modifiers, UINT vk) override {
    const auto it = std::find_if(grabs_.begin(), grabs_.end(),
                                 [&](const Grab& g) { return g.modifiers == modifiers && g.vk == vk; });
    if (it == grabs_.end()) return;
    ungrab(it->code, it->mask);
    grabs_.erase(it);
  }

  // Qt's xcb plugin hands events over as xcb_generic_event_t. Returning true keeps Qt from
  // processing the event.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit of response_type marks an event another client sent with SendEvent. Masking it
    // off treats such events like the server's own.
    const uint8_t kind = event->response_type & 0x7F;
    if (kind == XCB_MAPPING_NOTIFY) {
      // After a layout change, keycodes may carry other keysyms, so later grabs resolve against
      // the new table. Grabs already made keep their old keycodes.
      read_keyboard();  // Qt reads it too
      return false;
    }
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Key events for Qt's own windows are not on a root and go on to Qt.
    if (std::find(roots_.begin(), roots_.end(), key->event) == roots_.end()) return false;
    // With NumLock or CapsLock on, the state carries that lock's bit too. Masking leaves only the
    // combination bits, which equal the grab's mask.
    const uint16_t state = key->state & kCombinationMask;
    for (const Grab& g : grabs_)
      if (g.code == key->detail && g.mask == state) {
        // Only the press posts WM_HOTKEY. The release is swallowed too, since WM_HOTKEY has no
        // release.
        if (kind == XCB_KEY_PRESS) hotkey_pressed(g.modifiers, g.vk);
        break;
      }
    return true;  // keys reported on a root window come from our grabs only
  }

 private:
  struct Grab {
    xcb_keycode_t code;
    uint16_t mask;
    UINT modifiers;
    UINT vk;
  };

  // Yields two masks, or four when read_keyboard found NumLock on a modifier. The same list is
  // used for grabbing and ungrabbing, so both cover the same variants.
  std::vector<uint16_t> lock_variants() const {
    std::vector<uint16_t> v = {0, XCB_MOD_MASK_LOCK};
    if (num_lock_mask_) {
      v.push_back(num_lock_mask_);
      v.push_back(num_lock_mask_ | XCB_MOD_MASK_LOCK);
    }
    return v;
  }

  // Ungrabbing needs no reply, so the requests are only flushed. That makes the server act now
  // rather than with the next request Qt happens to send.
  void ungrab(xcb_keycode_t code, uint16_t mask) {
    for (const xcb_window_t root : roots_)
      for (const uint16_t lock : lock_variants()) xcb_ungrab_key(connection_, code, root, mask | lock);
    xcb_flush(connection_);
  }

  // keysyms_ is flat: per_code_ keysyms for each keycode from min_code_ to max_code_, in order. If
  // the reply fails, per_code_ stays 0 and code_of_keysym finds nothing, so only keys reached
  // through evdev codes can still be grabbed.
  void read_keyboard() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    min_code_ = setup->min_keycode;
    max_code_ = setup->max_keycode;
    keysyms_.clear();
    per_code_ = 0;
    const auto cookie = xcb_get_keyboard_mapping(connection_, min_code_, max_code_ - min_code_ + 1);
    if (auto* reply = xcb_get_keyboard_mapping_reply(connection_, cookie, nullptr)) {
      per_code_ = reply->keysyms_per_keycode;
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
      keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
      std::free(reply);
    }
    // NumLock's keycode is looked for in each of the eight modifiers' keycode lists, and modifier
    // index n becomes mask 1 << n. For example, index 4 (Mod2) gives 0x10. Without a NumLock
    // keycode the loop does not run and the mask stays 0.
    num_lock_mask_ = 0;
    const xcb_keycode_t num_lock = code_of_keysym(XK_Num_Lock);
    const auto modifiers = xcb_get_modifier_mapping(connection_);
    if (auto* reply = xcb_get_modifier_mapping_reply(connection_, modifiers, nullptr)) {
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
      for (int modifier = 0; modifier < 8 && num_lock; ++modifier)
        for (int i = 0; i < reply->keycodes_per_modifier; ++i)
          if (codes[modifier * reply->keycodes_per_modifier + i] == num_lock) num_lock_mask_ = 1 << modifier;
      std::free(reply);
    }
  }

  // Returns the keycode of the first matching slot. With per_code_ 4 and min_code_ 8, a match at
  // index 9 gives 8 + 9 / 4 = 10. A keysym found on several keys resolves to the lowest keycode.
  xcb_keycode_t code_of_keysym(uint32_t keysym) const {
    if (!keysym || !per_code_) return 0;
    for (size_t i = 0; i < keysyms_.size(); ++i)
      if (keysyms_[i] == keysym) return static_cast<xcb_keycode_t>(min_code_ + i / per_code_);
    return 0;
  }

  xcb_keycode_t keycode_of(UINT vk) const {
    // Digits and punctuation are the physical keys their virtual keys are read from.
    if (const int evdev = evdev_code_of_virtual_key(static_cast<int>(vk))) {
      // On evdev servers, X keycodes are evdev codes plus 8. For example, '1' is evdev 2, giving
      // keycode 10. A code outside the server's range gives 0.
      const int code = evdev + 8;
      return code >= min_code_ && code <= max_code_ ? static_cast<xcb_keycode_t>(code) : 0;
    }
    return code_of_keysym(keysym_of(vk));
  }

  xcb_connection_t* connection_;
  std::vector<xcb_window_t> roots_;
  std::vector<Grab> grabs_;
  std::vector<xcb_keysym_t> keysyms_;
  int per_code_ = 0;
  int min_code_ = 0, max_code_ = 0;
  uint16_t num_lock_mask_ = 0;
};

}  // namespace

// Returns null outside the xcb platform (Wayland, offscreen) or when there is no connection. The
// hot-key table then keeps registrations that never fire.
std::unique_ptr<HotkeyGrabber> make_x11_hotkey_grabber() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  return std::make_unique<X11HotkeyGrabber>(x11->connection());
}

}  // namespace win32
