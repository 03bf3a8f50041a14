// Accelerator tables: real key presses through the program's kind of loop reach the
// command whose key and modifiers match exactly; greyed menu items take their key.
#include "platform/win32/win32_accel.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_test.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Checks accelerator tables against a frame window that records every WM_COMMAND and key-down it
// gets in globals. SetUpTestSuite registers the menu template, the table and the window class
// once. SetUp clears the records and makes the window, its table and its focus before each test,
// and TearDown destroys them. Tests press real keys, then pump with the window and table, so
// translation happens inside the loop. A key that matches an entry must become one command with
// code 1 and must not reach the window; any other key reaches it once.
constexpr int kAccelMenuId = 7200, kAccelId = 7300;
// The Save item is made greyed by the template below, which the greyed-item test relies on.
constexpr UINT kAccelOpen = 101, kAccelSave = 102, kCut = 401, kCutShift = 402, kCutCtrl = 403, kHelp = 404, kNext = 405;

const MenuTemplate kAccelMenu{{
    {L"&File", {{L"&Open...\tCtrl+O", kAccelOpen}, {L"&Save\tCtrl+S", kAccelSave, MF_GRAYED}}},
}};

// 'X' has entries for no modifier, Shift and Ctrl, each matched only by exactly that set, so
// Ctrl+Alt+X matches none and goes on to the window.
const std::vector<ACCEL> kAccels{
    {FVIRTKEY | FCONTROL, 'O', kAccelOpen},
    {FVIRTKEY | FCONTROL, 'S', kAccelSave},
    {FVIRTKEY, 'X', kCut},
    {FVIRTKEY | FSHIFT, 'X', kCutShift},
    {FVIRTKEY | FCONTROL, 'X', kCutCtrl},
    {FVIRTKEY, VK_F1, kHelp},
    {FVIRTKEY | FALT, VK_RIGHT, kNext},
};

std::vector<std::pair<UINT, UINT>> g_accel_commands;  // id, code
std::vector<WPARAM> g_accel_keys;                     // key-downs that reached the window
// Called with the popup's handle on WM_INITMENUPOPUP; SetUp and TearDown reset it so that one
// test's lambda never runs in the next.
std::function<void(HMENU)> g_accel_on_init;

// WM_COMMAND is kept as (LOWORD id, HIWORD code), where code 1 marks an accelerator; key-downs are
// recorded and still passed to DefWindowProcW.
LRESULT CALLBACK accel_frame_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      g_accel_commands.emplace_back(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      g_accel_keys.push_back(wp);
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_INITMENUPOPUP:
      if (g_accel_on_init) g_accel_on_init(reinterpret_cast<HMENU>(wp));
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

class AccelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // These ids are what LoadMenuW and LoadAcceleratorsW resolve in SetUp, so registration must
    // come first.
    register_menu_template(kAccelMenuId, &kAccelMenu);
    register_accelerator_table(kAccelId, &kAccels);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = accel_frame_proc;
    wc.lpszClassName = L"AccelTestFrame";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    g_accel_commands.clear();
    g_accel_keys.clear();
    g_accel_on_init = nullptr;
    hwnd = CreateWindowExW(0, L"AccelTestFrame", L"Keys", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                           LoadMenuW(nullptr, MAKEINTRESOURCEW(kAccelMenuId)), nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    accel = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(kAccelId));
    ASSERT_NE(accel, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    // Focus has to be on the frame before pressing, or the keys would go elsewhere.
    SetFocus(hwnd);
    pump();
  }
  void TearDown() override {
    g_accel_on_init = nullptr;
    DestroyAcceleratorTable(accel);
    DestroyWindow(hwnd);
    win32_test::pump();
  }
  // Passing the window and table makes the pump translate against this table; TearDown's bare pump
  // only drains what is left.
  void pump() { win32_test::pump(0, hwnd, accel); }
  HWND hwnd = nullptr;
  HACCEL accel = nullptr;
};

TEST_F(AccelTest, KeysReachTheEntryWithExactlyTheirModifiers) {
  using win32_test::ALT;
  using win32_test::CTRL;
  using win32_test::NONE;
  using win32_test::SHIFT;
  struct Case {
    int vk;
    int mods;
    UINT command;  // 0: the key goes on to the window
  } cases[] = {
      {'O', CTRL, kAccelOpen},      {'O', CTRL | SHIFT, 0}, {'O', NONE, 0},       {'X', NONE, kCut},
      {'X', SHIFT, kCutShift}, {'X', CTRL, kCutCtrl},  {'X', CTRL | ALT, 0}, {VK_F1, NONE, kHelp},
      {VK_F1, SHIFT, 0},       {VK_RIGHT, ALT, kNext}, {VK_RIGHT, NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vk " << c.vk << " mods " << c.mods);
    g_accel_commands.clear();
    g_accel_keys.clear();
    win32_test::press_key(c.vk, c.mods, hwnd);
    pump();
    // A matched key gives exactly one command and no dispatched key-down; an unmatched key gives
    // no command and exactly one key-down.
    if (c.command) {
      ASSERT_EQ(g_accel_commands.size(), 1u);
      EXPECT_EQ(g_accel_commands[0], (std::pair<UINT, UINT>{c.command, 1}));
      EXPECT_EQ(std::count(g_accel_keys.begin(), g_accel_keys.end(), static_cast<WPARAM>(c.vk)), 0)
          << "a translated key is not dispatched";
    } else {
      EXPECT_TRUE(g_accel_commands.empty());
      EXPECT_EQ(std::count(g_accel_keys.begin(), g_accel_keys.end(), static_cast<WPARAM>(c.vk)), 1);
    }
  }
}

TEST_F(AccelTest, AutoRepeatFiresAgain) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  // One first press, then two auto-repeat presses; each of the three must fire kCut, so repeats
  // are not dropped.
  for (bool repeat : {false, true, true}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), repeat);
    QApplication::sendEvent(focus, &press);
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(focus, &release);
  pump();
  EXPECT_EQ(g_accel_commands, (std::vector<std::pair<UINT, UINT>>(3, {kCut, 1})));
}

// The time of the last key a window of the program was given, for work that waits for
// the user to pause.
TEST_F(AccelTest, TheLastKeysTimeIsKept) {
  // A zero cbSize makes the call fail; the correct size must report a tick between the press and
  // now.
  LASTINPUTINFO wrong{0, 0};
  EXPECT_FALSE(GetLastInputInfo(&wrong));
  const DWORD before = GetTickCount();
  win32_test::press_key('Q', win32_test::NONE, hwnd);
  pump();
  LASTINPUTINFO last{sizeof(LASTINPUTINFO), 0};
  ASSERT_TRUE(GetLastInputInfo(&last));
  EXPECT_GE(last.dwTime, before);
  EXPECT_LE(last.dwTime, GetTickCount());
}

TEST_F(AccelTest, AGreyedMenuItemTakesItsKeyWithoutRunningUntilWmInitMenuPopupEnablesIt) {
  // While Save is greyed, Ctrl+S gives no command yet is not dispatched either.
  win32_test::press_key('S', win32_test::CTRL, hwnd);
  pump();
  EXPECT_TRUE(g_accel_commands.empty());
  EXPECT_EQ(std::count(g_accel_keys.begin(), g_accel_keys.end(), static_cast<WPARAM>('S')), 0)
      << "the key is eaten, as on Windows";

  // Windows sends WM_INITMENUPOPUP before the check, so the program can update the item.
  HMENU file = GetSubMenu(GetMenu(hwnd), 0);
  // The hook enables Save when its popup is initialised, so the second press runs it.
  g_accel_on_init = [file](HMENU popup) {
    if (popup == file) EnableMenuItem(file, kAccelSave, MF_BYCOMMAND | MF_ENABLED);
  };
  win32_test::press_key('S', win32_test::CTRL, hwnd);
  pump();
  EXPECT_EQ(g_accel_commands, (std::vector<std::pair<UINT, UINT>>{{kAccelSave, 1}}));
}

TEST_F(AccelTest, CharacterEntriesMatchWmCharAndTablesCanBeMadeAndCopied) {
  // An entry without FVIRTKEY matches the character in WM_CHAR only, so the same '?' as WM_KEYDOWN
  // or WM_SYSCHAR is not translated.
  ACCEL entries[] = {{0, '?', kHelp}, {FVIRTKEY | FCONTROL, 'O', kAccelOpen}};
  HACCEL made = CreateAcceleratorTableW(entries, 2);
  ASSERT_NE(made, nullptr);
  // A null buffer asks only for the count, which is 2 here.
  EXPECT_EQ(CopyAcceleratorTableW(made, nullptr, 0), 2);
  ACCEL copy[2] = {};
  ASSERT_EQ(CopyAcceleratorTableW(made, copy, 2), 2);
  EXPECT_EQ(copy[1].cmd, kAccelOpen);

  MSG chr{hwnd, WM_CHAR, '?', 1, 0, {}, 0};
  EXPECT_TRUE(TranslateAcceleratorW(hwnd, made, &chr));
  MSG key{hwnd, WM_KEYDOWN, '?', 1, 0, {}, 0};
  EXPECT_FALSE(TranslateAcceleratorW(hwnd, made, &key));
  MSG sys{hwnd, WM_SYSCHAR, '?', 1, 0, {}, 0};
  EXPECT_FALSE(TranslateAcceleratorW(hwnd, made, &sys));
  EXPECT_EQ(g_accel_commands, (std::vector<std::pair<UINT, UINT>>{{kHelp, 1}}));

  EXPECT_TRUE(DestroyAcceleratorTable(made));
  // Once destroyed, the handle translates nothing, and an id never registered loads no table.
  EXPECT_FALSE(TranslateAcceleratorW(hwnd, made, &chr));
  EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(9999)), nullptr);
}

}  // namespace
