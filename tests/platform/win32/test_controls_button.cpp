// BUTTON: check boxes and radio groups that change the Windows way, BN_CLICKED for
// clicks, Space and BM_CLICK, default push buttons, and the labels of STATIC.
#include "test_controls_parent.h"

#include "platform/win32/win32_dialog.h"

#include <QPushButton>
#include <QTest>

namespace {

using controls_test::ControlTest;
using controls_test::g_commands;

class ButtonTest : public ControlTest {
 protected:
  HWND make_button(LPCWSTR text, DWORD style, int id, int y = 10) {
    return make(L"BUTTON", text, style | WS_TABSTOP, id, 10, y, 160, 24);
  }
  static void click(HWND button) {
    QWidget* widget = widget_of(button);
    ASSERT_NE(widget, nullptr);
    // On the check mark's side: Qt takes clicks on a box's mark and text only.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
    win32_test::pump();
  }
};

TEST_F(ButtonTest, CheckBoxesChangeByThemselvesOnlyWhenAutomatic) {
  struct Case {
    DWORD style;
    std::vector<LRESULT> states;  // after each of three clicks
  } cases[] = {
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
  };
  int id = 10;
  for (const Case& c : cases) {
    HWND box = make_button(L"&Shuffle", c.style, id++);
    focus(box);
    g_commands.clear();
    std::vector<LRESULT> states;
    click(box);                  // the mouse
    states.push_back(send(box, BM_GETCHECK));
    key(VK_SPACE);               // the keyboard
    states.push_back(send(box, BM_GETCHECK));
    send(box, BM_CLICK);         // the program, as if the user clicked
    states.push_back(send(box, BM_GETCHECK));
    EXPECT_EQ(states, c.states) << c.style;
    EXPECT_EQ(codes_from(box), (std::vector<WORD>{BN_CLICKED, BN_CLICKED, BN_CLICKED})) << c.style;
    DestroyWindow(box);
  }

  // BM_SETCHECK is the program's: no BN_CLICKED.
  HWND box = make_button(L"Repeat", BS_3STATE, 20);
  g_commands.clear();
  send(box, BM_SETCHECK, BST_INDETERMINATE);
  EXPECT_EQ(send(box, BM_GETCHECK), BST_INDETERMINATE);
  send(box, BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(send(box, BM_GETCHECK), BST_CHECKED);
  EXPECT_TRUE(codes_from(box).empty());
  EXPECT_EQ(win32_test::accessible_name(box), L"Repeat");
}

TEST_F(ButtonTest, AutomaticRadioButtonsUncheckTheRestOfTheirGroupOnly) {
  // Two groups: each starts at a WS_GROUP control.
  HWND low = make_button(L"Low", BS_AUTORADIOBUTTON | WS_GROUP, 1, 10);
  HWND mid = make_button(L"Medium", BS_AUTORADIOBUTTON, 2, 40);
  HWND high = make_button(L"High", BS_AUTORADIOBUTTON, 3, 70);
  HWND mono = make_button(L"Mono", BS_AUTORADIOBUTTON | WS_GROUP, 4, 100);
  HWND stereo = make_button(L"Stereo", BS_AUTORADIOBUTTON, 5, 130);
  send(low, BM_SETCHECK, BST_CHECKED);
  send(stereo, BM_SETCHECK, BST_CHECKED);
  g_commands.clear();

  click(mid);
  EXPECT_EQ(send(low, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(send(mid, BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(send(high, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(send(stereo, BM_GETCHECK), BST_CHECKED) << "another group is left alone";
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0].id, 2);
  EXPECT_EQ(g_commands[0].code, BN_CLICKED);
  EXPECT_EQ(g_commands[0].from, mid);

  send(high, BM_CLICK);
  EXPECT_EQ(send(mid, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(send(high, BM_GETCHECK), BST_CHECKED);
  click(high);  // clicking the checked one keeps it checked
  EXPECT_EQ(send(high, BM_GETCHECK), BST_CHECKED);

  focus(mono);
  key(VK_SPACE);
  EXPECT_EQ(send(mono, BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(send(stereo, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(send(high, BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(send(mono, WM_GETDLGCODE) & DLGC_RADIOBUTTON, DLGC_RADIOBUTTON);

  // A plain radio button leaves its state to the program.
  HWND manual = make_button(L"Manual", BS_RADIOBUTTON | WS_GROUP, 6, 160);
  g_commands.clear();
  send(manual, BM_CLICK);
  EXPECT_EQ(send(manual, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(codes_from(manual), (std::vector<WORD>{BN_CLICKED}));
}

TEST_F(ButtonTest, PushButtonsClickBySpaceOrMouseButNotByArrowsOrEnterOutsideADialog) {
  HWND play = make_button(L"&Play", BS_DEFPUSHBUTTON, 7);
  HWND stop = make_button(L"Stop", BS_PUSHBUTTON, 8, 40);
  focus(play);
  key(VK_SPACE);
  click(stop);
  EXPECT_EQ(codes_from(play), (std::vector<WORD>{BN_CLICKED}));
  EXPECT_EQ(codes_from(stop), (std::vector<WORD>{BN_CLICKED}));
  g_commands.clear();
  focus(play);
  key(VK_RETURN);
  key(VK_DOWN);
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(GetFocus(), play);
  EXPECT_EQ(win32_test::accessible_name(play), L"Play");

  EnableWindow(stop, FALSE);
  send(stop, BM_CLICK);
  EXPECT_TRUE(g_commands.empty()) << "a disabled button cannot be clicked";
}

// The dialog manager moves the default with DM_SETDEFID (BM_SETSTYLE to the buttons).
const DialogTemplate kButtonDialog{
    9601, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 80, L"Buttons", L"MS Shell Dlg", 8,
    {
        {L"BUTTON", L"Options", -1, WS_VISIBLE | BS_GROUPBOX, 5, 5, 190, 40},
        {L"BUTTON", L"&Loop", 601, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 15, 80, 12},
        {L"BUTTON", L"&Apply", 602, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 5, 55, 50, 14},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 55, 50, 14},
    }};

std::vector<WPARAM> g_button_dialog_commands;

INT_PTR CALLBACK button_dialog_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND) {
    if (lp && controls_test::is_focus_notification(reinterpret_cast<HWND>(lp), HIWORD(wp))) return TRUE;
    g_button_dialog_commands.push_back(wp);
    if (LOWORD(wp) == IDOK) EndDialog(dlg, IDOK);
    return TRUE;
  }
  return FALSE;
}

TEST_F(ButtonTest, InADialogTheDefaultMovesAndMnemonicsClick) {
  register_dialog_template(&kButtonDialog);
  g_button_dialog_commands.clear();
  bool apply_default = false, ok_default = true, group_focusable = true;
  LRESULT loop_state = -1;
  win32_test::on_next_dialog([&](HWND dlg) {
    SendMessageW(dlg, DM_SETDEFID, 602, 0);
    apply_default = widget_as<QPushButton>(GetDlgItem(dlg, 602))->isDefault();
    ok_default = widget_as<QPushButton>(GetDlgItem(dlg, IDOK))->isDefault();
    group_focusable = widget_of(GetDlgItem(dlg, -1))->focusPolicy() != Qt::NoFocus;
    win32_test::press_key('L', win32_test::ALT);
    win32_test::pump();
    loop_state = IsDlgButtonChecked(dlg, 601);
    SendMessageW(dlg, DM_SETDEFID, IDOK, 0);
    win32_test::press_key(VK_RETURN);
  });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(9601), parent, button_dialog_proc, 0), IDOK);
  EXPECT_TRUE(apply_default);
  EXPECT_FALSE(ok_default);
  EXPECT_FALSE(group_focusable);
  EXPECT_EQ(loop_state, BST_CHECKED);
  EXPECT_EQ(g_button_dialog_commands,
            (std::vector<WPARAM>{MAKEWPARAM(601, BN_CLICKED), MAKEWPARAM(IDOK, BN_CLICKED)}));
}

TEST_F(ButtonTest, StaticLabelsAreReadWithoutTheirMnemonicMarks) {
  struct Case {
    const wchar_t* text;
    DWORD style;
    const wchar_t* read;
  } cases[] = {
      {L"&Volume:", SS_LEFT, L"Volume:"},
      {L"Rock && roll", SS_CENTER, L"Rock & roll"},
      {L"AT&T", SS_NOPREFIX, L"AT&T"},
  };
  int id = 80;
  for (const Case& c : cases) {
    HWND label = make(L"STATIC", c.text, c.style, id++, 10, 10, 200, 20);
    EXPECT_EQ(win32_test::accessible_name(label), c.read) << c.text;
    EXPECT_EQ(win32_test::control_text(label), c.text);
    EXPECT_EQ(widget_of(label)->focusPolicy(), Qt::NoFocus);
  }
  HWND label = make(L"STATIC", L"old", SS_LEFT, 90, 10, 40, 200, 20);
  SetWindowTextW(label, L"&New");
  EXPECT_EQ(win32_test::accessible_name(label), L"New");

  // The video host: a black rectangle with no text to read and no focus.
  HWND video = make(L"STATIC", L"", SS_BLACKRECT, 91, 10, 70, 200, 100);
  QWidget* host = widget_of(video);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(host->palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_TRUE(host->autoFillBackground());
}

// Mouse messages the parent heard, by message.
std::vector<UINT> g_parent_mouse;
WNDPROC g_parent_proc = nullptr;

LRESULT CALLBACK mouse_recording_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONUP) g_parent_mouse.push_back(msg);
  return CallWindowProcW(g_parent_proc, hwnd, msg, wp, lp);
}

TEST_F(ButtonTest, StaticControlsLetTheMouseThroughToTheirParentUnlessTheyNotify) {
  g_parent_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mouse_recording_proc)));
  struct Case {
    const char* name;
    LPCWSTR text;
    DWORD style;
    bool parent_hears;
  } const cases[] = {
      {"the video host", L"", SS_BLACKRECT, true},
      {"a label", L"Name:", SS_LEFT, true},
      {"a label that notifies", L"Name:", SS_LEFT | SS_NOTIFY, false},
  };
  int id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = make(L"STATIC", c.text, c.style, id++, 10, 10, 200, 100);
    g_parent_mouse.clear();
    win32_test::click(control, win32_test::LEFT_BUTTON, true);
    win32_test::click(control, win32_test::RIGHT_BUTTON);
    win32_test::pump();
    EXPECT_EQ(g_parent_mouse, c.parent_hears ? (std::vector<UINT>{WM_LBUTTONDBLCLK, WM_RBUTTONUP}) : std::vector<UINT>{});
    DestroyWindow(control);
  }
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_parent_proc));
}

TEST_F(ButtonTest, AControlHasANativeWindowOfItsOwnForALibraryToDrawInto) {
  HWND video = make(L"STATIC", L"", SS_BLACKRECT, 91, 10, 70, 200, 100);
  const int64_t id = win32::native_window_id(video);
  EXPECT_NE(id, 0);
  EXPECT_EQ(win32::native_window_id(video), id) << "the same window every time";
  EXPECT_EQ(static_cast<int64_t>(widget_of(video)->winId()), id);
  HWND other = make(L"STATIC", L"", SS_BLACKRECT, 92, 10, 180, 200, 100);
  EXPECT_NE(win32::native_window_id(other), id);
  DestroyWindow(other);
  EXPECT_EQ(win32::native_window_id(other), 0);
}

}  // namespace
