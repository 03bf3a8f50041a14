// The test API's notification area and hot-key desktop: what the layer's tray and
// grabber back ends would do, with the user's actions made by the test.
#include "platform/win32/win32_desktop_hosts.h"
#include "platform/win32/win32_messages.h"
#include "platform/win32/win32_test.h"

#include <algorithm>
#include <set>

namespace win32_test {
namespace {

// Shared by TestTray and the test readers. use_test_tray empties it, so icons added through an
// earlier tray are not reported.
std::vector<TrayIconRecord> g_tray_icons;

class TestTray : public win32::TrayHost {
 public:
  explicit TestTray(bool present) : present_(present) {}
  bool available() override { return present_; }
  // Duplicates are not checked. Adding the same window and id twice gives two records; update then
  // changes both and remove deletes both.
  bool add(const win32::TrayIconState& icon) override {
    if (!present_) return false;
    g_tray_icons.push_back({icon.window, icon.id, icon.tip});
    return true;
  }
  void update(const win32::TrayIconState& icon) override {
    for (TrayIconRecord& r : g_tray_icons)
      if (r.window == icon.window && r.id == icon.id) r.tip = icon.tip;
  }
  void remove(HWND window, UINT id) override {
    std::erase_if(g_tray_icons, [&](const TrayIconRecord& r) { return r.window == window && r.id == id; });
  }

 private:
  bool present_;
};

// Combinations that another program holds: grab fails for these and records nothing.
std::set<std::pair<UINT, UINT>> g_held_elsewhere;
std::vector<std::pair<UINT, UINT>> g_grabbed;

class TestGrabber : public win32::HotkeyGrabber {
 public:
  // A repeated grab of the same combination is appended again, and release erases every copy of
  // it.
  bool grab(UINT modifiers, UINT vk) override {
    if (g_held_elsewhere.count({modifiers, vk})) return false;
    g_grabbed.emplace_back(modifiers, vk);
    return true;
  }
  void release(UINT modifiers, UINT vk) override {
    std::erase(g_grabbed, std::make_pair(modifiers, vk));
  }
};

}  // namespace

void use_test_tray(bool present) {
  g_tray_icons.clear();
  // The layer owns the tray from here on. The flag decides whether add succeeds for the rest of
  // the test.
  win32::set_tray_host(std::make_unique<TestTray>(present));
}

std::vector<TrayIconRecord> tray_icons() { return g_tray_icons; }

// Activation reaches the layer as a left double click, and the menu request as a right button
// release, passed as the icon's mouse message.
void activate_tray_icon(HWND window, UINT id) { win32::tray_icon_event(window, id, WM_LBUTTONDBLCLK); }
void open_tray_icon_menu(HWND window, UINT id) { win32::tray_icon_event(window, id, WM_RBUTTONUP); }

void use_test_hotkeys() {
  g_held_elsewhere.clear();
  g_grabbed.clear();
  win32::set_hotkey_grabber(std::make_unique<TestGrabber>());
}

void hold_hotkey_elsewhere(UINT modifiers, UINT vk) { g_held_elsewhere.insert({modifiers, vk}); }

std::vector<std::pair<UINT, UINT>> grabbed_hotkeys() { return g_grabbed; }

bool press_global_hotkey(UINT modifiers, UINT vk) {
  // Only a grabbed combination reaches this program at all.
  if (std::find(g_grabbed.begin(), g_grabbed.end(), std::make_pair(modifiers, vk)) == g_grabbed.end()) return false;
  return win32::hotkey_pressed(modifiers, vk);
}

}  // namespace win32_test
