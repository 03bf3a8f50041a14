// EDIT: limits, digits only, case, passwords, selection, multi-line "\r\n" text,
// read-only text a screen reader can still read, notifications and dialog keys.
#include "test_controls_parent.h"

#include "platform/win32/win32_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {

using controls_test::ControlTest;
using controls_test::g_commands;

class EditTest : public ControlTest {
 protected:
  // Multi-line edits are made 150 high and single-line ones 24; every edit gets a border and a tab
  // stop. Tests that make more than one edit pass distinct ids.
  HWND make_edit(DWORD style, LPCWSTR text = L"", int id = 50) {
    return make(L"EDIT", text, style | WS_BORDER | WS_TABSTOP, id, 10, 10, 300, (style & ES_MULTILINE) ? 150 : 24);
  }
  // Both outputs start at 99, so a reply that never writes them fails the checks. The packed
  // return value must agree with them: low word is the start and high word is the end.
  static std::pair<DWORD, DWORD> selection(HWND edit) {
    DWORD start = 99, end = 99;
    const LRESULT packed = send(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(LOWORD(packed), start);
    EXPECT_EQ(HIWORD(packed), end);
    return {start, end};
  }
  // Pastes through Ctrl+V rather than a message, so pasted text takes the same path as a user's
  // paste and meets the same filters.
  static void paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    key('V', win32_test::CTRL);
  }
};

TEST_F(EditTest, TypingStopsAtTheLimitAndTellsTheParent) {
  HWND edit = make_edit(ES_AUTOHSCROLL);
  focus(edit);
  send(edit, EM_LIMITTEXT, 5);
  // With a limit of 5, only "abcde" goes in; "f" and "g" are each refused.
  type(L"abcdefg");
  EXPECT_EQ(win32_test::control_text(edit), L"abcde");
  std::vector<WORD> expected;
  // Each of the five accepted characters gives EN_UPDATE then EN_CHANGE, which makes ten codes.
  // The two refused characters then add one EN_MAXTEXT each.
  for (int i = 0; i < 5; ++i) expected.insert(expected.end(), {EN_UPDATE, EN_CHANGE});
  expected.insert(expected.end(), {EN_MAXTEXT, EN_MAXTEXT});
  EXPECT_EQ(codes_from(edit), expected);

  // The default limit is 30000 characters; 0 lifts it.
  HWND big = make_edit(ES_AUTOHSCROLL, L"", 51);
  // 30000 characters fill the default limit exactly, so any further character is refused.
  SetWindowTextW(big, std::wstring(30000, L'x').c_str());
  focus(big);
  // The caret goes to the start and earlier codes are dropped, so the only code left is the one
  // from the refused keystroke.
  send(big, EM_SETSEL, 0, 0);
  g_commands.clear();
  type(L"y");
  EXPECT_EQ(GetWindowTextLengthW(big), 30000);
  EXPECT_EQ(codes_from(big), (std::vector<WORD>{EN_MAXTEXT}));
  // A limit of 0 lifts the limit, so the second "y" goes in and the length becomes 30001.
  send(big, EM_LIMITTEXT, 0);
  type(L"y");
  EXPECT_EQ(GetWindowTextLengthW(big), 30001);
}

TEST_F(EditTest, NumbersOnlyRefusesOtherCharactersTypedOrPasted) {
  HWND edit = make_edit(ES_NUMBER);
  focus(edit);
  type(L"12a3");
  EXPECT_EQ(win32_test::control_text(edit), L"123");
  // "4x" is refused as a whole: the text stays "123" and the "4" is not kept on its own.
  paste(QStringLiteral("4x"));
  EXPECT_EQ(win32_test::control_text(edit), L"123");
  paste(QStringLiteral("45"));
  EXPECT_EQ(win32_test::control_text(edit), L"12345");
}

TEST_F(EditTest, CaseStylesChangeWhatIsTypedAndSet) {
  struct Case {
    DWORD style;
    const wchar_t* set;
    const wchar_t* typed;
    const wchar_t* expected;
  } cases[] = {
      {ES_UPPERCASE, L"Ab", L"cD", L"ABCD"},
      {ES_LOWERCASE, L"Ab", L"cD", L"abcd"},
      {ES_UPPERCASE | ES_MULTILINE, L"a\r\nb", L"c", L"A\r\nBC"},
  };
  int id = 60;
  for (const Case& c : cases) {
    HWND edit = make_edit(c.style, L"", id++);
    // Text set by the program is converted by the case style as well as typed text. "a\r\nb"
    // becomes "A\r\nB" before "c" is typed at the end.
    SetWindowTextW(edit, c.set);
    focus(edit);
    // Ctrl+End puts the caret after all the text, including in the multi-line case.
    key(VK_END, win32_test::CTRL);
    type(c.typed);
    EXPECT_EQ(win32_test::control_text(edit), c.expected) << c.style;
  }
}

TEST_F(EditTest, PasswordTextIsThereForTheProgramButNotForTheScreenReader) {
  HWND edit = make_edit(ES_PASSWORD);
  focus(edit);
  type(L"secret");
  // The program still reads the real text back; only the accessible Value and Name must hide it.
  EXPECT_EQ(win32_test::control_text(edit), L"secret");
  QAccessibleInterface* iface = accessible_of(edit);
  ASSERT_NE(iface, nullptr);
  EXPECT_FALSE(iface->text(QAccessible::Value).contains(QStringLiteral("secret")));
  EXPECT_FALSE(iface->text(QAccessible::Name).contains(QStringLiteral("secret")));
}

TEST_F(EditTest, SetSelSelectsInTheProgramsPositions) {
  struct Case {
    const wchar_t* text;
    DWORD style;
    int start, end;
    DWORD want_start, want_end;
    QString selected;
  } cases[] = {
      {L"hello world", 0, 0, -1, 0, 11, QStringLiteral("hello world")},
      {L"hello world", 0, 6, 11, 6, 11, QStringLiteral("world")},
      {L"hello world", 0, 8, 2, 2, 8, QStringLiteral("llo wo")},
      {L"hello world", 0, 4, 400, 4, 11, QStringLiteral("o world")},
      // "\r\n" counts two, as the program sees it
      {L"one\r\ntwo\r\nthree", ES_MULTILINE, 5, 8, 5, 8, QStringLiteral("two")},
      {L"one\r\ntwo\r\nthree", ES_MULTILINE, 10, -1, 10, 15, QStringLiteral("three")},
  };
  int id = 70;
  for (const Case& c : cases) {
    // Worked cases: an end of -1 selects to the end. A start after the end is swapped, so 8,2
    // gives 2..8. An end past the text is clamped, so 4,400 gives 4..11. In "one\r\ntwo\r\nthree",
    // "one\r\n" takes 5 positions, so 5..8 is "two".
    HWND edit = make_edit(c.style, c.text, id++);
    send(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
    EXPECT_EQ(selection(edit), std::make_pair(c.want_start, c.want_end)) << c.start << "," << c.end;
    QString shown;
    // Only one of these two casts succeeds: QLineEdit for a single-line edit, QPlainTextEdit for a
    // multi-line one.
    if (auto* line = widget_as<QLineEdit>(edit)) shown = line->selectedText();
    if (auto* multi = widget_as<QPlainTextEdit>(edit)) shown = multi->textCursor().selectedText();
    EXPECT_EQ(shown, c.selected) << c.start << "," << c.end;
    // Each case's edit is destroyed before the next one is made at the same place.
    DestroyWindow(edit);
  }

  // -1 as the start takes the selection away.
  HWND edit = make_edit(0, L"abc", 79);
  send(edit, EM_SETSEL, 0, -1);
  // The first call selects everything; a start of -1 then removes the selection, leaving start
  // equal to end.
  send(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  const auto [start, end] = selection(edit);
  EXPECT_EQ(start, end);
}

TEST_F(EditTest, MultiLineTextKeepsCrLfBothWaysAndCountsLines) {
  HWND edit = make_edit(ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL);
  SetWindowTextW(edit, L"first\r\nsecond\r\nthird");
  EXPECT_EQ(win32_test::control_text(edit), L"first\r\nsecond\r\nthird");
  // 5 + 2 + 6 + 2 + 5 = 20: each "\r\n" counts as two characters.
  EXPECT_EQ(GetWindowTextLengthW(edit), 20);
  EXPECT_EQ(send(edit, EM_GETLINECOUNT), 3);
  auto* widget = widget_as<QPlainTextEdit>(edit);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->document()->blockCount(), 3);
  // As on Windows, text set on a multi-line edit is not reported as a change.
  EXPECT_TRUE(codes_from(edit).empty());

  focus(edit);
  key(VK_END, win32_test::CTRL);
  // With ES_WANTRETURN, Enter inserts "\r\n" at the end rather than going to a dialog.
  key(VK_RETURN);
  type(L"4");
  EXPECT_EQ(win32_test::control_text(edit), L"first\r\nsecond\r\nthird\r\n4");
  EXPECT_EQ(codes_from(edit).back(), EN_CHANGE);

  // Replacing the selection takes "\r\n" too.
  send(edit, EM_SETSEL, 7, 13);  // "second"
  // Positions 7..13 are "second": "first\r\n" takes 7. The replacement holds one line break, so
  // the line count goes from 4 to 5.
  send_text(edit, EM_REPLACESEL, TRUE, L"2a\r\n2b");
  EXPECT_EQ(win32_test::control_text(edit), L"first\r\n2a\r\n2b\r\nthird\r\n4");
  EXPECT_EQ(send(edit, EM_GETLINECOUNT), 5);

  // A limit counts line breaks as two characters.
  SetWindowTextW(edit, L"ab\r\ncd");  // 6
  send(edit, EM_LIMITTEXT, 8);
  key(VK_END, win32_test::CTRL);
  g_commands.clear();
  key(VK_RETURN);  // 8
  type(L"e");      // 9: refused
  EXPECT_EQ(win32_test::control_text(edit), L"ab\r\ncd\r\n");
  const std::vector<WORD> codes = codes_from(edit);
  // Enter produces its own codes first, so the test only checks that EN_MAXTEXT appears somewhere,
  // not the exact sequence.
  EXPECT_NE(std::find(codes.begin(), codes.end(), EN_MAXTEXT), codes.end());
}

TEST_F(EditTest, ChangeNotificationsForTheUserAndForSetWindowText) {
  HWND edit = make_edit(0, L"start");
  // A single-line edit reports SetWindowTextW as EN_UPDATE then EN_CHANGE, unlike the multi-line
  // case above. take_codes clears every recorded command, not just this edit's.
  EXPECT_TRUE(codes_from(edit).empty()) << "the text it was made with is no change";
  SetWindowTextW(edit, L"program");
  EXPECT_EQ(take_codes(edit), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  focus(edit);
  g_commands.clear();
  key(VK_END);
  type(L"!");
  EXPECT_EQ(take_codes(edit), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  key(VK_LEFT);
  // Moving the caret and selecting by message change no text, so they raise no codes.
  EXPECT_TRUE(take_codes(edit).empty());
  send(edit, EM_SETSEL, 0, -1);
  EXPECT_TRUE(take_codes(edit).empty());
  EXPECT_EQ(win32_test::control_text(edit), L"program!");
}

TEST_F(EditTest, ReadOnlyMultiLineIsStillFocusedAndReadByKeyboard) {
  HWND edit = make_edit(ES_MULTILINE | ES_READONLY | WS_VSCROLL, L"line one\r\nline two");
  focus(edit);
  EXPECT_EQ(GetFocus(), edit);
  // Typed characters and Enter are both ignored while ES_READONLY is set, but the edit still takes
  // focus.
  type(L"x");
  key(VK_RETURN);
  EXPECT_EQ(win32_test::control_text(edit), L"line one\r\nline two");
  auto* widget = widget_as<QPlainTextEdit>(edit);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  // The caret moves through the text, which is how a screen reader reads it line by line.
  key(VK_HOME, win32_test::CTRL);
  key(VK_DOWN);
  EXPECT_EQ(widget->textCursor().block().text(), QStringLiteral("line two"));

  // After Ctrl+Home and Down, the caret is on "line two". Once read-only is lifted, End then "!"
  // appends to that line.
  EXPECT_TRUE(send(edit, EM_SETREADONLY, FALSE));
  EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  key(VK_END);
  type(L"!");
  EXPECT_EQ(win32_test::control_text(edit), L"line one\r\nline two!");
}

// In a dialog, a multi-line edit keeps Enter only with ES_WANTRETURN; Tab always moves on.
const DialogTemplate kEditDialog{
    9401, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 220, 140, L"Notes", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Notes:", -1, WS_VISIBLE, 5, 5, 60, 10},
        {L"EDIT", L"", 401, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_WANTRETURN, 5, 17, 200, 40},
        {L"EDIT", L"", 402, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE, 5, 60, 200, 40},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 110, 50, 14},
    }};

// Returning TRUE from WM_INITDIALOG lets the dialog set its default focus. IDOK ends the dialog
// with IDOK, and every WM_COMMAND is reported as handled.
INT_PTR CALLBACK edit_dialog_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) EndDialog(dlg, IDOK);
  return msg == WM_COMMAND;
}

// Edit 401 has ES_WANTRETURN, so Enter puts a line break in it. Tab moves on to 402, which lacks
// the style, so its Enter goes to the default OK button and closes the dialog. The name comes from
// the "&Notes:" label without the ampersand.
TEST_F(EditTest, InADialogEnterAndTabFollowWantReturn) {
  register_dialog_template(&kEditDialog);
  std::wstring wants_return, plain, name;
  // Both start as null, so the checks fail if the callback never runs.
  HWND focus_after_tab = nullptr, second = nullptr;
  win32_test::on_next_dialog([&](HWND dlg) {
    HWND first = GetDlgItem(dlg, 401);
    second = GetDlgItem(dlg, 402);
    name = win32_test::accessible_name(first);
    SetFocus(first);
    win32_test::type_text(L"a");
    win32_test::press_key(VK_RETURN);
    win32_test::type_text(L"b");
    win32_test::press_key(VK_TAB);
    win32_test::pump();
    wants_return = win32_test::control_text(first);
    focus_after_tab = GetFocus();
    win32_test::type_text(L"c");
    win32_test::pump();
    plain = win32_test::control_text(second);
    win32_test::press_key(VK_RETURN);  // the dialog's: OK
  });
  // DialogBoxParamW returns only after the callback's final Enter ends the dialog through
  // edit_dialog_proc.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(9401), parent, edit_dialog_proc, 0), IDOK);
  EXPECT_EQ(name, L"Notes:");
  EXPECT_EQ(wants_return, L"a\r\nb");
  EXPECT_EQ(focus_after_tab, second);
  EXPECT_EQ(plain, L"c");
}

}  // namespace
