// The hotkey control: a combination the user presses becomes its value and its text
// (which a screen reader reads); Backspace or Delete alone clears it.
#include "test_commctrl_parent.h"

#include "platform/win32/win32_system.h"

namespace {

using namespace commctrl_test;

// The child id the parent's notices report as `id`, although `codes_from` matches notices by
// window handle and not by this id.
constexpr int kHotkey = 300;

class HotkeyTest : public CommonControlTest {
 protected:
  // Builds the shown parent first, then a focused hotkey control. Every test starts with keys
  // going to the control, and the pump lets the focus settle before the first key press.
  void SetUp() override {
    CommonControlTest::SetUp();
    hotkey = make(HOTKEY_CLASSW, WS_TABSTOP, kHotkey);
    ASSERT_NE(hotkey, nullptr);
    SetFocus(hotkey);
    win32_test::pump();
  }

  // `HKM_GETHOTKEY` packs the virtual key into the low byte and the `HOTKEYF_*` flags into the
  // high byte, the same layout `MAKEWORD(vk, flags)` builds in the expectations.
  WORD value() { return static_cast<WORD>(SendMessageW(hotkey, HKM_GETHOTKEY, 0, 0)); }
  std::wstring read_out() {
    QAccessibleInterface* iface = accessible_of(hotkey);
    return iface ? win32::from_qstring(iface->text(QAccessible::Value)) : L"<none>";
  }

  HWND hotkey = nullptr;
};

TEST_F(HotkeyTest, TakesTheCombinationTheUserPresses) {
  struct Case {
    int vk;
    int modifiers;  // win32_test::Modifiers
    BYTE flags;     // HOTKEYF_*
    const wchar_t* shown;
  };
  // Home is an extended key, so its value also carries `HOTKEYF_EXT`. Ctrl+Backspace is stored as
  // a combination, because only a bare Backspace clears.
  const Case cases[] = {
      {VK_F5, win32_test::CTRL | win32_test::SHIFT, HOTKEYF_CONTROL | HOTKEYF_SHIFT, L"Ctrl + Shift + F5"},
      {'P', win32_test::ALT, HOTKEYF_ALT, L"Alt + P"},
      {VK_HOME, win32_test::CTRL | win32_test::ALT, HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_EXT,
       L"Ctrl + Alt + Home"},
      {VK_BACK, win32_test::CTRL, HOTKEYF_CONTROL, L"Ctrl + Backspace"},  // only alone does it clear
      {VK_F9, win32_test::NONE, 0, L"F9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // Clearing the notices before each case leaves `codes_from` with only this press's notices,
    // which must be exactly one `EN_CHANGE` sent through `WM_COMMAND`.
    g_notices.clear();
    win32_test::press_key(c.vk, c.modifiers, hotkey);
    win32_test::pump();
    EXPECT_EQ(value(), MAKEWORD(c.vk, c.flags));
    EXPECT_EQ(win32_test::control_text(hotkey), c.shown);
    EXPECT_EQ(read_out(), c.shown);
    EXPECT_EQ(codes_from(hotkey), std::vector<UINT>{EN_CHANGE});
  }
}

TEST_F(HotkeyTest, BackspaceOrDeleteAloneClears) {
  for (const int clear_key : {VK_BACK, VK_DELETE}) {
    SCOPED_TRACE(clear_key);
    // A known combination is set first in each round, so the clear key has a value to remove.
    win32_test::press_key(VK_F5, win32_test::CTRL | win32_test::SHIFT, hotkey);
    win32_test::pump();
    ASSERT_EQ(value(), MAKEWORD(VK_F5, HOTKEYF_CONTROL | HOTKEYF_SHIFT));
    g_notices.clear();
    win32_test::press_key(clear_key, win32_test::NONE, hotkey);
    win32_test::pump();
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(win32_test::control_text(hotkey), L"None");
    EXPECT_EQ(codes_from(hotkey), std::vector<UINT>{EN_CHANGE});
  }
}

TEST_F(HotkeyTest, ReadsTheCombinationInTheInterfaceLanguage) {
  // The French results are captured and English is restored before any `EXPECT`, so a failed
  // expectation cannot leave the thread in French for later tests.
  ASSERT_NE(SetThreadUILanguage(MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT)), 0);
  SendMessageW(hotkey, HKM_SETHOTKEY, MAKEWORD(VK_UP, HOTKEYF_CONTROL | HOTKEYF_SHIFT | HOTKEYF_EXT), 0);
  const std::wstring french = win32_test::control_text(hotkey);
  SendMessageW(hotkey, HKM_SETHOTKEY, 0, 0);
  const std::wstring french_empty = win32_test::control_text(hotkey);
  SetThreadUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
  EXPECT_EQ(french, L"Ctrl + Maj + Haut");
  EXPECT_EQ(french_empty, L"Aucun");
  // Back in English, the same value reads in English, so the text follows the current UI language
  // rather than being fixed when the value was set.
  SendMessageW(hotkey, HKM_SETHOTKEY, MAKEWORD(VK_UP, HOTKEYF_CONTROL | HOTKEYF_SHIFT | HOTKEYF_EXT), 0);
  EXPECT_EQ(win32_test::control_text(hotkey), L"Ctrl + Shift + Up");
  SendMessageW(hotkey, HKM_SETHOTKEY, 0, 0);
  EXPECT_EQ(win32_test::control_text(hotkey), L"None");
}

TEST_F(HotkeyTest, ProgramSetsAndReadsTheValueQuietly) {
  const WORD set = MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT);
  // Rules are in force here, yet the program's Ctrl+Alt+K is read back unchanged.
  SendMessageW(hotkey, HKM_SETRULES, HKCOMB_NONE, MAKELPARAM(HOTKEYF_ALT, 0));
  SendMessageW(hotkey, HKM_SETHOTKEY, set, 0);
  win32_test::pump();
  EXPECT_EQ(value(), set);
  EXPECT_EQ(win32_test::control_text(hotkey), L"Ctrl + Alt + K");
  SendMessageW(hotkey, HKM_SETHOTKEY, 0, 0);
  EXPECT_EQ(value(), 0);
  EXPECT_EQ(win32_test::control_text(hotkey), L"None");
  win32_test::pump();
  // Neither the program's set nor its clear sends `EN_CHANGE`.
  EXPECT_TRUE(codes_from(hotkey).empty());
}

}  // namespace
