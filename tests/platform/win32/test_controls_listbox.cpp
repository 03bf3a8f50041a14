// LISTBOX: items, sorting, item data, selection kinds, the caret, notifications for the
// user's changes only, subclassing, and what a screen reader reads of the items.
#include "test_controls_parent.h"

#include "platform/win32/win32_dialog.h"

#include <QListWidget>
#include <QTest>

#include <functional>

namespace {

using controls_test::ControlTest;
using controls_test::g_commands;

class ListBoxTest : public ControlTest {
 protected:
  HWND make_list(DWORD style, std::initializer_list<const wchar_t*> items = {}, int id = 40) {
    HWND list = make(L"LISTBOX", L"", style | WS_VSCROLL | WS_BORDER, id);
    for (const wchar_t* item : items) send_text(list, LB_ADDSTRING, 0, item);
    return list;
  }
  static std::vector<int> selected_items(HWND list) {
    int rows[16] = {};
    const LRESULT n = send(list, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(rows));
    return n < 0 ? std::vector<int>{} : std::vector<int>(rows, rows + n);
  }
  static std::wstring text_of(HWND list, int index) {
    wchar_t buffer[64] = {};
    const LRESULT n = send(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer));
    return n < 0 ? L"<error>" : std::wstring(buffer, static_cast<size_t>(n));
  }
};

// With drawing off, appended strings go into the list as one insertion when drawing is
// back on: one change for the view and a screen reader instead of one per item. Every
// message in between still sees each item where it will be.
TEST_F(ListBoxTest, StringsAddedWithDrawingOffGoInAsOneInsertion) {
  HWND list = make_list(LBS_EXTENDEDSEL | LBS_NOTIFY, {L"first"});
  auto* widget = qobject_cast<QListWidget*>(widget_of(list));
  ASSERT_NE(widget, nullptr);
  int insertions = 0;
  QObject::connect(widget->model(), &QAbstractItemModel::rowsInserted, widget, [&] { ++insertions; });
  send(list, WM_SETREDRAW, FALSE);
  EXPECT_EQ(send_text(list, LB_ADDSTRING, 0, L"second"), 1);
  EXPECT_EQ(send_text(list, LB_ADDSTRING, 0, L"third\tcolumn"), 2);
  EXPECT_EQ(send(list, LB_GETCOUNT), 3);  // a question puts them in first
  EXPECT_EQ(insertions, 1);
  for (int i = 0; i < 1000; ++i) send_text(list, LB_ADDSTRING, 0, std::to_wstring(i).c_str());
  EXPECT_EQ(insertions, 1);
  send(list, WM_SETREDRAW, TRUE);
  EXPECT_EQ(insertions, 2);
  EXPECT_EQ(send(list, LB_GETCOUNT), 1003);
  EXPECT_EQ(text_of(list, 2), L"third\tcolumn");
  EXPECT_EQ(widget->item(2)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("third, column"));
  EXPECT_EQ(text_of(list, 1002), L"999");
  // Drawing on again: each string goes in as it comes.
  EXPECT_EQ(send_text(list, LB_ADDSTRING, 0, L"last"), 1003);
  EXPECT_EQ(insertions, 3);
  EXPECT_TRUE(g_commands.empty());  // the program's own changes raise no notification
}

TEST_F(ListBoxTest, SortedInsertionFindDeleteAndItemDataFollowingItsItem) {
  HWND list = make_list(LBS_SORT);
  // Sorted without regard to case; the answer is where the item went.
  EXPECT_EQ(send_text(list, LB_ADDSTRING, 0, L"pear"), 0);
  EXPECT_EQ(send_text(list, LB_ADDSTRING, 0, L"Apple"), 0);
  EXPECT_EQ(send_text(list, LB_ADDSTRING, 0, L"banana"), 1);
  EXPECT_EQ(send_text(list, LB_ADDSTRING, 0, L"apricot"), 1);
  EXPECT_EQ(win32_test::list_items(list), (std::vector<std::wstring>{L"Apple", L"apricot", L"banana", L"pear"}));

  send(list, LB_SETITEMDATA, 2, 0xBA7A);  // banana
  // LB_INSERTSTRING puts the item where it is told, sorted list or not.
  EXPECT_EQ(send_text(list, LB_INSERTSTRING, 0, L"zebra"), 0);
  EXPECT_EQ(send_text(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), L"aardvark"), 5);
  EXPECT_EQ(send_text(list, LB_INSERTSTRING, 9, L"nowhere"), LB_ERR);
  EXPECT_EQ(text_of(list, 3), L"banana");
  EXPECT_EQ(send(list, LB_GETITEMDATA, 3), 0xBA7A);
  EXPECT_EQ(send(list, LB_GETTEXTLEN, 3), 6);
  EXPECT_EQ(send(list, LB_GETTEXTLEN, 42), LB_ERR);

  struct Find {
    UINT msg;
    int start;
    const wchar_t* text;
    LRESULT expected;
  } finds[] = {
      {LB_FINDSTRING, -1, L"AP", 1},         // prefix, any case, from the top
      {LB_FINDSTRING, 1, L"ap", 2},          // starts after the given item
      {LB_FINDSTRING, 2, L"ap", 1},          // and wraps round
      {LB_FINDSTRING, -1, L"kiwi", LB_ERR},
      {LB_FINDSTRINGEXACT, -1, L"BANANA", 3},
      {LB_FINDSTRINGEXACT, -1, L"ban", LB_ERR},
  };
  for (const Find& f : finds)
    EXPECT_EQ(send_text(list, f.msg, static_cast<WPARAM>(f.start), f.text), f.expected) << f.start << " " << f.text;

  EXPECT_EQ(send(list, LB_DELETESTRING, 0), 5);  // the items left
  EXPECT_EQ(send(list, LB_DELETESTRING, 7), LB_ERR);
  EXPECT_EQ(send(list, LB_GETITEMDATA, 2), 0xBA7A);
  send(list, LB_RESETCONTENT);
  EXPECT_EQ(send(list, LB_GETCOUNT), 0);
}

TEST_F(ListBoxTest, ExtendedSelectionByProgramAndCaretOfItsOwn) {
  HWND list = make_list(LBS_EXTENDEDSEL | LBS_NOTIFY, {L"a", L"b", L"c", L"d", L"e"});
  EXPECT_EQ(send(list, LB_SETSEL, TRUE, -1), 0);
  EXPECT_EQ(send(list, LB_GETSELCOUNT), 5);
  send(list, LB_SETSEL, FALSE, 2);
  EXPECT_EQ(selected_items(list), (std::vector<int>{0, 1, 3, 4}));
  send(list, LB_SELITEMRANGE, FALSE, MAKELPARAM(0, 1));
  EXPECT_EQ(selected_items(list), (std::vector<int>{3, 4}));
  EXPECT_GT(send(list, LB_GETSEL, 3), 0);
  EXPECT_EQ(send(list, LB_GETSEL, 0), 0);

  // The caret moves without touching the selection.
  EXPECT_EQ(send(list, LB_SETCARETINDEX, 1), 0);
  EXPECT_EQ(send(list, LB_GETCARETINDEX), 1);
  EXPECT_EQ(selected_items(list), (std::vector<int>{3, 4}));
  EXPECT_TRUE(codes_from(list).empty());

  // Shift+Down from the caret extends the selection the way the user expects.
  focus(list);
  key(VK_DOWN, win32_test::SHIFT);
  EXPECT_EQ(send(list, LB_GETCARETINDEX), 2);
  EXPECT_EQ(codes_from(list), (std::vector<WORD>{LBN_SELCHANGE}));

  // A single-selection list has none of the multiple-selection messages.
  HWND single = make_list(0, {L"x", L"y"}, 41);
  EXPECT_EQ(send(single, LB_GETSELCOUNT), LB_ERR);
  EXPECT_EQ(send(single, LB_SETSEL, TRUE, 0), LB_ERR);
  EXPECT_EQ(send(single, LB_GETSELITEMS, 4, 0), LB_ERR);
}

TEST_F(ListBoxTest, SelChangeComesOnceForEachUserMoveAndNeverForTheProgram) {
  HWND list = make_list(LBS_NOTIFY, {L"apple", L"banana", L"cherry", L"damson"});
  focus(list);
  EXPECT_EQ(send(list, LB_SETCURSEL, 1), 1);
  EXPECT_EQ(send(list, LB_GETCURSEL), 1);
  EXPECT_TRUE(codes_from(list).empty()) << "focusing the list or LB_SETCURSEL is no user change";

  struct Move {
    int vk;
    const wchar_t* typed;
    LRESULT expected;
  } moves[] = {
      {VK_DOWN, nullptr, 2}, {VK_HOME, nullptr, 0}, {VK_END, nullptr, 3}, {VK_UP, nullptr, 2},
      {0, L"b", 1},  // type-ahead
  };
  for (const Move& m : moves) {
    g_commands.clear();
    if (m.typed) type(m.typed);
    else key(m.vk);
    EXPECT_EQ(send(list, LB_GETCURSEL), m.expected) << m.vk;
    EXPECT_EQ(codes_from(list), (std::vector<WORD>{LBN_SELCHANGE})) << m.vk;
  }

  g_commands.clear();
  EXPECT_EQ(send(list, LB_SETCURSEL, static_cast<WPARAM>(-1)), LB_ERR);
  EXPECT_EQ(send(list, LB_GETCURSEL), LB_ERR);
  EXPECT_EQ(send_text(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), L"ch"), 2);
  EXPECT_EQ(send(list, LB_GETCURSEL), 2);
  // Deleting the selected item leaves nothing selected, as on Windows.
  send(list, LB_DELETESTRING, 2);
  EXPECT_EQ(send(list, LB_GETCURSEL), LB_ERR);
  EXPECT_TRUE(codes_from(list).empty());

  // Without LBS_NOTIFY the parent hears nothing.
  HWND quiet = make_list(0, {L"one", L"two"}, 41);
  focus(quiet);
  key(VK_DOWN);
  EXPECT_EQ(send(quiet, LB_GETCURSEL), 1);
  EXPECT_TRUE(codes_from(quiet).empty());
}

// A movement key that cannot move still selects the item it stays on, once.
TEST_F(ListBoxTest, AMoveThatCannotMoveSelectsTheItemItStaysOn) {
  const struct {
    const char* name;
    std::initializer_list<const wchar_t*> items;
    int vk;
  } cases[] = {
      {"Down on the only item", {L"only"}, VK_DOWN},
      {"Up on the first of two", {L"first", L"second"}, VK_UP},
      {"Home on the first", {L"first", L"second"}, VK_HOME},
  };
  int id = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = make_list(LBS_NOTIFY, c.items, id++);
    focus(list);
    // The program leaves nothing selected in the list the user is in.
    send(list, LB_SETCURSEL, static_cast<WPARAM>(-1));
    ASSERT_EQ(send(list, LB_GETCURSEL), LB_ERR);
    g_commands.clear();
    key(c.vk);
    EXPECT_EQ(send(list, LB_GETCURSEL), 0);
    EXPECT_EQ(codes_from(list), (std::vector<WORD>{LBN_SELCHANGE}));
    g_commands.clear();
    key(c.vk);
    EXPECT_EQ(send(list, LB_GETCURSEL), 0);
    EXPECT_TRUE(codes_from(list).empty()) << "nothing changed the second time";
  }
}

// A list the keyboard enters has a selected, focused item when it has any: the current
// one, else the first; the last focus event names that item, and the parent hears of
// no change it did not make.
TEST_F(ListBoxTest, TheListTheKeyboardEntersHasASelectedItemThatTheFocusEventNames) {
  const struct {
    const char* name;
    std::initializer_list<const wchar_t*> items;
    int caret;  // LB_SETCARETINDEX before, -1 for none
    LRESULT selected;
  } cases[] = {
      {"nothing current: the first", {L"one", L"two", L"three"}, -1, 0},
      {"the current one", {L"one", L"two", L"three"}, 2, 2},
      {"an empty list", {}, -1, LB_ERR},
  };
  int id = 70;
  HWND away = make(L"BUTTON", L"Away", BS_PUSHBUTTON, 69, 300, 10, 80, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = make_list(LBS_NOTIFY, c.items, id++);
    if (c.caret >= 0) {
      send(list, LB_SETCARETINDEX, static_cast<WPARAM>(c.caret));
      send(list, LB_SETCURSEL, static_cast<WPARAM>(-1));
    }
    focus(away);
    QWidget* widget = widget_of(list);
    win32::record_accessibility_events(true);
    g_commands.clear();
    focus(list);
    win32_test::pump();
    const auto events = win32::take_accessibility_events();
    win32::record_accessibility_events(false);
    EXPECT_EQ(send(list, LB_GETCURSEL), c.selected);
    EXPECT_TRUE(codes_from(list).empty());
    if (c.selected == LB_ERR) continue;
    QAccessibleInterface* item = accessible_of(list)->child(static_cast<int>(c.selected));
    EXPECT_TRUE(item->state().selected);
    EXPECT_TRUE(item->state().focused);
    int last_child = -2;
    for (const auto& e : events)
      if (e.object == widget && e.type == QAccessible::Focus) last_child = e.child;
    EXPECT_EQ(last_child, static_cast<int>(c.selected)) << "the last focus event does not name the item";
  }
}

TEST_F(ListBoxTest, DoubleClickOnAnItemTellsTheParentButEnterDoesNot) {
  HWND list = make_list(LBS_NOTIFY, {L"first", L"second", L"third"});
  focus(list);
  key(VK_DOWN);
  g_commands.clear();
  key(VK_RETURN);
  EXPECT_TRUE(codes_from(list).empty());

  auto* widget = widget_as<QListWidget>(list);
  ASSERT_NE(widget, nullptr);
  const QPoint on_third = widget->visualItemRect(widget->item(2)).center();
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, on_third);
  QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, on_third);
  win32_test::pump();
  EXPECT_EQ(send(list, LB_GETCURSEL), 2);
  EXPECT_EQ(codes_from(list), (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));

  // Below the last item there is nothing to open.
  g_commands.clear();
  QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, QPoint(5, widget->viewport()->height() - 3));
  win32_test::pump();
  EXPECT_TRUE(codes_from(list).empty());
}

WNDPROC g_original_list_proc = nullptr;
std::vector<WPARAM> g_subclass_keys;

LRESULT CALLBACK delete_eating_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_KEYDOWN) {
    g_subclass_keys.push_back(wp);
    if (wp == VK_DELETE) return 0;
  }
  return CallWindowProcW(g_original_list_proc, hwnd, msg, wp, lp);
}

TEST_F(ListBoxTest, SubclassSeesKeysFirstAndWhatItPassesOnMovesTheList) {
  HWND list = make_list(LBS_NOTIFY, {L"one", L"two", L"three"});
  g_subclass_keys.clear();
  g_original_list_proc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(delete_eating_proc)));
  focus(list);
  send(list, LB_SETCURSEL, 0);
  key(VK_DOWN);
  key(VK_DELETE);
  key(VK_DOWN);
  EXPECT_EQ(g_subclass_keys, (std::vector<WPARAM>{VK_DOWN, VK_DELETE, VK_DOWN}));
  EXPECT_EQ(send(list, LB_GETCURSEL), 2);
  EXPECT_EQ(codes_from(list), (std::vector<WORD>{LBN_SELCHANGE, LBN_SELCHANGE}));
  EXPECT_EQ(send(list, LB_GETCOUNT), 3);
}

TEST_F(ListBoxTest, TabbedItemsAreReadAsColumnsAndCurrentItemIsTheFocusedOne) {
  HWND list = make_list(LBS_USETABSTOPS | LBS_NOTIFY);
  const int stops[] = {80, 140};
  EXPECT_TRUE(send(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
  send_text(list, LB_ADDSTRING, 0, L"Morning song\tThe Band\t3:45");
  send_text(list, LB_ADDSTRING, 0, L"Evening\t\t12:01");
  send_text(list, LB_ADDSTRING, 0, L"Plain");
  EXPECT_EQ(text_of(list, 0), L"Morning song\tThe Band\t3:45");  // the program still gets its tabs

  QAccessibleInterface* iface = accessible_of(list);
  ASSERT_NE(iface, nullptr);
  ASSERT_EQ(iface->childCount(), 3);
  EXPECT_EQ(iface->child(0)->text(QAccessible::Name), QStringLiteral("Morning song, The Band, 3:45"));
  EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QStringLiteral("Evening, 12:01"));
  EXPECT_EQ(iface->child(2)->text(QAccessible::Name), QStringLiteral("Plain"));

  // Drawing the columns must not disturb anything.
  widget_of(list)->grab();

  focus(list);
  send(list, LB_SETCURSEL, 1);
  QAccessibleInterface* current = iface->child(1);
  EXPECT_TRUE(current->state().focused);
  EXPECT_TRUE(current->state().selected);
  EXPECT_FALSE(iface->child(0)->state().selected);
}

TEST_F(ListBoxTest, ProgramMovingTheCurrentItemIsAnnouncedWhileTheListHasTheFocus) {
  HWND list = make_list(LBS_NOTIFY, {L"one", L"two", L"three"});
  QWidget* widget = widget_of(list);
  auto focus_events = [widget] {
    int n = 0;
    for (const auto& e : win32::take_accessibility_events())
      if (e.object == widget && e.type == QAccessible::Focus) ++n;
    return n;
  };
  win32::record_accessibility_events(true);
  send(list, LB_SETCURSEL, 1);
  EXPECT_EQ(focus_events(), 0) << "nobody is in the list to hear it";

  focus(list);
  focus_events();
  send(list, LB_SETCURSEL, 2);
  EXPECT_GT(focus_events(), 0);
  EXPECT_TRUE(accessible_of(list)->child(2)->state().focused);
  send(list, LB_SETCURSEL, 2);
  EXPECT_EQ(focus_events(), 0) << "the same item again is no news";

  // A new item in the same place is news.
  send(list, LB_DELETESTRING, 2);
  send_text(list, LB_INSERTSTRING, 2, L"three, live");
  focus_events();
  send(list, LB_SETCURSEL, 2);
  EXPECT_GT(focus_events(), 0);
  win32::record_accessibility_events(false);
}

// A delete of the item the keyboard is on that leaves one row: the row shows the next
// item in a new item for a screen reader, and the reader's old one stays hidden behind
// it for a while. Whatever the program or the user does next sees the one row only.
TEST_F(ListBoxTest, ADeleteDownToOneRowLeavesTheProgramOneRow) {
  struct Then {
    const char* what;
    std::function<void(HWND)> act;
    LRESULT count;  // the rows after `act`
  };
  const Then cases[] = {
      {"count", [](HWND) {}, 1},
      {"add", [](HWND l) { EXPECT_EQ(send_text(l, LB_ADDSTRING, 0, L"three"), 1); }, 2},
      {"key", [](HWND) { key(VK_DOWN); }, 1},
  };
  for (const Then& c : cases) {
    SCOPED_TRACE(c.what);
    HWND list = make_list(LBS_NOTIFY, {L"one", L"two"});
    focus(list);
    send(list, LB_SETCURSEL, 0);
    send(list, LB_DELETESTRING, 0);
    win32_test::pump();
    auto* widget = widget_as<QListWidget>(list);
    ASSERT_EQ(widget->count(), 2) << "the reader's item is kept";
    EXPECT_TRUE(widget->isRowHidden(1));
    EXPECT_EQ(widget->currentRow(), 0);
    c.act(list);
    EXPECT_EQ(send(list, LB_GETCOUNT), c.count);
    EXPECT_EQ(widget->count(), c.count);
    EXPECT_EQ(text_of(list, 0), L"two");
    EXPECT_EQ(send(list, LB_GETCARETINDEX), 0);
    DestroyWindow(list);
    win32_test::pump();
  }
}

// Results filled into a list while the keyboard stays in a search line: the list says
// nothing of focus: a screen reader listening would take the first result for where the
// keyboard is.
TEST_F(ListBoxTest, AListWithoutTheKeyboardNeverReportsAFocusEvent) {
  HWND line = make(L"EDIT", L"", WS_BORDER, 80, 300, 10, 120, 20);
  HWND list = make_list(LBS_NOTIFY, {L"first result", L"second result"});
  focus(line);
  QWidget* widget = widget_of(list);
  win32::record_accessibility_events(true);
  send(list, LB_SETCURSEL, 0);
  send(list, LB_SETCURSEL, 1);
  send_text(list, LB_ADDSTRING, 0, L"third result");
  send(list, LB_SETCURSEL, 2);
  win32_test::pump();
  int focus_events = 0;
  for (const auto& e : win32::take_accessibility_events())
    if (e.object == widget && e.type == QAccessible::Focus) ++focus_events;
  win32::record_accessibility_events(false);
  QAccessible::setActive(false);
  EXPECT_EQ(focus_events, 0);
  EXPECT_EQ(GetFocus(), line);
  // No item says it is focused either; the caret waits for the keyboard.
  QAccessibleInterface* items = accessible_of(list);
  for (int i = 0; i < items->childCount(); ++i) EXPECT_FALSE(items->child(i)->state().focused) << i;
  EXPECT_EQ(send(list, LB_GETCURSEL), 2);
  focus(list);
  EXPECT_TRUE(items->child(2)->state().focused);
  EXPECT_TRUE(items->child(2)->state().selected);
}

// A list in a dialog is named by the label before it; arrows stay in the list.
const DialogTemplate kListDialog{
    9301, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 120, L"Tracks", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Tracks:", -1, WS_VISIBLE, 5, 5, 60, 10},
        {L"LISTBOX", L"", 301, WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY, 5, 17, 150, 60},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 90, 50, 14},
    }};

std::vector<int> g_dialog_commands;

INT_PTR CALLBACK list_dialog_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    for (const wchar_t* s : {L"Intro", L"Verse", L"Chorus"})
      SendDlgItemMessageW(dlg, 301, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageW(dlg, 301, LB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    if (lp && controls_test::is_focus_notification(reinterpret_cast<HWND>(lp), HIWORD(wp))) return TRUE;
    g_dialog_commands.push_back(static_cast<int>(wp));
    if (LOWORD(wp) == IDOK) EndDialog(dlg, IDOK);
    return TRUE;
  }
  return FALSE;
}

TEST_F(ListBoxTest, InADialogTheLabelNamesTheListAndEnterIsTheDialogs) {
  register_dialog_template(&kListDialog);
  g_dialog_commands.clear();
  std::wstring name, current_name;
  LRESULT selected = -2;
  win32_test::on_next_dialog([&](HWND dlg) {
    HWND list = GetDlgItem(dlg, 301);
    name = win32_test::accessible_name(list);
    SetFocus(list);
    win32_test::press_key(VK_DOWN);
    win32_test::pump();
    selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (QAccessibleInterface* iface = accessible_of(list))
      if (QAccessibleInterface* item = iface->child(static_cast<int>(selected)))
        current_name = win32::from_qstring(item->text(QAccessible::Name));
    win32_test::press_key(VK_RETURN);
  });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(9301), parent, list_dialog_proc, 0), IDOK);
  EXPECT_EQ(name, L"Tracks:");
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(current_name, L"Verse");
  // The list's own notification, then the dialog's OK from Enter: no LBN_DBLCLK.
  EXPECT_EQ(g_dialog_commands, (std::vector<int>{MAKEWPARAM(301, LBN_SELCHANGE), MAKEWPARAM(IDOK, BN_CLICKED)}));
}

}  // namespace
