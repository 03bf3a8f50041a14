// The dialog manager: templates, tab order, Enter and Escape, mnemonics, controls that
// want every key, modal loops, and the names labels give their controls.
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_dialog.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

// Control ids of the name edit, the GreedyControl and the Apply button in kTemplate. kName also
// names the first edit of kSharedMnemonic.
constexpr int kName = 101, kLevel = 102, kApply = 103;
// When true, each GreedyControl answers WM_GETDLGCODE with DLGC_WANTALLKEYS. The dialog manager
// must then hand it Tab, Enter and Escape instead of acting on them.
bool g_greedy = false;
bool g_modal = false;  // modal dialogs end on OK and Cancel
// Virtual-key code of each WM_KEYDOWN a GreedyControl received, in order.
std::vector<WPARAM> g_greedy_keys;
std::vector<UINT> g_greedy_focus;  // WM_SETFOCUS and WM_KILLFOCUS, in order
// Ids of the BN_CLICKED commands the dialog procedure got, in order. Tests read the last one to
// learn which button Enter, Escape or a mnemonic pressed.
std::vector<int> g_template_commands;

LRESULT CALLBACK greedy_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Answering 0 when not greedy leaves Tab, Enter and Escape to the dialog manager, so the control
  // is a plain tab stop.
  if (msg == WM_GETDLGCODE) return g_greedy ? DLGC_WANTALLKEYS : 0;
  if (msg == WM_KEYDOWN) g_greedy_keys.push_back(wp);
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) g_greedy_focus.push_back(msg);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

INT_PTR CALLBACK test_dialog_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      // Only button clicks reach g_template_commands, so the edit's own notifications cannot be
      // taken for a pressed button.
      if (HIWORD(wp) != BN_CLICKED) return TRUE;  // focus and edit notifications
      g_template_commands.push_back(LOWORD(wp));
      // Modeless dialogs stay open on OK and Cancel so one dialog can take several keys; each test
      // destroys its own.
      if (g_modal && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) EndDialog(dlg, LOWORD(wp));
      return TRUE;
    default:
      return FALSE;
  }
}

// Registered as template id 9001 and opened through MAKEINTRESOURCEW. Each label comes just before
// the control it names, and item order is the tab order the tests expect. OK is the default push
// button, which Enter presses when no other push button has the focus.
const DialogTemplate kTemplate{
    9001, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 200, 100, L"Test dialog", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Name:", -1, WS_VISIBLE, 5, 5, 40, 10},
        {L"EDIT", L"", kName, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 5, 100, 12},
        {L"STATIC", L"&Level:", -1, WS_VISIBLE, 5, 20, 40, 10},
        {L"GreedyControl", L"", kLevel, WS_VISIBLE | WS_TABSTOP, 50, 20, 100, 12},
        {L"BUTTON", L"A&pply", kApply, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 5, 80, 50, 14},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 80, 50, 14},
        {L"BUTTON", L"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 115, 80, 50, 14},
    }};

// Two labels with the same mnemonic, the first one's control hidden, as a form shows one
// of two controls in one place.
constexpr int kHidden = 111, kShown = 112;
// Registered as id 9002. The "Ra&dio:" and "&Date:" labels share the mnemonic D, and the edit
// after the first label lacks WS_VISIBLE.
const DialogTemplate kSharedMnemonic{
    9002, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 200, 100, L"Shared mnemonic", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Name:", -1, WS_VISIBLE, 5, 5, 40, 10},
        {L"EDIT", L"", kName, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 5, 100, 12},
        {L"STATIC", L"Ra&dio:", -1, WS_VISIBLE, 5, 20, 40, 10},
        {L"EDIT", L"", kHidden, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 20, 100, 12},
        {L"STATIC", L"&Date:", -1, WS_VISIBLE, 5, 35, 40, 10},
        {L"EDIT", L"", kShown, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 35, 100, 12},
    }};

LRESULT CALLBACK owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) {
    // Ends the dialog whose handle came in lParam, with wParam as its result. A message posted
    // from another thread is handled here, on this thread, once the modal loop dispatches it.
    EndDialog(reinterpret_cast<HWND>(lp), static_cast<INT_PTR>(wp));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class DialogTest : public testing::Test {
 protected:
  // Runs once for the suite, so the window classes and templates exist before any test creates a
  // dialog. The second class reuses the same WNDCLASSEXW with only the procedure and name changed.
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = greedy_proc;
    wc.lpszClassName = L"GreedyControl";
    RegisterClassExW(&wc);
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = L"DialogOwner";
    RegisterClassExW(&wc);
    register_dialog_template(&kTemplate);
    register_dialog_template(&kSharedMnemonic);
  }
  // Every global the procedures write outlives a test, so all are reset here. Each test also gets
  // a fresh, shown owner window.
  void SetUp() override {
    g_greedy = false;
    g_modal = false;
    g_greedy_keys.clear();
    g_greedy_focus.clear();
    g_template_commands.clear();
    owner = CreateWindowExW(0, L"DialogOwner", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ShowWindow(owner, SW_SHOW);
  }
  void TearDown() override {
    DestroyWindow(owner);
    // Pumping after the owner is destroyed handles the messages of its teardown before the next
    // test begins.
    win32_test::pump();
  }
  HWND open_modeless() {
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(9001), owner, test_dialog_proc, 0);
    ShowWindow(dlg, SW_SHOW);
    // Focus starts on the name edit, the point from which the tab-order and Enter tests count.
    SetFocus(GetDlgItem(dlg, kName));
    win32_test::pump();
    return dlg;
  }
  // Each key is followed by a pump, so its messages are handled before the test checks focus or
  // the recorded commands.
  void key(int vk, int mods = win32_test::NONE) {
    win32_test::press_key(vk, mods);
    win32_test::pump();
  }
  HWND owner = nullptr;
};

TEST_F(DialogTest, TabAndShiftTabFollowTemplateOrderAndWrap) {
  HWND dlg = open_modeless();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));
  // Tab visits only the tab stops, in template order, skipping the labels, and from Cancel wraps
  // round to the name edit.
  const int order[] = {kLevel, kApply, IDOK, IDCANCEL, kName};
  for (int id : order) {
    key(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, id)) << "expected control " << id;
  }
  // Shift+Tab from the name edit wraps backwards to Cancel.
  key(VK_TAB, win32_test::SHIFT);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
  // The control passed through heard once that it got the focus and once that it lost it.
  EXPECT_EQ(g_greedy_focus, (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS}));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, EnterGoesToTheDefaultButtonOrTheFocusedOneAndEscapeCancels) {
  HWND dlg = open_modeless();
  // The focus is on the edit, not on a button, so Enter presses the default OK button.
  key(VK_RETURN);
  ASSERT_FALSE(g_template_commands.empty());
  EXPECT_EQ(g_template_commands.back(), IDOK);
  g_template_commands.clear();
  // With a push button focused, Enter presses that button instead of the default.
  SetFocus(GetDlgItem(dlg, kApply));
  key(VK_RETURN);
  ASSERT_FALSE(g_template_commands.empty());
  EXPECT_EQ(g_template_commands.back(), kApply);
  g_template_commands.clear();
  key(VK_ESCAPE);
  ASSERT_FALSE(g_template_commands.empty());
  EXPECT_EQ(g_template_commands.back(), IDCANCEL);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, MnemonicsFocusTheLabelledControlOrPressTheButton) {
  HWND dlg = open_modeless();
  SetFocus(GetDlgItem(dlg, IDOK));
  // Alt+L matches the Level label. A label takes no focus, so the focus goes to the control after
  // it, the GreedyControl.
  key('L', win32_test::ALT);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kLevel));
  key('N', win32_test::ALT);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));
  // A mnemonic in a button's own text clicks the button rather than only focusing it.
  key('P', win32_test::ALT);
  ASSERT_FALSE(g_template_commands.empty());
  EXPECT_EQ(g_template_commands.back(), kApply);
  DestroyWindow(dlg);
}

// The dialog's own mnemonics pass over a hidden control; no label's mnemonic of the
// toolkit's own puts the keyboard on it first, which a reader would read.
TEST_F(DialogTest, AMnemonicSharedWithAHiddenControlsLabelGoesToTheShownOneAlone) {
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(9002), owner, test_dialog_proc, 0);
  ShowWindow(dlg, SW_SHOW);
  SetFocus(GetDlgItem(dlg, kName));
  win32_test::pump();
  win32_test::record_accessibility_events(true);
  // Taken once before the key, so that events about the hidden edit recorded earlier are not
  // counted below.
  win32_test::take_accessibility_events_about(GetDlgItem(dlg, kHidden));
  // Alt+D matches both the Radio and the Date label. The edit after Radio is hidden, so the dialog
  // must go to the Date edit.
  key('D', win32_test::ALT);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kShown));
  EXPECT_EQ(win32_test::take_accessibility_events_about(GetDlgItem(dlg, kHidden)), 0);
  win32_test::record_accessibility_events(false);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ControlThatWantsAllKeysGetsTabEnterAndEscape) {
  HWND dlg = open_modeless();
  // Set only after the dialog is open, so the GreedyControl asks for every key only for the keys
  // below.
  g_greedy = true;
  SetFocus(GetDlgItem(dlg, kLevel));
  key(VK_TAB);
  key(VK_RETURN);
  key(VK_ESCAPE);
  // The dialog acted on none of the three keys. The focus stayed, no button was pressed, and each
  // key reached the control as WM_KEYDOWN.
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kLevel));
  EXPECT_TRUE(g_template_commands.empty());
  EXPECT_EQ(g_greedy_keys, (std::vector<WPARAM>{VK_TAB, VK_RETURN, VK_ESCAPE}));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, TypingInTheEditReachesIt) {
  HWND dlg = open_modeless();
  // The text goes to the name edit, which open_modeless focused.
  win32_test::type_text(L"abc");
  win32_test::pump();
  EXPECT_EQ(win32_test::control_text(GetDlgItem(dlg, kName)), L"abc");
  DestroyWindow(dlg);
}

TEST_F(DialogTest, LabelsNameTheControlsThatFollowThem) {
  HWND dlg = open_modeless();
  EXPECT_EQ(win32_test::accessible_name(GetDlgItem(dlg, kName)), L"Name:");
  EXPECT_EQ(win32_test::accessible_name(GetDlgItem(dlg, kLevel)), L"Level:");
  EXPECT_EQ(win32_test::accessible_name(GetDlgItem(dlg, kApply)), L"Apply");
  EXPECT_EQ(win32_test::window_title(dlg), L"Test dialog");

  // A label given a new text, as translating a dialog does: what it names follows.
  HWND name_label = GetWindow(dlg, GW_CHILD);
  // The Level label is the third child, after the Name label and its edit, in template order.
  HWND level_label = GetWindow(GetWindow(name_label, GW_HWNDNEXT), GW_HWNDNEXT);
  ASSERT_EQ(win32_test::control_text(name_label), L"&Name:");
  ASSERT_EQ(win32_test::control_text(level_label), L"&Level:");
  // Accessible names follow the labels' current text, with the & marker dropped, so a label
  // renamed after creation renames its control too.
  SetWindowTextW(name_label, L"&Nom :");
  SetWindowTextW(level_label, L"Ni&veau :");
  EXPECT_EQ(win32_test::accessible_name(GetDlgItem(dlg, kName)), L"Nom :");
  EXPECT_EQ(win32_test::accessible_name(name_label), L"Nom :");
  EXPECT_EQ(win32_test::accessible_name(GetDlgItem(dlg, kLevel)), L"Niveau :");
  EXPECT_EQ(win32_test::accessible_name(GetDlgItem(dlg, kApply)), L"Apply");
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ModalDialogReturnsEndDialogValueAndDisablesItsOwner) {
  g_modal = true;
  bool owner_disabled_inside = false;
  // Runs once the modal dialog is up. It notes whether the owner is disabled, then presses Escape,
  // which sends IDCANCEL; with g_modal set, that ends the dialog with IDCANCEL.
  win32_test::on_next_dialog([&](HWND dlg) {
    owner_disabled_inside = !IsWindowEnabled(owner);
    win32_test::press_key(VK_ESCAPE);
  });
  const INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(9001), owner, test_dialog_proc, 0);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(owner_disabled_inside);
  // Once the modal loop returns, the owner is enabled again.
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Id 4242 was never registered as a template, so no dialog can be made and -1 comes back.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4242), owner, test_dialog_proc, 0), -1);
}

TEST_F(DialogTest, TheFocusComesBackToTheControlAfterWhatTheDialogOpened) {
  HWND dlg = open_modeless();
  const struct {
    const char* what;
    std::function<void()> open;
  } cases[] = {
      {"a dialog it owns", [&] {
         // g_modal is on only for the nested dialog, so Escape ends it, then off again so the
         // outer modeless dialog stays open.
         g_modal = true;
         win32_test::on_next_dialog([](HWND) { win32_test::press_key(VK_ESCAPE); });
         DialogBoxParamW(nullptr, MAKEINTRESOURCEW(9001), dlg, test_dialog_proc, 0);
         g_modal = false;
       }},
      {"a popup menu", [&] {
         HMENU menu = CreatePopupMenu();
         AppendMenuW(menu, MF_STRING, 1, L"One");
         AppendMenuW(menu, MF_STRING, 2, L"Two");
         // The answer for the next popup menu is set up before TrackPopupMenu, since that call
         // does not return until the menu is done.
         win32_test::answer_next_popup_menu(0);
         // TPM_RETURNCMD with TPM_NONOTIFY hands back the chosen id instead of sending WM_COMMAND
         // to dlg, so the menu adds nothing to g_template_commands.
         TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, dlg, nullptr);
         DestroyMenu(menu);
       }},
  };
  for (const auto& c : cases) {
    SetFocus(GetDlgItem(dlg, kApply));
    win32_test::pump();
    c.open();
    // The focus may come back only after later messages, so this polls for up to 5000 ms instead
    // of checking once.
    EXPECT_TRUE(win32_test::pump_until([&] { return GetFocus() == GetDlgItem(dlg, kApply); }, 5000)) << c.what;
    EXPECT_EQ(GetActiveWindow(), dlg) << c.what;
    key(VK_RETURN);  // the keys go on reaching it
    ASSERT_FALSE(g_template_commands.empty()) << c.what;
    EXPECT_EQ(g_template_commands.back(), kApply) << c.what;
  }
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ModalLoopDispatchesAMessagePostedFromAWorkerThread) {
  std::thread worker;
  win32_test::on_next_dialog([&](HWND dlg) {
    // Posted from another thread while the modal loop runs. owner_proc then ends the dialog with
    // 42, which happens only if the loop dispatches posted messages.
    worker = std::thread([this, dlg] { PostMessageW(owner, WM_APP, 42, reinterpret_cast<LPARAM>(dlg)); });
  });
  const INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(9001), owner, test_dialog_proc, 0);
  // The thread is joined only after DialogBoxParamW returns, since the dialog ends on its message.
  worker.join();
  EXPECT_EQ(result, 42);
}

TEST_F(DialogTest, DialogItemIntegers) {
  HWND dlg = open_modeless();
  struct Case {
    const wchar_t* text;
    BOOL is_signed;
    BOOL ok;
    UINT value;
  } cases[] = {
      {L"42", FALSE, TRUE, 42},   {L" -7 ", TRUE, TRUE, static_cast<UINT>(-7)}, {L"-7", FALSE, FALSE, 0},
      {L"12abc", FALSE, FALSE, 0}, {L"", FALSE, FALSE, 0}, {L"99999999999", FALSE, FALSE, 0},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(dlg, kName, c.text);
    // Starting at 2, neither TRUE nor FALSE, shows that GetDlgItemInt wrote ok in each case.
    BOOL ok = 2;
    // Spaces around the number are accepted, and a minus sign only when signed. Trailing letters,
    // an empty text or a value too big for 32 bits fail with 0.
    EXPECT_EQ(GetDlgItemInt(dlg, kName, &ok, c.is_signed), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  // -15 passes as a UINT, but with bSigned TRUE it is written back as negative text.
  SetDlgItemInt(dlg, kName, static_cast<UINT>(-15), TRUE);
  EXPECT_EQ(win32_test::control_text(GetDlgItem(dlg, kName)), L"-15");
  DestroyWindow(dlg);
}

}  // namespace
