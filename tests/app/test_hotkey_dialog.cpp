// The Assign Global Hotkey dialog (600) as the Options page opens it: its list of
// actions, the combination it is given, the user's keys, and its refusals.
#include "main_window_fixture.h"

#include "app/hotkeys.h"
#include "resources/dialog_assign_hotkey.h"

namespace {

using main_window_test::MainWindowTest;

class HotkeyDialog : public MainWindowTest {
 protected:
  // Looks the control up again on each call, because every run of the dialog makes new windows.
  HWND hotkey(HWND dialog) { return GetDlgItem(dialog, IDC_HOTKEY_KEY); }
  HWND actions(HWND dialog) { return GetDlgItem(dialog, IDC_HOTKEY_ACTION); }
};

TEST_F(HotkeyDialog, ShowsTheRequestAndTheActionsAndReadsTheCombinationAsItsValue) {
  // The request asks for Ctrl+Alt+F5 on action 36, so the dialog should open with item 36 selected
  // and that combination shown.
  HotkeyEditRequest request{MOD_CONTROL | MOD_ALT, VK_F5, 36, true};
  std::wstring caption, shown, label, focused_text;
  std::vector<std::wstring> items;
  int selected = -1;
  // Everything is read inside the callback, while the dialog is up; once Escape closes it, these
  // handles no longer lead anywhere.
  win32_test::on_next_dialog([&](HWND dialog) {
    caption = win32_test::window_title(dialog);
    items = win32_test::list_items(actions(dialog));
    selected = static_cast<int>(SendMessageW(actions(dialog), CB_GETCURSEL, 0, 0));
    shown = win32_test::control_text(hotkey(dialog));
    label = win32_test::accessible_label(hotkey(dialog));
    win32_test::press_key(VK_ESCAPE);
  });
  // Escape cancels, so run_hotkey_dialog returns false and leaves the request as it was.
  EXPECT_FALSE(run_hotkey_dialog(main, request));
  EXPECT_EQ(caption, L"Edit Global Hotkey");
  // Asserted rather than expected, so the indexing below never reads past a shorter list.
  ASSERT_EQ(items.size(), 39u);
  EXPECT_EQ(items.front(), L"Play/Pause");
  EXPECT_EQ(items[33], L"Toggle Window");
  EXPECT_EQ(items.back(), L"Toggle Mute");
  EXPECT_EQ(selected, 36);
  EXPECT_EQ(shown, L"Ctrl + Alt + F5");
  EXPECT_EQ(label, L"Hotkey:");
  // Cancelled: the request is as it was.
  EXPECT_EQ(request.vk, static_cast<uint32_t>(VK_F5));
}

TEST_F(HotkeyDialog, RefusesNoKeyAndNoModifierAndTakesACombinationWithOne) {
  HotkeyEditRequest request{};  // what Add... gives: no key, action 0
  std::wstring caption;
  std::vector<std::wstring> refusals;
  bool open_after_refusals = false;
  win32_test::on_next_dialog([&](HWND dialog) {
    caption = win32_test::window_title(dialog);
    // With vk 0 nothing is pressed, so Enter meets an empty control; F5 on its own has a key but
    // no modifier.
    const struct {
      int vk, modifiers;  // pressed in the hotkey control first; 0: nothing
    } refused[] = {{0, 0}, {VK_F5, win32_test::NONE}};
    win32_test::press_key(VK_DOWN);  // the action list: Play
    win32_test::pump();
    win32_test::press_key(VK_TAB);
    win32_test::pump();
    for (const auto& c : refused) {
      if (c.vk) win32_test::press_key(c.vk, c.modifiers, hotkey(dialog));
      // Queued before each Enter so that the refusal's box is answered with OK and the loop can go
      // on.
      win32_test::answer_next_message_box(IDOK);
      win32_test::press_key(VK_RETURN, win32_test::NONE, hotkey(dialog));
      win32_test::pump();
    }
    // A box shown without the warning icon gets a marker, so a wrong icon shows up in the
    // comparison below.
    for (const auto& box : win32_test::message_boxes())
      refusals.push_back(box.caption + L": " + box.text + (box.type == MB_ICONWARNING ? L"" : L" (not a warning)"));
    open_after_refusals = IsWindow(dialog) && IsWindowVisible(dialog);
    // Ctrl+Shift+P has both a key and a modifier, so this Enter is accepted and closes the dialog.
    win32_test::press_key('P', win32_test::CTRL | win32_test::SHIFT, hotkey(dialog));
    win32_test::press_key(VK_RETURN, win32_test::NONE, hotkey(dialog));
  });
  // Cleared first, so that only the boxes from this dialog are collected inside the callback.
  win32_test::clear_message_boxes();
  ASSERT_TRUE(run_hotkey_dialog(main, request));
  EXPECT_EQ(caption, L"Add Global Hotkey");
  EXPECT_EQ(refusals, (std::vector<std::wstring>{
                          L"Error: Please enter a hotkey.",
                          L"Error: Global hotkeys require at least one modifier key (Ctrl, Alt, or Shift).",
                      }));
  EXPECT_TRUE(open_after_refusals);
  EXPECT_EQ(request.vk, static_cast<uint32_t>('P'));
  EXPECT_EQ(request.modifiers, static_cast<uint32_t>(MOD_CONTROL | MOD_SHIFT));
  EXPECT_EQ(request.action, 1);
}

TEST_F(HotkeyDialog, TheHotkeyControlKeepsTheKeysThatAreTheDialogsOwnElsewhere) {
  HotkeyEditRequest request{};
  struct Result {
    std::wstring shown;
    bool kept_focus;
  };
  std::vector<Result> results;
  const struct {
    int vk, modifiers;
    const wchar_t* shown;
  } cases[] = {
      {'A', win32_test::ALT, L"Alt + A"},  // the mnemonic of "&Action:"
      {'H', win32_test::ALT, L"Alt + H"},
      {VK_F5, win32_test::CTRL | win32_test::ALT, L"Ctrl + Alt + F5"},
      {VK_TAB, win32_test::CTRL, L"Ctrl + Tab"},
  };
  win32_test::on_next_dialog([&](HWND dialog) {
    for (const auto& c : cases) {
      // Focus is put back before each case, so a key that moved it cannot spoil the cases after
      // it.
      SetFocus(hotkey(dialog));
      win32_test::pump();
      win32_test::press_key(c.vk, c.modifiers, hotkey(dialog));
      win32_test::pump();
      results.push_back({win32_test::control_text(hotkey(dialog)), GetFocus() == hotkey(dialog)});
    }
    win32_test::press_key(VK_ESCAPE);
  });
  run_hotkey_dialog(main, request);
  // Asserted so that the loop below pairs each result with its case.
  ASSERT_EQ(results.size(), std::size(cases));
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].shown);
    EXPECT_EQ(results[i].shown, cases[i].shown);
    EXPECT_TRUE(results[i].kept_focus);
  }
}

}  // namespace
