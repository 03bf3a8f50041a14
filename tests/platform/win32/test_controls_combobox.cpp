// COMBOBOX: items with data, selection by the program and by the user, the open list,
// and the editable kind's own text.
#include "test_controls_parent.h"

#include "platform/win32/win32_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

namespace {

using controls_test::ControlTest;
using controls_test::g_commands;

class ComboBoxTest : public ControlTest {
 protected:
  HWND make_combo(DWORD style, std::initializer_list<const wchar_t*> items = {}, int id = 30) {
    HWND combo = make(L"COMBOBOX", L"", style | WS_TABSTOP | WS_VSCROLL, id, 10, 10, 200, 150);
    for (const wchar_t* item : items) send_text(combo, CB_ADDSTRING, 0, item);
    return combo;
  }
  static std::wstring item_text(HWND combo, int index) {
    wchar_t buffer[64] = {};
    const LRESULT n = send(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer));
    return n < 0 ? L"<error>" : std::wstring(buffer, static_cast<size_t>(n));
  }
};

TEST_F(ComboBoxTest, DropDownListItemsDataAndSelectionByTheProgram) {
  HWND combo = make_combo(CBS_DROPDOWNLIST | CBS_SORT, {L"mp3", L"FLAC", L"ogg"});
  EXPECT_EQ(win32_test::list_items(combo), (std::vector<std::wstring>{L"FLAC", L"mp3", L"ogg"}));
  // Adding items selects nothing.
  EXPECT_EQ(send(combo, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(win32_test::control_text(combo), L"");

  send(combo, CB_SETITEMDATA, 1, 320);
  EXPECT_EQ(send_text(combo, CB_INSERTSTRING, 0, L"wav"), 0);  // no sorting for an insert
  EXPECT_EQ(send(combo, CB_GETITEMDATA, 2), 320);
  EXPECT_EQ(item_text(combo, 2), L"mp3");
  EXPECT_EQ(send(combo, CB_GETLBTEXTLEN, 2), 3);
  EXPECT_EQ(send(combo, CB_GETLBTEXT, 9, 0), CB_ERR);
  EXPECT_EQ(send_text(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), L"OGG"), 3);
  EXPECT_EQ(send_text(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), L"fl"), 1);

  EXPECT_EQ(send(combo, CB_SETCURSEL, 2), 2);
  EXPECT_EQ(win32_test::control_text(combo), L"mp3");
  EXPECT_EQ(send_text(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), L"o"), 3);
  EXPECT_EQ(win32_test::control_text(combo), L"ogg");
  EXPECT_EQ(send(combo, CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
  EXPECT_EQ(send(combo, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(win32_test::control_text(combo), L"");

  // Deleting the selected item leaves nothing selected.
  send(combo, CB_SETCURSEL, 1);
  EXPECT_EQ(send(combo, CB_DELETESTRING, 1), 3);
  EXPECT_EQ(send(combo, CB_GETCURSEL), CB_ERR);
  EXPECT_TRUE(codes_from(combo).empty()) << "the program's changes are not notified";
  send(combo, CB_RESETCONTENT);
  EXPECT_EQ(send(combo, CB_GETCOUNT), 0);
}

TEST_F(ComboBoxTest, UserSelectionByArrowsAndFromTheOpenList) {
  HWND combo = make_combo(CBS_DROPDOWNLIST, {L"red", L"green", L"blue"});
  send(combo, CB_SETCURSEL, 0);
  focus(combo);
  g_commands.clear();
  key(VK_DOWN);
  EXPECT_EQ(send(combo, CB_GETCURSEL), 1);
  EXPECT_EQ(take_codes(combo), (std::vector<WORD>{CBN_SELCHANGE}));

  EXPECT_TRUE(send(combo, CB_SHOWDROPDOWN, TRUE));
  EXPECT_TRUE(send(combo, CB_GETDROPPEDSTATE));
  EXPECT_EQ(take_codes(combo), (std::vector<WORD>{CBN_DROPDOWN}));
  // The open list has the keys; picking an item closes it and changes the selection.
  key(VK_DOWN);
  key(VK_RETURN);
  EXPECT_FALSE(send(combo, CB_GETDROPPEDSTATE));
  EXPECT_EQ(send(combo, CB_GETCURSEL), 2);
  const std::vector<WORD> codes = take_codes(combo);
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_CLOSEUP), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_SELCHANGE), codes.end());

  // Opened and closed by the program: told, but no selection change.
  send(combo, CB_SHOWDROPDOWN, TRUE);
  send(combo, CB_SHOWDROPDOWN, FALSE);
  EXPECT_EQ(take_codes(combo), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP}));
  EXPECT_EQ(send(combo, CB_GETCURSEL), 2);
}

LRESULT CALLBACK filling_parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The program fills the list when it is about to open, as many do.
  if (msg == WM_COMMAND && HIWORD(wp) == CBN_DROPDOWN)
    SendMessageW(reinterpret_cast<HWND>(lp), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"late"));
  return controls_test::recording_parent_proc(hwnd, msg, wp, lp);
}

TEST_F(ComboBoxTest, ItemsAddedOnDropDownAreInTheOpenList) {
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(filling_parent_proc));
  HWND combo = make_combo(CBS_DROPDOWNLIST, {L"early"});
  send(combo, CB_SHOWDROPDOWN, TRUE);
  auto* widget = widget_as<QComboBox>(combo);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->view()->model()->rowCount(), 2);
  send(combo, CB_SHOWDROPDOWN, FALSE);
}

TEST_F(ComboBoxTest, EditableTextIsTheUsersAndNeverCompletedOrAddedAsAnItem) {
  HWND combo = make_combo(CBS_DROPDOWN | CBS_AUTOHSCROLL, {L"Alpha", L"Beta"});
  focus(combo);
  type(L"Al");
  EXPECT_EQ(win32_test::control_text(combo), L"Al");
  EXPECT_EQ(take_codes(combo), (std::vector<WORD>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  key(VK_RETURN);
  EXPECT_EQ(send(combo, CB_GETCOUNT), 2);
  EXPECT_EQ(send(combo, CB_GETCURSEL), CB_ERR);

  // The program's text and selection change the edit without CBN_EDITCHANGE.
  g_commands.clear();
  SetWindowTextW(combo, L"typed by program");
  EXPECT_EQ(win32_test::control_text(combo), L"typed by program");
  send(combo, CB_SETCURSEL, 1);
  EXPECT_EQ(win32_test::control_text(combo), L"Beta");
  EXPECT_TRUE(codes_from(combo).empty());

  // Arrows choose items as in a drop-down list.
  key(VK_UP);
  EXPECT_EQ(win32_test::control_text(combo), L"Alpha");
  EXPECT_EQ(take_codes(combo), (std::vector<WORD>{CBN_SELCHANGE}));

  // The edit's selection and limit.
  send(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 3));
  DWORD start = 0, end = 0;
  EXPECT_EQ(send(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)),
            MAKELRESULT(1, 3));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
  send(combo, CB_LIMITTEXT, 6);
  key(VK_END);
  type(L"xyz");
  EXPECT_EQ(win32_test::control_text(combo), L"Alphax");
}

// In a dialog the arrows belong to the combo box, and the label is its label.
const DialogTemplate kComboDialog{
    9501, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100, L"Format", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Format:", -1, WS_VISIBLE, 5, 5, 60, 10},
        {L"COMBOBOX", L"", 501, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 5, 17, 150, 80},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 70, 50, 14},
    }};

std::vector<WPARAM> g_combo_dialog_commands;

INT_PTR CALLBACK combo_dialog_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    for (const wchar_t* s : {L"MP3", L"OGG", L"WAV"})
      SendDlgItemMessageW(dlg, 501, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageW(dlg, 501, CB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    if (lp && controls_test::is_focus_notification(reinterpret_cast<HWND>(lp), HIWORD(wp))) return TRUE;
    g_combo_dialog_commands.push_back(wp);
    if (LOWORD(wp) == IDOK) EndDialog(dlg, IDOK);
    return TRUE;
  }
  return FALSE;
}

TEST_F(ComboBoxTest, InADialogArrowsChangeTheSelectionNotTheFocus) {
  register_dialog_template(&kComboDialog);
  g_combo_dialog_commands.clear();
  std::wstring name, chosen;
  HWND focused = nullptr, combo = nullptr;
  win32_test::on_next_dialog([&](HWND dlg) {
    combo = GetDlgItem(dlg, 501);
    // On Linux Qt names a combo box by its value; the label comes through the
    // "labelled by" relation, which is what a screen reader reads before it.
    if (QAccessibleInterface* iface = accessible_of(combo))
      for (const auto& [other, relation] : iface->relations(QAccessible::Label))
        name = win32::from_qstring(other->text(QAccessible::Name));
    SetFocus(combo);
    win32_test::press_key(VK_DOWN);
    win32_test::pump();
    focused = GetFocus();
    chosen = win32_test::control_text(combo);
    win32_test::press_key(VK_RETURN);
  });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(9501), parent, combo_dialog_proc, 0), IDOK);
  EXPECT_EQ(name, L"Format:");
  EXPECT_EQ(focused, combo);
  EXPECT_EQ(chosen, L"OGG");
  EXPECT_EQ(g_combo_dialog_commands,
            (std::vector<WPARAM>{MAKEWPARAM(501, CBN_SELCHANGE), MAKEWPARAM(IDOK, BN_CLICKED)}));
}

}  // namespace
