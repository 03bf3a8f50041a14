// Which Qt platform the layer asks for: in a Wayland session the X11 one through
// XWayland, so that libraries can draw into windows by their X11 ids; never against
// the user's own choice.
#include "platform/win32/win32_internal.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformChoice, XWaylandUnderWaylandAndTheUsersChoiceAlwaysKept) {
  struct Case {
    const char* name;
    const char* chosen;   // QT_QPA_PLATFORM
    const char* wayland;  // WAYLAND_DISPLAY
    const char* session;  // XDG_SESSION_TYPE
    const char* x;        // DISPLAY
    bool argument;        // -platform on the command line
    const char* platform;
  } const cases[] = {
      {"a Wayland session", nullptr, "wayland-0", "wayland", ":0", false, "xcb"},
      {"a Wayland display alone", nullptr, "wayland-0", nullptr, ":0", false, "xcb"},
      {"the session type alone", nullptr, nullptr, "wayland", ":0", false, "xcb"},
      {"empty variables count as unset", "", "wayland-0", "", ":0", false, "xcb"},
      {"an X11 session", nullptr, nullptr, "x11", ":0", false, ""},
      {"no XWayland to go through", nullptr, "wayland-0", "wayland", nullptr, false, ""},
      {"the user chose Wayland", "wayland", "wayland-0", "wayland", ":0", false, ""},
      {"the user chose offscreen", "offscreen", "wayland-0", "wayland", ":0", false, ""},
      {"a -platform argument", nullptr, "wayland-0", "wayland", ":0", true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win32::platform_for_session(c.chosen, c.wayland, c.session, c.x, c.argument), c.platform) << c.name;
}

}  // namespace
