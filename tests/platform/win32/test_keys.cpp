// Virtual keys come from the physical key for the digit row and punctuation, so the
// program's accelerators work on any keyboard layout; letters follow the layout.
#include "platform/win32/win32_input.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

TEST(Keys, DigitsAndPunctuationFollowThePhysicalKey) {
  // X key codes are evdev codes + 8.
  const struct {
    int qt_key;
    Qt::KeyboardModifiers mods;
    quint32 x_keycode;
    int vk;
  } cases[] = {
      {Qt::Key_1, Qt::NoModifier, 10, '1'},                 // US
      {Qt::Key_Exclam, Qt::ShiftModifier, 10, '1'},         // US, Shift+1
      {Qt::Key_Ampersand, Qt::NoModifier, 10, '1'},         // French: the 1 key gives &
      {Qt::Key_Agrave, Qt::NoModifier, 19, '0'},            // French: the 0 key gives à
      {Qt::Key_Semicolon, Qt::NoModifier, 59, VK_OEM_COMMA},  // French: the comma key
      {Qt::Key_Minus, Qt::NoModifier, 20, VK_OEM_MINUS},
      {Qt::Key_Equal, Qt::NoModifier, 21, VK_OEM_PLUS},
      {Qt::Key_BracketLeft, Qt::NoModifier, 34, VK_OEM_4},
      {Qt::Key_Period, Qt::NoModifier, 60, VK_OEM_PERIOD},
      {Qt::Key_A, Qt::NoModifier, 24, 'A'},                 // French: the A key sits where Q is on US
      {Qt::Key_F5, Qt::NoModifier, 71, VK_F5},
      {Qt::Key_Left, Qt::NoModifier, 113, VK_LEFT},
      {Qt::Key_5, Qt::KeypadModifier, 84, VK_NUMPAD5},      // keypad keys stay keypad keys
      {Qt::Key_Plus, Qt::KeypadModifier, 86, VK_ADD},
      {Qt::Key_MediaTogglePlayPause, Qt::NoModifier, 172, VK_MEDIA_PLAY_PAUSE},
      {Qt::Key_Exclam, Qt::ShiftModifier, 0, '1'},          // no scan code (offscreen): the US layout
  };
  for (const auto& c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.qt_key, c.mods, c.x_keycode, 0, 0);
    EXPECT_EQ(win32::virtual_key_of(&event), c.vk) << "Qt key " << std::hex << c.qt_key << " scan " << std::dec
                                                   << c.x_keycode;
  }
}

}  // namespace
