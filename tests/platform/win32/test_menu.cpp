// Menus: a menu resource on a real window, what Qt (and so a screen reader) is shown,
// WM_INITMENUPOPUP before a popup opens, commands picked from the bar and from context
// menus, and keyboard access to the bar.
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_test.h"

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Resource id under which the template is registered and then loaded by LoadMenuW.
constexpr int kMenuId = 7100;
constexpr UINT kOpen = 101, kSave = 102, kExit = 103, kRecent1 = 110, kPlay = 201, kStop = 202;

// File holds a greyed Save, a separator at position 2 and the Recent submenu at position 3;
// Playback holds a checked Play. Text after a tab is the shortcut column.
const MenuTemplate kMenu{{
    {L"&File",
     {
         {L"&Open...\tCtrl+O", kOpen},
         {L"&Save\tCtrl+S", kSave, MF_GRAYED},
         {nullptr, 0, MF_SEPARATOR},
         {L"&Recent", {{L"&1 song.mp3", kRecent1}}},
         {L"E&xit", kExit},
     }},
    {L"&Playback",
     {
         {L"&Play\tSpace", kPlay, MF_CHECKED},
         {L"S&top", kStop},
     }},
}};

// One WM_INITMENUPOPUP: the popup handle from wParam and its position in the parent from the low
// word of lParam.
struct Init {
  HMENU popup;
  int index;
};
std::vector<Init> g_inits;
std::vector<std::pair<UINT, UINT>> g_menu_commands;  // id, code
std::vector<WPARAM> g_keys;                      // key-downs the window was given
// Run inside WM_INITMENUPOPUP, before the popup shows, so a test can change items there the way
// programs do.
std::function<void(HMENU)> g_on_init;

// Records popups being opened, commands with their notification code, and key-downs; Alt and F10
// are left out of g_keys because tests use them to enter menu mode, so any other key found there
// reached the window from inside a menu.
LRESULT CALLBACK frame_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITMENUPOPUP:
      g_inits.push_back({reinterpret_cast<HMENU>(wp), LOWORD(lp)});
      if (g_on_init) g_on_init(reinterpret_cast<HMENU>(wp));
      return 0;
    case WM_COMMAND:
      g_menu_commands.emplace_back(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (wp != VK_MENU && wp != VK_F10) g_keys.push_back(wp);
      return DefWindowProcW(hwnd, msg, wp, lp);
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// The Qt menu bar standing for the window's menu, or null when the handle is not a known window or
// it has no frame.
QMenuBar* menu_bar_of(HWND hwnd) {
  win32::Window* w = win32::window_from_handle(hwnd);
  return w && w->frame ? qobject_cast<QMenuBar*>(w->frame->menuWidget()) : nullptr;
}

// First action whose text matches exactly, ampersands and tab included; null when none does.
QAction* action_titled(QWidget* widget, const QString& text) {
  for (QAction* action : widget->actions())
    if (action->text() == text) return action;
  return nullptr;
}

class MenuTest : public testing::Test {
 protected:
  // Once per suite: the template must be registered before any LoadMenuW, and the window class
  // needs registering only once.
  static void SetUpTestSuite() {
    register_menu_template(kMenuId, &kMenu);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = frame_proc;
    wc.lpszClassName = L"MenuTestFrame";
    RegisterClassExW(&wc);
  }
  // Each test loads a fresh menu from the template, so checks and greying done by one test never
  // carry over to the next.
  void SetUp() override {
    g_inits.clear();
    g_menu_commands.clear();
    g_on_init = nullptr;
    menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(kMenuId));
    ASSERT_NE(menu, nullptr);
    hwnd = CreateWindowExW(0, L"MenuTestFrame", L"Menus", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, menu,
                           nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    // Tests that send keys count on the client area having the keyboard from the start.
    SetFocus(hwnd);
    win32_test::pump();
    // File is the bar's item 0 and Recent is File's item 3.
    file = GetSubMenu(menu, 0);
    recent = GetSubMenu(file, 3);
  }
  // Closes a popup an earlier failed assertion left open, so the next test does not start inside a
  // menu.
  void TearDown() override {
    win32_test::show_dialogs_offscreen(false);
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    g_on_init = nullptr;
    DestroyWindow(hwnd);
    win32_test::pump();
  }
  HWND hwnd = nullptr;
  HMENU menu = nullptr, file = nullptr, recent = nullptr;
};

TEST_F(MenuTest, TheBarShowsTheResourceAndTheAccessibilityLayerReadsNameAndShortcut) {
  EXPECT_EQ(GetMenu(hwnd), menu);
  EXPECT_EQ(win32_test::menu_item_texts(file),
            (std::vector<std::wstring>{L"&Open...\tCtrl+O", L"&Save\tCtrl+S", L"", L"&Recent", L"E&xit"}));
  QMenuBar* bar = menu_bar_of(hwnd);
  ASSERT_NE(bar, nullptr);
  QAction* file_title = action_titled(bar, QStringLiteral("&File"));
  ASSERT_NE(file_title, nullptr);
  QMenu* popup = QMenu::menuInAction(file_title);
  ASSERT_NE(popup, nullptr);

  QAction* open = action_titled(popup, QStringLiteral("&Open...\tCtrl+O"));
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->shortcut().isEmpty()) << "keys belong to the accelerator table";
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(popup);
  ASSERT_NE(iface, nullptr);
  QAccessibleInterface* item = iface->child(0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->role(), QAccessible::MenuItem);
  EXPECT_EQ(item->parent()->object(), popup);
  EXPECT_EQ(iface->indexOfChild(item), 0);
  // The name is the text alone; the shortcut column is the key binding, after the
  // mnemonic and an empty path, as screen readers read a menu item's bindings.
  EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Open..."));
  EXPECT_EQ(item->text(QAccessible::Accelerator), QStringLiteral("Ctrl+O"));
  QAccessibleActionInterface* press = item->actionInterface();
  ASSERT_NE(press, nullptr);
  // Press is the item's only action.
  EXPECT_EQ(press->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  EXPECT_EQ(press->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
            (QStringList{"Alt+O", "", "Ctrl+O"}));
  EXPECT_FALSE(item->state().checkable);
  QAccessibleInterface* exit = iface->child(4);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->text(QAccessible::Name), QStringLiteral("Exit"));
  // Exit has no shortcut column, so its accelerator text is the mnemonic: the x after & gives
  // Alt+X.
  EXPECT_EQ(exit->text(QAccessible::Accelerator), QStringLiteral("Alt+X"));

  // Greyed and checked items, and the separator.
  QAccessibleInterface* save = iface->child(1);
  ASSERT_NE(save, nullptr);
  // MF_GRAYED in the template shows as a disabled item.
  EXPECT_TRUE(save->state().disabled);
  EXPECT_TRUE(popup->actions().at(2)->isSeparator());
  QMenu* playback = QMenu::menuInAction(action_titled(bar, QStringLiteral("&Playback")));
  ASSERT_NE(playback, nullptr);
  QAccessibleInterface* play = QAccessible::queryAccessibleInterface(playback)->child(0);
  // MF_CHECKED in the template makes Play both checkable and checked.
  EXPECT_TRUE(play->state().checkable);
  EXPECT_TRUE(play->state().checked);
}

TEST_F(MenuTest, AnItemTheProgramChecksOrUnchecksIsCheckableAndShowsOnlyTheProgramsCheck) {
  HMENU playback = GetSubMenu(menu, 1);
  QMenu* shown = QMenu::menuInAction(action_titled(menu_bar_of(hwnd), QStringLiteral("&Playback")));
  ASSERT_NE(shown, nullptr);
  auto stop_item = [&] { return QAccessible::queryAccessibleInterface(shown)->child(1); };
  // Stop was never given to CheckMenuItem, so it is a plain command.
  EXPECT_FALSE(stop_item()->state().checkable) << "never checked: a plain command";

  // Even an uncheck makes the item checkable: what counts is that the program touched its check
  // mark.
  CheckMenuItem(playback, kStop, MF_BYCOMMAND | MF_UNCHECKED);
  // The bar follows menu changes from the loop, so it must run before reading state.
  win32_test::pump();
  EXPECT_TRUE(stop_item()->state().checkable);
  EXPECT_FALSE(stop_item()->state().checked);

  // Picking it does not tick it: only the program's CheckMenuItem does.
  ASSERT_TRUE(win32_test::choose_menu_command(hwnd, kStop));
  win32_test::pump();
  ASSERT_EQ(g_menu_commands.size(), 1u);
  // Neither the Qt action nor the accessible state got a check from the pick.
  EXPECT_FALSE(shown->actions().at(1)->isChecked());
  EXPECT_FALSE(stop_item()->state().checked);
  CheckMenuItem(playback, kStop, MF_BYCOMMAND | MF_CHECKED);
  win32_test::pump();
  EXPECT_TRUE(stop_item()->state().checked);

  // A new text for it keeps it checkable; a replaced item of another kind does not.
  ModifyMenuW(playback, kStop, MF_BYCOMMAND | MF_STRING, kStop, L"S&top now");
  win32_test::pump();
  EXPECT_TRUE(stop_item()->state().checkable);
  EXPECT_FALSE(stop_item()->state().checked);
  EXPECT_EQ(stop_item()->text(QAccessible::Name), QStringLiteral("Stop now"));
  ModifyMenuW(playback, kStop, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
  win32_test::pump();
  // Position 1 of Playback is now a separator, which cannot be checked.
  EXPECT_EQ(stop_item()->role(), QAccessible::Separator);
  EXPECT_FALSE(stop_item()->state().checkable);
}

TEST_F(MenuTest, AltAndALetterOpensThatPopupAfterWmInitMenuPopupWhoseChangesShow) {
  // Runs while File opens; both the enabled Save and the new Open text must be in the popup Qt
  // shows.
  g_on_init = [&](HMENU popup) {
    if (popup != file) return;
    EnableMenuItem(file, kSave, MF_BYCOMMAND | MF_ENABLED);
    ModifyMenuW(file, kOpen, MF_BYCOMMAND | MF_STRING, kOpen, L"&Open file...\tCtrl+O");
  };
  win32_test::press_key('F', win32_test::ALT);
  // Alt+F opens File through its mnemonic.
  ASSERT_TRUE(win32_test::pump_until([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_FALSE(g_inits.empty());
  EXPECT_EQ(g_inits[0].popup, file);
  // Index 0 because File is the bar's first item.
  EXPECT_EQ(g_inits[0].index, 0);
  ASSERT_GE(popup->actions().size(), 2);
  EXPECT_EQ(popup->actions().at(0)->text(), QStringLiteral("&Open file...\tCtrl+O"));
  // Save, greyed in the template, was enabled by the hook.
  EXPECT_TRUE(popup->actions().at(1)->isEnabled());

  // Keys in the open menu are Qt's: Enter picks the highlighted first item.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(popup, &enter);
  win32_test::pump_until([] { return !g_menu_commands.empty(); });
  ASSERT_EQ(g_menu_commands.size(), 1u);
  // A menu pick posts notification code 0.
  EXPECT_EQ(g_menu_commands[0], (std::pair<UINT, UINT>{kOpen, 0}));
}

TEST_F(MenuTest, AltAloneAndF10GiveTheBarTheKeyboardButAltWithAnotherKeyDoesNot) {
  QWidget* client = QApplication::focusWidget();
  ASSERT_NE(client, nullptr);
  QMenuBar* bar = menu_bar_of(hwnd);
  ASSERT_NE(bar, nullptr);
  // Alt held down over Shift+X, as for an accelerator, then released.
  QTest::sendKeyEvent(QTest::Press, client, Qt::Key_Alt, QString(), Qt::AltModifier);
  QTest::sendKeyEvent(QTest::Click, client, Qt::Key_X, QString(), Qt::AltModifier | Qt::ShiftModifier);
  QTest::sendKeyEvent(QTest::Release, client, Qt::Key_Alt, QString(), Qt::NoModifier);
  win32_test::pump();
  // Alt held over another key is a chord for an accelerator, so releasing it must not enter menu
  // mode.
  EXPECT_FALSE(bar->hasFocus());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  // Builds a step that presses the given virtual key; the widget argument is unused.
  auto press = [](int vk) { return [vk](QWidget*) { win32_test::press_key(vk); }; };
  // The desktop platform marks no key as spontaneous, and hands Alt's release to
  // whatever has the focus by then: the client, once Qt's bar has given it back.
  auto alt_as_the_desktop_gives_it = [](QWidget* client) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(client, &up);
  };
  struct Case {
    const char* name;
    std::function<void(QWidget*)> enter, leave;
  } cases[] = {
      {"F10, F10", press(VK_F10), press(VK_F10)},
      {"Alt, Alt", press(VK_MENU), press(VK_MENU)},
      {"F10, Escape", press(VK_F10), press(VK_ESCAPE)},
      {"Alt, Alt from the desktop", alt_as_the_desktop_gives_it, alt_as_the_desktop_gives_it},
  };
  // Every case enters menu mode and then leaves it, and the client must get the keyboard back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_inits.clear();
    c.enter(client);
    ASSERT_TRUE(win32_test::pump_until([&] { return bar->hasFocus(); }));
    // The first menu is highlighted, not opened, as on Windows.
    ASSERT_NE(bar->activeAction(), nullptr);
    EXPECT_EQ(bar->activeAction()->text(), QStringLiteral("&File"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Highlighting a title opens nothing, so no WM_INITMENUPOPUP is sent.
    EXPECT_TRUE(g_inits.empty());
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(bar)->child(0);
    EXPECT_TRUE(title->state().focused);

    c.leave(client);
    ASSERT_TRUE(win32_test::pump_until([&] { return !bar->hasFocus(); }));
    // The extra pump checks the bar does not take the focus back later, such as on a late Alt
    // release.
    win32_test::pump(20);
    EXPECT_FALSE(bar->hasFocus()) << "left and came back";
    EXPECT_EQ(QApplication::focusWidget(), client);
    EXPECT_EQ(bar->activeAction(), nullptr);
  }
  // None of these ways in and out picks a command.
  EXPECT_TRUE(g_menu_commands.empty());
}

TEST_F(MenuTest, InMenuModeLeftAndRightGoFromMenuToMenuAndNoKeyReachesTheWindow) {
  QWidget* client = QApplication::focusWidget();
  QMenuBar* bar = menu_bar_of(hwnd);
  ASSERT_NE(bar, nullptr);
  HMENU playback = GetSubMenu(menu, 1);
  g_keys.clear();
  // Empty when no title is highlighted.
  auto active_title = [&] { return bar->activeAction() ? bar->activeAction()->text() : QString(); };
  auto open_popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };

  win32_test::press_key(VK_F10);
  ASSERT_TRUE(win32_test::pump_until([&] { return bar->hasFocus(); }));
  // On the bar: Right and Left move along it and go round at its ends.
  for (auto [vk, title] : {std::pair{VK_RIGHT, "&Playback"}, std::pair{VK_RIGHT, "&File"},
                           std::pair{VK_LEFT, "&Playback"}}) {
    // From File, Right gives Playback, Right again wraps to File, and Left wraps back to Playback.
    win32_test::press_key(vk);
    win32_test::pump();
    EXPECT_EQ(active_title(), QString::fromLatin1(title));
    EXPECT_EQ(open_popup(), nullptr);
  }
  // Down opens the highlighted menu on its first item.
  win32_test::press_key(VK_DOWN);
  // Down on Playback opens it and sends WM_INITMENUPOPUP for its handle.
  ASSERT_TRUE(win32_test::pump_until([&] { return open_popup() != nullptr; }));
  ASSERT_FALSE(g_inits.empty());
  EXPECT_EQ(g_inits.back().popup, playback);
  ASSERT_NE(open_popup()->activeAction(), nullptr);
  EXPECT_EQ(open_popup()->activeAction()->text(), QStringLiteral("&Play\tSpace"));

  // In an open menu, Right and Left open the next and previous menus.
  g_inits.clear();
  // Right from the last menu wraps to File, which is opened and so gets its own WM_INITMENUPOPUP.
  QTest::keyClick(open_popup(), Qt::Key_Right);
  ASSERT_TRUE(win32_test::pump_until([&] { return !g_inits.empty(); }));
  EXPECT_EQ(g_inits.back().popup, file);
  EXPECT_EQ(active_title(), QStringLiteral("&File"));
  ASSERT_NE(open_popup(), nullptr);
  QTest::keyClick(open_popup(), Qt::Key_Left);
  ASSERT_TRUE(win32_test::pump_until([&] { return active_title() == QStringLiteral("&Playback"); }));
  ASSERT_NE(open_popup(), nullptr);
  EXPECT_EQ(g_inits.back().popup, playback);

  // Escape closes the menu back onto the bar, a second one leaves the bar.
  QTest::keyClick(open_popup(), Qt::Key_Escape);
  ASSERT_TRUE(win32_test::pump_until([&] { return open_popup() == nullptr; }));
  EXPECT_TRUE(bar->hasFocus());
  EXPECT_EQ(active_title(), QStringLiteral("&Playback"));
  // The second Escape goes from the bar to the client area.
  win32_test::press_key(VK_ESCAPE);
  ASSERT_TRUE(win32_test::pump_until([&] { return QApplication::focusWidget() == client; }));
  win32_test::pump();
  EXPECT_TRUE(g_keys.empty()) << "a menu key reached the window, where an accelerator could take it";
  EXPECT_TRUE(g_menu_commands.empty());
}

TEST_F(MenuTest, WhenAMenuClosesTheReaderIsToldOfTheWindowNamedByItsText) {
  QWidget* client = QApplication::focusWidget();
  ASSERT_NE(client, nullptr);
  // The frame has the title and tells the client area's focus; the area itself is
  // unnamed, so that a reader says the title once.
  QWidget* frame = client->window();
  // The frame, not the client, carries the window's accessible name and focus.
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(frame);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Menus"));
  EXPECT_TRUE(window->state().focused);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(client)->text(QAccessible::Name), QString());
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(client)->state().focused);
  // The name follows the window text as soon as it changes.
  SetWindowTextW(hwnd, L"song.mp3 - Menus");
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("song.mp3 - Menus"));

  // A command picked from a menu opened with Alt+F: the popup goes, the focus never
  // moved, and the reader is told where it is.
  win32_test::press_key('F', win32_test::ALT);
  ASSERT_TRUE(win32_test::pump_until([] { return QApplication::activePopupWidget() != nullptr; }));
  // Recording starts here so only events after the pick are looked at.
  win32::record_accessibility_events(true);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
  ASSERT_TRUE(win32_test::pump_until([] { return !g_menu_commands.empty(); }));
  bool told = false;
  // The focus event may come some turns of the loop after the command, so it is polled for.
  ASSERT_TRUE(win32_test::pump_until([&] {
    for (const auto& e : win32::take_accessibility_events())
      told = told || (e.object == frame && e.type == QAccessible::Focus && e.name == QStringLiteral("song.mp3 - Menus"));
    return told;
  }));
  win32::record_accessibility_events(false);
  // Focus never left the client area while the menu was open.
  EXPECT_EQ(QApplication::focusWidget(), client);
  EXPECT_EQ(g_menu_commands[0].first, kOpen);
}

TEST_F(MenuTest, ChoosingACommandOpensThePopupsOnTheWayAndPostsItUnlessGreyed) {
  // Opens each popup on the way to the id, File then Recent, sending WM_INITMENUPOPUP for each
  // before posting the command.
  EXPECT_TRUE(win32_test::choose_menu_command(hwnd, kRecent1));
  win32_test::pump();
  ASSERT_EQ(g_inits.size(), 2u);
  EXPECT_EQ(g_inits[0].popup, file);
  EXPECT_EQ(g_inits[0].index, 0);
  EXPECT_EQ(g_inits[1].popup, recent);
  // 3 is Recent's position within File.
  EXPECT_EQ(g_inits[1].index, 3);
  ASSERT_EQ(g_menu_commands.size(), 1u);
  EXPECT_EQ(g_menu_commands[0], (std::pair<UINT, UINT>{kRecent1, 0}));

  g_menu_commands.clear();
  // A greyed item and an id that no item has both return false and post nothing.
  EXPECT_FALSE(win32_test::choose_menu_command(hwnd, kSave));
  EXPECT_FALSE(win32_test::choose_menu_command(hwnd, 999));
  win32_test::pump();
  EXPECT_TRUE(g_menu_commands.empty());

  // Enabled from WM_INITMENUPOPUP, as programs do: then it can be chosen.
  g_on_init = [&](HMENU popup) {
    if (popup == file) EnableMenuItem(file, kSave, MF_BYCOMMAND | MF_ENABLED);
  };
  // Save is enabled by the hook while File opens, before the command is posted, so this time it
  // goes through.
  EXPECT_TRUE(win32_test::choose_menu_command(hwnd, kSave));
  win32_test::pump();
  ASSERT_EQ(g_menu_commands.size(), 1u);
  EXPECT_EQ(g_menu_commands[0].first, kSave);
}

TEST_F(MenuTest, ItemStateCallsReturnThePreviousStateAndTheBarFollows) {
  // Each call returns the state before it: first MF_CHECKED from the template, then MF_UNCHECKED
  // from the call just made.
  EXPECT_EQ(CheckMenuItem(menu, kPlay, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu, kPlay, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(EnableMenuItem(menu, kSave, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, kSave, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  // An id no item has returns -1.
  EXPECT_EQ(CheckMenuItem(menu, 999, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
  // For a submenu, GetMenuState puts the item count in the high byte: Recent has one item, so
  // MF_POPUP with 1 << 8.
  EXPECT_EQ(GetMenuState(file, 3, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | (1 << 8)));

  HMENU playback = GetSubMenu(menu, 1);
  // Checks Stop as a radio item and clears every other item from kPlay to kStop.
  EXPECT_TRUE(CheckMenuRadioItem(playback, kPlay, kStop, kStop, MF_BYCOMMAND));
  // The bar follows a change shortly, without DrawMenuBar.
  win32_test::pump();
  QMenu* shown_playback = QMenu::menuInAction(action_titled(menu_bar_of(hwnd), QStringLiteral("&Playback")));
  ASSERT_NE(shown_playback, nullptr);
  EXPECT_FALSE(shown_playback->actions().at(0)->isChecked());
  EXPECT_TRUE(shown_playback->actions().at(1)->isChecked());

  EXPECT_EQ(GetMenuState(playback, kPlay, MF_BYCOMMAND) & MF_CHECKED, 0u);
  // A radio check reads back with MFT_RADIOCHECK as well as MF_CHECKED.
  EXPECT_EQ(GetMenuState(playback, kStop, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK));

  // Item info: the text by length query then copy, and a new item before Exit.
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoW(file, 0, TRUE, &info));
  // The first call, with no buffer, gives the length without the terminator: "&Open...\tCtrl+O" is
  // 15 characters.
  EXPECT_EQ(info.cch, 15u);
  std::wstring text(info.cch + 1, L'\0');
  info.dwTypeData = text.data();
  // The buffer size passed in counts the terminator, so one more than the length.
  info.cch += 1;
  ASSERT_TRUE(GetMenuItemInfoW(file, 0, TRUE, &info));
  EXPECT_EQ(text.c_str(), std::wstring(L"&Open...\tCtrl+O"));
  EXPECT_EQ(info.wID, kOpen);

  MENUITEMINFOW added{};
  added.cbSize = sizeof(added);
  added.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
  added.wID = 104;
  added.fState = MFS_CHECKED;
  wchar_t label[] = L"&Close";
  added.dwTypeData = label;
  // FALSE means kExit is a command id, so Close goes in just before Exit.
  ASSERT_TRUE(InsertMenuItemW(file, kExit, FALSE, &added));
  // Position 2 is the separator; the texts below show it gone.
  ASSERT_TRUE(DeleteMenu(file, 2, MF_BYPOSITION));  // the separator
  EXPECT_EQ(win32_test::menu_item_texts(file),
            (std::vector<std::wstring>{L"&Open...\tCtrl+O", L"&Save\tCtrl+S", L"&Recent", L"&Close", L"E&xit"}));

  DrawMenuBar(hwnd);
  QMenu* popup = QMenu::menuInAction(action_titled(menu_bar_of(hwnd), QStringLiteral("&File")));
  ASSERT_NE(popup, nullptr);
  QStringList shown;
  for (QAction* action : popup->actions()) shown << action->text();
  EXPECT_EQ(shown, (QStringList{"&Open...\tCtrl+O", "&Save\tCtrl+S", "&Recent", "&Close", "E&xit"}));
  // Close at index 3 took its check from MFS_CHECKED; Save at index 1 is still greyed.
  EXPECT_TRUE(popup->actions().at(3)->isChecked());
  EXPECT_FALSE(popup->actions().at(1)->isEnabled());
}

TEST_F(MenuTest, PopupMenusReturnOrPostTheChoiceAndSeeWmInitMenuPopupChanges) {
  HMENU context = CreatePopupMenu();
  AppendMenuW(context, MF_STRING, 301, L"&Copy");
  AppendMenuW(context, MF_STRING | MF_GRAYED, 302, L"&Paste");
  AppendMenuW(context, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(context, MF_STRING, 303, L"&Delete");
  struct Case {
    UINT flags;
    int answer;
    BOOL returned;
    UINT posted;  // 0: nothing
  } cases[] = {
      {TPM_RETURNCMD, 301, 301, 0},
      {TPM_RETURNCMD, 0, 0, 0},
      {TPM_RETURNCMD, 302, 0, 0},  // greyed: cannot be picked
      {TPM_RETURNCMD | TPM_RIGHTBUTTON, 303, 303, 0},
      {TPM_LEFTALIGN, 303, TRUE, 303},
      {TPM_LEFTALIGN, 0, TRUE, 0},
  };
  // answer_next_popup_menu sets what the next popup picks, 0 for dismissing it. With TPM_RETURNCMD
  // the id comes back and nothing is posted; without it the call returns TRUE and the pick is
  // posted as WM_COMMAND.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    g_menu_commands.clear();
    g_inits.clear();
    win32_test::answer_next_popup_menu(c.answer);
    EXPECT_EQ(TrackPopupMenu(context, c.flags, 50, 60, 0, hwnd, nullptr), c.returned);
    // The popup's WM_INITMENUPOPUP arrives before TrackPopupMenu returns, and only once.
    ASSERT_EQ(g_inits.size(), 1u);
    EXPECT_EQ(g_inits[0].popup, context);
    win32_test::pump();
    if (c.posted) {
      ASSERT_EQ(g_menu_commands.size(), 1u);
      EXPECT_EQ(g_menu_commands[0], (std::pair<UINT, UINT>{c.posted, 0}));
    } else {
      EXPECT_TRUE(g_menu_commands.empty());
    }
  }
  // The separator shows as an empty string.
  EXPECT_EQ(win32_test::last_popup_menu_texts(), (std::vector<std::wstring>{L"&Copy", L"&Paste", L"", L"&Delete"}));

  // Greyed while it opens: the answer finds it disabled.
  g_on_init = [&](HMENU popup) {
    if (popup == context) EnableMenuItem(context, 301, MF_BYCOMMAND | MF_GRAYED);
  };
  win32_test::answer_next_popup_menu(301);
  // The hook greys Copy as the menu opens, so the queued answer finds it disabled and 0 comes
  // back.
  EXPECT_EQ(TrackPopupMenuEx(context, TPM_RETURNCMD, 10, 10, hwnd, nullptr), 0);

  // Offscreen, with no answer queued, it is dismissed at once.
  EXPECT_EQ(TrackPopupMenu(context, TPM_RETURNCMD, 10, 10, 0, hwnd, nullptr), 0);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  DestroyMenu(context);
  // Once destroyed, the handle is refused and FALSE comes back.
  EXPECT_EQ(TrackPopupMenu(context, TPM_RETURNCMD, 10, 10, 0, hwnd, nullptr), FALSE);
}

TEST_F(MenuTest, AShownPopupMenuKeepsMessagesFlowingAndTakesKeys) {
  win32_test::show_dialogs_offscreen(true);
  HMENU context = CreatePopupMenu();
  AppendMenuW(context, MF_STRING | MF_GRAYED, 301, L"&Copy");
  AppendMenuW(context, MF_STRING, 302, L"&Paste");
  AppendMenuW(context, MF_STRING, 303, L"&Delete");
  for (UINT flags : {UINT(TPM_RETURNCMD), UINT(TPM_LEFTALIGN)}) {
    SCOPED_TRACE(flags);
    g_menu_commands.clear();
    // Posted before the menu opens; it must be dispatched by the loop that runs while the menu is
    // shown.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(900, 0), 0);
    size_t seen_while_open = 0;
    bool open = false;
    // Fires inside TrackPopupMenu's own loop, while the popup is up, and picks Paste with the
    // keys.
    QTimer::singleShot(50, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      open = popup != nullptr;
      seen_while_open = g_menu_commands.size();
      if (!popup) return;
      QTest::keyClick(popup, Qt::Key_Down);  // the greyed first item is skipped
      QTest::keyClick(popup, Qt::Key_Return);
    });
    BOOL result = TrackPopupMenu(context, flags, 20, 20, 0, hwnd, nullptr);
    EXPECT_TRUE(open);
    EXPECT_EQ(seen_while_open, 1u) << "the posted message was dispatched while the menu was open";
    win32_test::pump();
    if (flags & TPM_RETURNCMD) {
      EXPECT_EQ(result, 302);
      EXPECT_EQ(g_menu_commands.size(), 1u);
    } else {
      EXPECT_EQ(result, TRUE);
      // Two commands: first the 900 posted beforehand, then the pick 302.
      ASSERT_EQ(g_menu_commands.size(), 2u);
      EXPECT_EQ(g_menu_commands[1], (std::pair<UINT, UINT>{302, 0}));
    }
  }
  win32_test::show_dialogs_offscreen(false);
  DestroyMenu(context);
}

// Opened from the keyboard, a popup menu has its first usable item where the keyboard
// is; opened with the mouse, none.
TEST_F(MenuTest, APopupMenuOpenedFromTheKeyboardHighlightsItsFirstUsableItem) {
  win32_test::show_dialogs_offscreen(true);
  HMENU context = CreatePopupMenu();
  AppendMenuW(context, MF_STRING | MF_GRAYED, 301, L"&Copy");
  AppendMenuW(context, MF_STRING, 302, L"&Paste");
  AppendMenuW(context, MF_STRING, 303, L"&Delete");
  const struct {
    const char* name;
    std::function<void()> before;
    // An empty string means no item is highlighted.
    QString highlighted;  // empty: none
  } cases[] = {
      {"after a key", [&] { win32_test::press_key('K', win32_test::NONE, hwnd); }, QStringLiteral("&Paste")},
      {"after a click", [&] { win32_test::click(hwnd, win32_test::RIGHT_BUTTON); }, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    win32_test::pump();
    // A text no item has, so a popup that never opened can be told from one with nothing
    // highlighted.
    QString active = QStringLiteral("(not open)");
    QTimer::singleShot(50, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup) return;
      active = popup->activeAction() ? popup->activeAction()->text() : QString();
      QTest::keyClick(popup, Qt::Key_Escape);
    });
    // Escape dismisses the popup, so 0 comes back.
    EXPECT_EQ(TrackPopupMenu(context, TPM_RETURNCMD, 20, 20, 0, hwnd, nullptr), 0);
    EXPECT_EQ(active, c.highlighted);
  }
  win32_test::show_dialogs_offscreen(false);
  DestroyMenu(context);
}

// Leaving the bar gives the keyboard to the client area, also when nothing in the window
// had it before the bar took it, and the reader hears of it; the window's keys work again.
TEST_F(MenuTest, LeavingTheBarGivesTheKeyboardToTheClientAreaWhenNothingHadItBefore) {
  QWidget* client = win32::window_from_handle(hwnd)->client;
  ASSERT_NE(client, nullptr);
  QWidget* frame = client->window();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(frame)->text(QAccessible::Name), QStringLiteral("Menus"));
  QMenuBar* bar = menu_bar_of(hwnd);
  ASSERT_NE(bar, nullptr);
  // As a dialog that closed can leave it: nothing in the window has the keyboard.
  while (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  win32_test::pump();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  // F10 goes to the window even though no widget in it has the keyboard.
  win32_test::press_key(VK_F10, win32_test::NONE, hwnd);
  ASSERT_TRUE(win32_test::pump_until([&] { return bar->hasFocus(); }));
  win32::record_accessibility_events(true);
  win32_test::press_key(VK_ESCAPE);
  EXPECT_TRUE(win32_test::pump_until([&] { return QApplication::focusWidget() == client; }))
      << "the keyboard stayed on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  bool told = false;
  // Told as the frame's, which names the window.
  for (const auto& e : win32::take_accessibility_events()) told = told || (e.object == frame && e.type == QAccessible::Focus);
  win32::record_accessibility_events(false);
  EXPECT_TRUE(told);
}

TEST_F(MenuTest, SetMenuReplacesTheBarAndHandlesAreNeverReused) {
  // A new bar with a single View popup holding Zoom.
  HMENU other = CreateMenu();
  HMENU view = CreatePopupMenu();
  AppendMenuW(view, MF_STRING, 501, L"&Zoom");
  AppendMenuW(other, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
  ASSERT_TRUE(SetMenu(hwnd, other));
  EXPECT_EQ(GetMenu(hwnd), other);
  win32_test::pump();
  QMenuBar* bar = menu_bar_of(hwnd);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 1);
  EXPECT_EQ(bar->actions().at(0)->text(), QStringLiteral("&View"));
  // Zoom is reached through the new bar; Open, only on the old one, no longer is.
  EXPECT_TRUE(win32_test::choose_menu_command(hwnd, 501));
  EXPECT_FALSE(win32_test::choose_menu_command(hwnd, kOpen));

  ASSERT_TRUE(DestroyMenu(menu));
  HMENU fresh = CreateMenu();
  // A fresh menu gets a handle other than the destroyed one, and the destroyed handle counts -1
  // items.
  EXPECT_NE(fresh, menu);
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  DestroyMenu(fresh);
}

}  // namespace
