// The main window's menu and accelerators, driven as a user would.
#include "main_window_fixture.h"

#include "ids/command_ids.h"

#include <algorithm>
#include <tuple>

namespace {

using main_window_test::g_commands;
using win32_test::ALT;
using win32_test::CTRL;
using win32_test::NONE;
using win32_test::SHIFT;

// Its own fixture class so these tests share one name; main, accelerators, g_shuffle,
// record_commands and create_main_window come from MainWindowTest or its header.
class CommandsTest : public main_window_test::MainWindowTest {};

// What each key of the main window must do: every entry a virtual key with exact modifiers.
struct KeyCommand {
  // Printed only in failure messages, so a failing key is named rather than shown as a number.
  const char* name;
  // A virtual-key code: letters and digits are their upper-case characters, every other key a VK_
  // constant.
  int key;
  // A mask of CTRL, SHIFT and ALT; NONE means the key alone, and the key with extra modifiers must
  // not match this entry.
  int modifiers;
  // The command ID the window must receive, and the only one.
  int command;
};
// Both of the first two tests read this table: one presses every key, the other checks that the
// loaded accelerator table holds exactly these triples, so adding or dropping a key means changing
// the resource and this table together.
const KeyCommand kKeyCommands[] = {
    {"Ctrl+O", 'O', CTRL, 101},
    {"Ctrl+Shift+O", 'O', CTRL | SHIFT, 110},
    {"Ctrl+P", 'P', CTRL, 111},
    {"Ctrl+U", 'U', CTRL, 104},
    {"Ctrl+Y", 'Y', CTRL, 105},
    {"Ctrl+R", 'R', CTRL, 107},
    {"Ctrl+D", 'D', CTRL, 113},
    {"Ctrl+Shift+P", 'P', CTRL | SHIFT, 940},
    {"Ctrl+S", 'S', CTRL, 108},
    {"Ctrl+H", 'H', CTRL, 106},
    {"Ctrl+Shift+H", 'H', CTRL | SHIFT, 990},
    {"Ctrl+,", VK_OEM_COMMA, CTRL, 103},
    {"1", '1', NONE, 261},
    {"2", '2', NONE, 262},
    {"3", '3', NONE, 263},
    {"4", '4', NONE, 264},
    {"5", '5', NONE, 265},
    {"A", 'A', NONE, 237},
    {"Ctrl+Shift+A", 'A', CTRL | SHIFT, 1240},
    {"Shift+8", '8', SHIFT, 277},
    {"Space", VK_SPACE, NONE, 201},
    {"Left", VK_LEFT, NONE, 205},
    {"Right", VK_RIGHT, NONE, 206},
    {"Up", VK_UP, NONE, 232},
    {"Down", VK_DOWN, NONE, 233},
    {"Ctrl+Up", VK_UP, CTRL, 207},
    {"Ctrl+Down", VK_DOWN, CTRL, 208},
    {",", VK_OEM_COMMA, NONE, 220},
    {".", VK_OEM_PERIOD, NONE, 221},
    {"Ctrl+Shift+E", 'E', CTRL | SHIFT, 209},
    {"Ctrl+Shift+R", 'R', CTRL | SHIFT, 210},
    {"Ctrl+Shift+T", 'T', CTRL | SHIFT, 211},
    {"6", '6', NONE, 266},
    {"7", '7', NONE, 267},
    {"8", '8', NONE, 268},
    {"9", '9', NONE, 269},
    {"0", '0', NONE, 260},
    {"F11", VK_F11, NONE, 1200},
    {"Ctrl+Shift+S", 'S', CTRL | SHIFT, 1280},
    {"Shift+9", '9', SHIFT, 278},
    {"Z", 'Z', NONE, 203},
    {"X", 'X', NONE, 212},
    {"C", 'C', NONE, 213},
    {"V", 'V', NONE, 202},
    {"B", 'B', NONE, 204},
    {"H", 'H', NONE, 215},
    {"E", 'E', NONE, 219},
    {"P", 'P', NONE, 238},
    {"Home", VK_HOME, NONE, 216},
    {"J", 'J', NONE, 217},
    {"M", 'M', NONE, 800},
    {"Ctrl+M", 'M', CTRL, 801},
    {"R", 'R', NONE, 820},
    {"U", 'U', NONE, 218},
    {"[", VK_OEM_4, NONE, 230},
    {"]", VK_OEM_6, NONE, 231},
    {"Backspace", VK_BACK, NONE, 234},
    {"Ctrl+Home", VK_HOME, CTRL, 235},
    {"Ctrl+End", VK_END, CTRL, 236},
    {"Shift+0", '0', SHIFT, 279},
    {"Ctrl+1", '1', CTRL, 240},
    {"Ctrl+2", '2', CTRL, 241},
    {"Ctrl+3", '3', CTRL, 242},
    {"Ctrl+4", '4', CTRL, 243},
    {"Ctrl+5", '5', CTRL, 244},
    {"Ctrl+6", '6', CTRL, 245},
    {"Ctrl+7", '7', CTRL, 246},
    {"Ctrl+8", '8', CTRL, 247},
    {"Ctrl+9", '9', CTRL, 248},
    {"Ctrl+0", '0', CTRL, 249},
    {"Ctrl+-", VK_OEM_MINUS, CTRL, 252},
    {"Ctrl+=", VK_OEM_PLUS, CTRL, 251},
    {"Shift+1", '1', SHIFT, 270},
    {"Shift+2", '2', SHIFT, 271},
    {"Shift+3", '3', SHIFT, 272},
    {"Shift+4", '4', SHIFT, 273},
    {"Shift+5", '5', SHIFT, 274},
    {"Shift+6", '6', SHIFT, 275},
    {"Shift+7", '7', SHIFT, 276},
};

// Turns the test's modifier mask into the fVirt bits an ACCEL stores; FVIRTKEY is always set
// because every key here is a virtual key, so CTRL | SHIFT gives FVIRTKEY | FCONTROL | FSHIFT.
BYTE accelerator_flags(int modifiers) {
  return static_cast<BYTE>(FVIRTKEY | (modifiers & CTRL ? FCONTROL : 0) | (modifiers & SHIFT ? FSHIFT : 0) |
                           (modifiers & ALT ? FALT : 0));
}

TEST_F(CommandsTest, EveryKeyReachesItsOwnCommandWithExactModifiers) {
  // From here on, the commands the window receives are collected in g_commands.
  record_commands();
  for (const KeyCommand& k : kKeyCommands) {
    // Cleared for each key, so the expectation sees only what that one key produced.
    g_commands.clear();
    win32_test::press_key(k.key, k.modifiers, main);
    // The pump is given the window and the accelerator table, which is how the keystroke becomes a
    // command here.
    win32_test::pump(0, main, accelerators);
    // Exactly one command, equal to the entry's: a key that fires nothing, the wrong command or
    // two commands fails under its name.
    EXPECT_EQ(g_commands, std::vector<int>{k.command}) << k.name;
  }
  // X, Shift+X and Ctrl+X: one command, and two keys that are no command at all; nor is
  // Alt+F4, which closes the window as the system's own key.
  g_commands.clear();
  // All four keys are queued before a single pump, and only one command may come out.
  win32_test::press_key('X', NONE, main);
  win32_test::press_key('X', SHIFT, main);
  win32_test::press_key('X', CTRL, main);
  // Not Ctrl+O: that entry requires exactly Ctrl, so the extra Alt leaves it unmatched.
  win32_test::press_key('O', CTRL | ALT, main);
  win32_test::pump(0, main, accelerators);
  // Only the plain X gives 212; Shift+X and Ctrl+X match nothing because no entry names X with
  // those modifiers.
  EXPECT_EQ(g_commands, std::vector<int>{212});
}

TEST_F(CommandsTest, TheLoadedTableHoldsTheseKeysAndNoOthers) {
  using Entry = std::tuple<int, int, int>;  // flags, key, command
  std::vector<Entry> expected;
  // The expected triples come from the same table the first test presses, converted to the fVirt
  // form the loaded table uses.
  for (const KeyCommand& k : kKeyCommands) expected.emplace_back(accelerator_flags(k.modifiers), k.key, k.command);
  // With a null buffer the call returns how many entries the table holds.
  const int count = CopyAcceleratorTableW(accelerators, nullptr, 0);
  // The count is clamped at zero before it becomes a size_t, so a negative count cannot turn into
  // a huge allocation.
  std::vector<ACCEL> loaded(static_cast<size_t>(std::max(count, 0)));
  // The second call copies the entries and returns how many it copied, which must be all of them.
  ASSERT_EQ(CopyAcceleratorTableW(accelerators, loaded.data(), count), count);
  std::vector<Entry> actual;
  for (const ACCEL& a : loaded) actual.emplace_back(a.fVirt, a.key, a.cmd);
  // Sorting both sides makes the comparison independent of the order in the resource: it checks
  // the same entries, no more and no fewer.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected);
}

// The menu as lines: "id text" for a command, "-" for a separator, "text >" for a
// submenu followed by its items indented; items greyed or checked say so.
std::vector<std::wstring> describe_menu(HMENU menu, const std::wstring& indent = L"") {
  std::vector<std::wstring> lines;
  // GetMenuItemCount returns -1 for a bad handle, so the loop then describes nothing.
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // MIIM_FTYPE and MIIM_STRING are used rather than the older MIIM_TYPE, which cannot be
    // combined with MIIM_STRING.
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    // cch counts wide characters and matches the buffer, so longer item text comes back cut to
    // fit.
    info.cch = 256;
    // An item that cannot be read still gets a line, so the list comparison fails at that position
    // instead of the item quietly dropping out.
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
      lines.push_back(indent + L"<unreadable>");
      continue;
    }
    std::wstring line;
    // A separator is tested first; whatever text it has is ignored.
    if (info.fType & MFT_SEPARATOR) line = L"-";
    else if (info.hSubMenu) line = std::wstring(text) + L" >";
    else line = std::to_wstring(info.wID) + L" " + text;
    // An item both greyed and checked gets both suffixes, greyed first.
    if (info.fState & MFS_GRAYED) line += L" (greyed)";
    if (info.fState & MFS_CHECKED) line += L" (checked)";
    lines.push_back(indent + line);
    // The submenu's lines follow right after its own line, two spaces deeper, so "Recent &Files >"
    // at two spaces is followed by "    0 (Empty)" at four.
    if (info.hSubMenu) {
      const std::vector<std::wstring> inner = describe_menu(info.hSubMenu, indent + L"  ");
      lines.insert(lines.end(), inner.begin(), inner.end());
    }
  }
  return lines;
}

TEST_F(CommandsTest, TheMenuBarHoldsEveryItemInItsPlace) {
  const std::vector<std::wstring> expected = {
      L"&File >",
      L"  101 &Open...\tCtrl+O",
      L"  110 Add &Folder...\tCtrl+Shift+O",
      L"  111 &Playlist...\tCtrl+P",
      L"  104 Open &URL...\tCtrl+U",
      L"  105 &YouTube...\tCtrl+Y",
      L"  107 &Radio...\tCtrl+R",
      L"  113 &Add Stream to Favorites...\tCtrl+D",
      L"  940 &Podcasts...\tCtrl+Shift+P",
      L"  108 &Schedule...\tCtrl+S",
      L"  990 Song &History...\tCtrl+Shift+H",
      L"  -",
      L"  Recent &Files >",
      L"    0 (Empty)",
      L"  -",
      L"  106 &Hide to Tray\tCtrl+H",
      L"  -",
      L"  103 O&ptions...\tCtrl+,",
      L"  -",
      L"  102 E&xit\tAlt+F4",
      L"&Playback >",
      L"  212 &Play\tX",
      L"  213 Pa&use\tC",
      L"  201 Play/Pause\tSpace",
      L"  202 &Stop\tV",
      L"  -",
      L"  203 P&revious\tZ",
      L"  204 &Next\tB",
      L"  -",
      L"  215 S&huffle\tH",
      L"  219 R&epeat\tE",
      L"  -",
      L"  205 Seek &Backward\tLeft",
      L"  206 Seek &Forward\tRight",
      L"  216 &Beginning\tHome",
      L"  217 &Jump to Time...\tJ",
      L"  -",
      L"  207 Volume &Up\tUp",
      L"  208 Volume &Down\tDown",
      L"  -",
      L"  209 Speak &Elapsed\tCtrl+Shift+E",
      L"  210 Speak &Remaining\tCtrl+Shift+R",
      L"  211 Speak &Total\tCtrl+Shift+T",
      L"&Video >",
      L"  1200 &Fullscreen\tF11",
      L"  -",
      L"  1201 Cycle &Subtitles",
      L"  1202 &Load Subtitle File...",
      L"  1203 Subtitles &Off",
      L"  -",
      L"  1240 Cycle &Audio Track",
      L"  -",
      L"  1270 Cycle Aspect &Ratio",
      L"  -",
      L"  1280 Take Scr&eenshot",
      L"&Help >",
      L"  114 &Readme",
      L"  112 Check for &Updates...",
      L"  -",
      L"  109 &Loaded Plugins...",
      L"  -",
      L"  118 &Test YouTube playback",
  };
  // The expected list carries no "(checked)", so the window under test must have been made with
  // shuffle off.
  ASSERT_FALSE(g_shuffle);
  EXPECT_EQ(describe_menu(GetMenu(main)), expected);

  // The shuffle check mark follows the setting the window is made with.
  DestroyWindow(main);
  // The pump lets the destruction finish before a new window is made in its place.
  win32_test::pump();
  g_shuffle = true;
  main = create_main_window(GetModuleHandleW(nullptr));
  // Reset right after creation: a check mark shown now can only come from the setting at creation,
  // not from the menu being read later.
  g_shuffle = false;
  ASSERT_NE(main, nullptr);
  std::vector<std::wstring> checked = expected;
  *std::find(checked.begin(), checked.end(), L"  215 S&huffle\tH") += L" (checked)";
  EXPECT_EQ(describe_menu(GetMenu(main)), checked);
}

TEST_F(CommandsTest, TheMenuShowsItsItemsWithMnemonicsAndShortcuts) {
  HMENU menu = GetMenu(main);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(win32_test::menu_item_texts(menu),
            (std::vector<std::wstring>{L"&File", L"&Playback", L"&Video", L"&Help"}));
  // Position 1 of the menu bar is Playback, as the list above shows.
  const std::vector<std::wstring> playback = win32_test::menu_item_texts(GetSubMenu(menu, 1));
  // At least three items are needed before indexes 0 and 2 can be read.
  ASSERT_GE(playback.size(), 3u);
  EXPECT_EQ(playback[0], L"&Play\tX");
  EXPECT_EQ(playback[2], L"Play/Pause\tSpace");
  record_commands();
  EXPECT_TRUE(win32_test::choose_menu_command(main, IDM_SCREENSHOT));
  win32_test::pump();
  // Choosing the item by its ID delivers exactly that one command after the pump.
  EXPECT_EQ(g_commands, std::vector<int>{IDM_SCREENSHOT});
}

TEST_F(CommandsTest, AWindowMadeInFrenchHasItsMenuBarInFrench) {
  DestroyWindow(main);
  win32_test::pump();
  set_language("fr");
  main = create_main_window(GetModuleHandleW(nullptr));
  // Switched back as soon as the window exists, so a French menu shows that the language is taken
  // when the window is made.
  set_language("en");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(win32_test::menu_item_texts(GetMenu(main)),
            (std::vector<std::wstring>{L"&Fichier", L"&Lecture", L"&Vid\u00e9o", L"&Aide"}));
}

TEST_F(CommandsTest, InFrenchTheOpenUrlAndJumpToTimeEditsAreNamedByTheirFrenchLabels) {
  struct Case {
    // The menu command that opens the dialog, and the control ID of the edit inside that dialog.
    int command, edit;
    std::wstring title, name;
  } cases[] = {
      {IDM_OPEN_URL, 651, L"Ouvrir une URL", L"Saisissez l'URL du flux (http/https) :"},
      {IDM_JUMP_TO_TIME, 661, L"Aller \u00e0 l'instant", L"Saisissez l'instant (mm:ss ou hh:mm:ss) :"},
  };
  set_language("fr");
  // The layer's own dialogs and buttons speak it too.
  EXPECT_EQ(PRIMARYLANGID(GetThreadUILanguage()), LANG_FRENCH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::wstring title, name;
    bool shown = false;
    // The handler runs when the dialog appears; Escape closes it, so the next case starts with no
    // dialog open.
    win32_test::on_next_dialog([&](HWND dialog) {
      shown = true;
      title = win32_test::window_title(dialog);
      // The edit's accessible name is what the expected text is compared to.
      name = win32_test::accessible_name(GetDlgItem(dialog, c.edit));
      win32_test::press_key(VK_ESCAPE);
    });
    ASSERT_TRUE(win32_test::choose_menu_command(main, c.command));
    // Pumps until the handler has run, so title and name are filled before they are compared.
    win32_test::pump_until([&] { return shown; });
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(name, c.name);
  }
  set_language("en");
  // Going back to English restores the thread's UI language as well.
  EXPECT_EQ(PRIMARYLANGID(GetThreadUILanguage()), LANG_ENGLISH);
}

TEST_F(CommandsTest, ShuffleFlipsSpeaksChecksAndSaves) {
  g_shuffle = false;
  win32_test::press_key('H', win32_test::NONE, main);
  win32_test::pump(0, main, accelerators);
  win32_test::pump(20);
  EXPECT_TRUE(g_shuffle);
  // The menu item's check mark follows the new state.
  EXPECT_EQ(GetMenuState(GetMenu(main), IDM_SHUFFLE, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // The new state is written to the ini file under Playback/Shuffle as 1.
  EXPECT_EQ(GetPrivateProfileIntW(L"Playback", L"Shuffle", 0, g_ini_path.c_str()), 1u);
  win32_test::press_key('H', win32_test::NONE, main);
  win32_test::pump(0, main, accelerators);
  win32_test::pump(20);
  // The second press turns shuffle back off.
  EXPECT_FALSE(g_shuffle);
  // An interrupting announcement silences what is being said first.
  EXPECT_EQ(spoken(), "stop\nsay!\tShuffle on\nstop\nsay!\tShuffle off\n");
}

TEST_F(CommandsTest, ReadmeThatIsMissingIsReported) {
  // Clears earlier recorded boxes, so the size check below counts only this command's.
  win32_test::clear_message_boxes();
  // Queues IDOK as the answer to the next box, so it returns without anyone pressing a button.
  win32_test::answer_next_message_box(IDOK);
  ASSERT_TRUE(win32_test::choose_menu_command(main, IDM_README));
  win32_test::pump();
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].caption, L"Readme");
  // MB_OK is zero, so a type equal to MB_ICONWARNING means a warning icon with only an OK button.
  EXPECT_EQ(win32_test::message_boxes()[0].type, static_cast<UINT>(MB_ICONWARNING));
}

TEST_F(CommandsTest, ExitFromTheFileMenuClosesTheWindow) {
  ASSERT_TRUE(win32_test::choose_menu_command(main, IDM_EXIT));
  win32_test::pump();
  // The window is gone once the pump has processed the close.
  EXPECT_FALSE(IsWindow(main));
}

}  // namespace
