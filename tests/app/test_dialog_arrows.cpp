// Every dialog of the program with push buttons, opened from its command as the user
// opens it (and the forms those dialogs open), on every page: an arrow on each push
// button leaves the keyboard on a control the accessibility layer shows as one a user
// works, never on a label.
#include "main_window_fixture.h"

#include "core/settings.h"
#include "ids/command_ids.h"
#include "platform/win32/win32_test_accessible.h"
#include "resources/dialog_options.h"
#include "resources/dialog_podcasts.h"
#include "resources/dialog_radio.h"
#include "resources/dialog_scheduler.h"
#include "app/youtube_dialog.h"
#include "youtube/fake_ytdlp.h"

#include <cwctype>
#include <string>
#include <vector>

namespace {

using main_window_test::MainWindowTest;

constexpr UINT kBmClick = 0xF5;

// A window's class name, upper case.
std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  std::wstring out = name;
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(c));
  return out;
}

bool is_push_button(HWND control) {
  if (class_of(control) != L"BUTTON") return false;
  const LONG type = GetWindowLongW(control, GWL_STYLE) & 0xF;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

std::vector<HWND> children_of(HWND dialog) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// What the accessibility layer shows as having the keyboard in `dialog`.
win32_test::AccessibleNode focused_in(HWND dialog) {
  for (const win32_test::AccessibleNode& node : win32_test::accessible_tree(dialog))
    if (node.focused) return node;
  return {};
}

// The arrows on every push button of the page that shows; how many buttons it met.
int check_arrows_on_buttons(HWND dialog, const std::string& where) {
  int buttons = 0;
  for (HWND button : children_of(dialog)) {
    if (!is_push_button(button) || !IsWindowVisible(button) || !IsWindowEnabled(button)) continue;
    ++buttons;
    for (const int arrow : {VK_DOWN, VK_UP, VK_RIGHT, VK_LEFT}) {
      SetFocus(button);
      win32_test::pump();
      if (GetFocus() != button) {
        ADD_FAILURE() << where << ": a push button does not take the keyboard";
        continue;
      }
      win32_test::press_key(arrow);
      win32_test::pump();
      const HWND now = GetFocus();
      const std::wstring from = win32_test::accessible_name(button);
      EXPECT_TRUE(now && IsChild(dialog, now)) << where << ": the keyboard left the dialog";
      EXPECT_NE(class_of(now), L"STATIC") << where << ": arrow " << arrow << " on " << testing::PrintToString(from)
                                          << " put the keyboard on "
                                          << testing::PrintToString(win32_test::control_text(now));
      const win32_test::AccessibleNode node = focused_in(dialog);
      EXPECT_NE(node.role, L"label") << where << ": arrow " << arrow << " on " << testing::PrintToString(from)
                                     << " shows " << testing::PrintToString(node.name) << " focused";
      EXPECT_NE(node.role, L"static") << where;
    }
  }
  return buttons;
}

// Each page of a tabbed dialog in turn, from the tab row, as Ctrl+Tab turns them.
int check_every_page(HWND dialog, const std::string& where) {
  HWND tabs = nullptr;
  for (HWND c : children_of(dialog))
    if (class_of(c) == L"SYSTABCONTROL32") tabs = c;
  if (!tabs) return check_arrows_on_buttons(dialog, where);
  const int pages = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  int buttons = 0;
  for (int page = 0; page < pages; ++page) {
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), page) << where;
    buttons += check_arrows_on_buttons(dialog, where + ", page " + std::to_string(page));
    SetFocus(tabs);
    win32_test::press_key(VK_TAB, win32_test::CTRL);
    win32_test::pump();
  }
  return buttons;
}

class DialogArrows : public MainWindowTest {
 protected:
  void before_window() override {
    ytdlp = std::make_unique<youtube_test::FakeYtdlp>(root / "bin");
    g_ytdlp_path = ytdlp->wpath();
  }
  void TearDown() override {
    if (HWND youtube = youtube_dialog_window()) DestroyWindow(youtube);
    g_ytdlp_path.clear();
    MainWindowTest::TearDown();
  }
  // Runs `command` as the main window's menu or key would; `inside` runs in the dialog it
  // opens, which is then closed.
  void in_dialog_of(int command, const std::function<void(HWND)>& inside) {
    bool opened = false;
    in_next_dialog(
        [&](HWND dialog) {
          opened = true;
          inside(dialog);
        },
        [&] { SendMessageW(main, WM_COMMAND, MAKEWPARAM(command, 0), 0); });
    EXPECT_TRUE(opened) << "command " << command;
  }
  std::unique_ptr<youtube_test::FakeYtdlp> ytdlp;
};

TEST_F(DialogArrows, AnArrowOnAPushButtonNeverGivesTheKeyboardToALabel) {
  const struct {
    int command;
    const char* name;
  } dialogs[] = {
      {IDM_OPTIONS, "Options"},           {IDM_OPEN_URL, "Open URL"},   {IDM_RADIO, "Radio"},
      {IDM_SCHEDULE, "Scheduler"},        {IDM_PODCASTS, "Podcasts"},   {IDM_SONG_HISTORY, "Song History"},
      {IDM_JUMP_TO_TIME, "Jump to time"}, {IDM_BOOKMARKS, "Bookmarks"}, {IDM_PLAYLIST, "Playlist Manager"},
      {IDM_SAVE_PRESET, "Save preset"},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    int buttons = 0;
    in_dialog_of(d.command, [&](HWND dialog) { buttons = check_every_page(dialog, d.name); });
    EXPECT_GT(buttons, 0) << d.name;
  }
  // The YouTube dialog stays beside the main window.
  SendMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_YOUTUBE, 0), 0);
  win32_test::pump();
  HWND youtube = youtube_dialog_window();
  ASSERT_NE(youtube, nullptr);
  EXPECT_GT(check_arrows_on_buttons(youtube, "YouTube"), 0);
}

// The forms the dialogs open from a button of theirs.
TEST_F(DialogArrows, AnArrowOnAPushButtonOfAFormNeverGivesTheKeyboardToALabel) {
  const struct {
    int command;
    int button;  // in the dialog, on whichever page shows it
    const char* name;
  } forms[] = {
      {IDM_OPTIONS, IDC_OPT_HOTKEY_ADD, "Add Global Hotkey"},
      {IDM_RADIO, IDC_RADIO_ADD, "Add station"},
      {IDM_PODCASTS, IDC_PODCAST_ADD_URL, "Add podcast"},
      {IDM_SCHEDULE, IDC_SCHEDULER_ADD, "Add scheduled event"},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    int buttons = 0;
    in_dialog_of(f.command, [&](HWND dialog) {
      HWND tabs = nullptr;
      for (HWND c : children_of(dialog))
        if (class_of(c) == L"SYSTABCONTROL32") tabs = c;
      HWND button = GetDlgItem(dialog, f.button);
      for (int turn = 0; tabs && turn < 20 && !IsWindowVisible(button); ++turn) {
        SetFocus(tabs);
        win32_test::press_key(VK_TAB, win32_test::CTRL);
        win32_test::pump();
      }
      ASSERT_TRUE(IsWindowVisible(button));
      win32_test::on_next_dialog([&](HWND form) {
        buttons = check_arrows_on_buttons(form, f.name);
        SendMessageW(form, WM_COMMAND, IDCANCEL, 0);
      });
      SendMessageW(button, kBmClick, 0, 0);
      win32_test::pump();
    });
    EXPECT_GT(buttons, 0) << f.name;
  }
}

}  // namespace
