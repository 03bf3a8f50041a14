// The tab control: items, the current tab, the display area, and the parent's say
// over a change the user makes (TCN_SELCHANGING, then TCN_SELCHANGE).
#include "test_commctrl_parent.h"

namespace {

using namespace commctrl_test;

// Ids shared by the plain tab tests and both dialog templates; `kDialogId` is the resource id the
// templates are created from.
constexpr int kTabControl = 200;
constexpr int kDialogId = 9301;

// Inserts an item with text and `lParam` at index `at` and returns the index the control chose.
// The tests pass 99 to append.
int insert(HWND tabs, int at, const wchar_t* text, LPARAM param) {
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  // `TCITEMW`'s `pszText` is non-const; this insert only reads the text.
  item.pszText = const_cast<LPWSTR>(text);
  item.lParam = param;
  return static_cast<int>(SendMessageW(tabs, TCM_INSERTITEMW, at, reinterpret_cast<LPARAM>(&item)));
}

std::wstring item_text(HWND tabs, int index, LPARAM* param = nullptr) {
  wchar_t text[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text;
  item.cchTextMax = 64;
  if (!SendMessageW(tabs, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item))) return L"<none>";
  if (param) *param = item.lParam;
  return text;
}

// `TCM_GETCURSEL` gives -1 when no tab is current, as on an empty control.
int current(HWND tabs) { return static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)); }

class TabControlTest : public CommonControlTest {};

TEST_F(TabControlTest, ItemsAndTheProgramsOwnChangesOfTab) {
  HWND tabs = make(WC_TABCONTROLW, WS_TABSTOP, kTabControl, 10, 10, 300, 200);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(current(tabs), -1);
  EXPECT_EQ(insert(tabs, 0, L"General", 11), 0);
  // With one item, index 5 is past the end, so the item goes to 1. Playback then goes in at 1 and
  // pushes &Keys to 2, giving General, Playback, &Keys.
  EXPECT_EQ(insert(tabs, 5, L"&Keys", 33), 1);  // past the end: appended
  EXPECT_EQ(insert(tabs, 1, L"Playback", 22), 1);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  // The first item inserted into an empty control became the current tab.
  EXPECT_EQ(current(tabs), 0);

  const std::pair<const wchar_t*, LPARAM> expected[] = {{L"General", 11}, {L"Playback", 22}, {L"&Keys", 33}};
  for (int i = 0; i < 3; ++i) {
    LPARAM param = 0;
    EXPECT_EQ(item_text(tabs, i, &param), expected[i].first);
    EXPECT_EQ(param, expected[i].second);
  }

  EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 2, 0), 0);  // the previous tab
  EXPECT_EQ(current(tabs), 2);
  // Index 7 is out of range, so the call answers -1 and the current tab stays at 2.
  EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 7, 0), -1);
  EXPECT_EQ(current(tabs), 2);
  // Inserting About at 0 shifts every index by one, so the current tab goes from 2 to 3 and is
  // still &Keys.
  insert(tabs, 0, L"About", 44);  // the current tab moves along
  EXPECT_EQ(current(tabs), 3);
  EXPECT_EQ(item_text(tabs, 3), L"&Keys");
  // Deleting About brings General back to index 0; deleting a missing index 9 fails.
  EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(item_text(tabs, 0), L"General");
  EXPECT_FALSE(SendMessageW(tabs, TCM_DELETEITEM, 9, 0));
  win32_test::pump();
  EXPECT_TRUE(codes_from(tabs).empty());  // nothing the user did

  // The display area is below the tabs, inside the control; TRUE turns it back.
  RECT area{0, 0, 300, 200};
  // `FALSE` turns the window rectangle into the display area, which lies below the tab row.
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.top, 10);
  EXPECT_LT(area.top, 100);
  EXPECT_GE(area.left, 0);
  EXPECT_LE(area.right, 300);
  EXPECT_LE(area.bottom, 200);
  // `TRUE` turns the display area back into exactly the starting window rectangle.
  SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.right, 300);
  EXPECT_EQ(area.bottom, 200);

  EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(current(tabs), -1);
}

TEST_F(TabControlTest, ArrowKeysAskThenTellTheParent) {
  HWND tabs = make(WC_TABCONTROLW, WS_TABSTOP, kTabControl, 10, 10, 300, 200);
  for (const wchar_t* text : {L"General", L"Playback", L"Keys"}) insert(tabs, 99, text, 0);
  SetFocus(tabs);
  win32_test::pump();

  win32_test::press_key(VK_RIGHT, win32_test::NONE, tabs);
  win32_test::pump();
  EXPECT_EQ(current(tabs), 1);
  // A user change asks first (`TCN_SELCHANGING`) and then tells (`TCN_SELCHANGE`), both through
  // `WM_NOTIFY` with the control's id.
  EXPECT_EQ(codes_from(tabs), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  ASSERT_FALSE(g_notices.empty());
  EXPECT_EQ(g_notices.back().id, kTabControl);
  EXPECT_EQ(g_notices.back().message, static_cast<UINT>(WM_NOTIFY));

  // Left twice from the second tab: one change, then the first tab stops it.
  g_notices.clear();
  win32_test::press_key(VK_LEFT, win32_test::NONE, tabs);
  // The second Left finds the first tab already current and sends nothing, so only one pair of
  // notices is recorded.
  win32_test::press_key(VK_LEFT, win32_test::NONE, tabs);
  win32_test::pump();
  EXPECT_EQ(current(tabs), 0);
  EXPECT_EQ(codes_from(tabs), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));

  // A refusal keeps the page.
  g_notices.clear();
  // A nonzero answer to `TCN_SELCHANGING` from `notice_parent_proc` refuses the change, so no
  // `TCN_SELCHANGE` follows.
  g_selchanging_answer = TRUE;
  win32_test::press_key(VK_RIGHT, win32_test::NONE, tabs);
  win32_test::pump();
  EXPECT_EQ(current(tabs), 0);
  EXPECT_EQ(codes_from(tabs), (std::vector<UINT>{TCN_SELCHANGING}));
}

// In a dialog the refusal is the dialog procedure's DWLP_MSGRESULT.
std::vector<UINT> g_dialog_codes;
bool g_dialog_refuses = false;

// Records every `WM_NOTIFY` code. For `TCN_SELCHANGING` it writes the answer to `DWLP_MSGRESULT`
// and returns `TRUE`, because a dialog procedure's return value only says the message was handled.
// The dialog manager passes `DWLP_MSGRESULT` on to the control as the result.
INT_PTR CALLBACK tabs_dialog_proc(HWND dialog, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_NOTIFY) return FALSE;
  const auto* header = reinterpret_cast<const NMHDR*>(lp);
  g_dialog_codes.push_back(header->code);
  if (header->code == TCN_SELCHANGING) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, g_dialog_refuses ? TRUE : FALSE);
    return TRUE;
  }
  return FALSE;
}

const DialogTemplate kTabsDialog{
    kDialogId, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 220, 140, L"Options", L"MS Shell Dlg", 8,
    {
        {WC_TABCONTROLW, L"", kTabControl, WS_VISIBLE | WS_TABSTOP, 5, 5, 210, 110},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 160, 120, 50, 14},
    }};

TEST_F(TabControlTest, DialogRefusesThroughItsMessageResult) {
  register_dialog_template(&kTabsDialog);
  for (const bool refuses : {true, false}) {
    SCOPED_TRACE(refuses);
    g_dialog_codes.clear();
    g_dialog_refuses = refuses;
    // A modeless dialog, so the test keeps control; the tabs are filled after creation.
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), parent, tabs_dialog_proc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND tabs = GetDlgItem(dialog, kTabControl);
    for (const wchar_t* text : {L"General", L"Playback"}) insert(tabs, 99, text, 0);
    SetFocus(tabs);
    win32_test::pump();
    win32_test::press_key(VK_RIGHT, win32_test::NONE, tabs);
    win32_test::pump();
    EXPECT_EQ(current(tabs), refuses ? 0 : 1);
    const std::vector<UINT> expected =
        refuses ? std::vector<UINT>{TCN_SELCHANGING} : std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE};
    EXPECT_EQ(g_dialog_codes, expected);
    // Each round destroys its dialog, so the next round starts with a fresh tab control at tab 0.
    DestroyWindow(dialog);
    win32_test::pump();
  }
}

// Pages over the tabs, each a check box the procedure shows with its page.
constexpr int kPagedDialogId = 9302;
// Box ids are `kPageBox` plus the page index 0 to 2; the loop in `show` covers exactly these three
// pages.
constexpr int kPageBox = 300;  // + the page's number

// On `WM_INITDIALOG` and on each `TCN_SELCHANGE`, `show` makes only the box whose number matches
// the current tab visible. `TCN_SELCHANGING` is not answered here.
INT_PTR CALLBACK paged_dialog_proc(HWND dialog, UINT msg, WPARAM, LPARAM lp) {
  const auto show = [dialog] {
    const int page = current(GetDlgItem(dialog, kTabControl));
    for (int p = 0; p < 3; ++p) ShowWindow(GetDlgItem(dialog, kPageBox + p), p == page ? SW_SHOW : SW_HIDE);
  };
  if (msg == WM_INITDIALOG) {
    for (const wchar_t* text : {L"General", L"Playback", L"Keys"}) insert(GetDlgItem(dialog, kTabControl), 99, text, 0);
    show();
    return TRUE;
  }
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == TCN_SELCHANGE) {
    show();
    return TRUE;
  }
  return FALSE;
}

// The three boxes share one rectangle and lack `WS_VISIBLE`, so `paged_dialog_proc` alone decides
// which one shows.
const DialogTemplate kPagedDialog{
    kPagedDialogId, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 220, 140, L"Options", L"MS Shell Dlg", 8,
    {
        {WC_TABCONTROLW, L"", kTabControl, WS_VISIBLE | WS_TABSTOP, 5, 5, 210, 110},
        {L"BUTTON", L"&General box", kPageBox, WS_TABSTOP | BS_AUTOCHECKBOX, 10, 25, 100, 10},
        {L"BUTTON", L"&Playback box", kPageBox + 1, WS_TABSTOP | BS_AUTOCHECKBOX, 10, 25, 100, 10},
        {L"BUTTON", L"&Keys box", kPageBox + 2, WS_TABSTOP | BS_AUTOCHECKBOX, 10, 25, 100, 10},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 160, 120, 50, 14},
    }};

// Ctrl+Tab and Ctrl+Shift+Tab go round the pages from anywhere in the dialog; the
// focus lands on the tabs, which name the new page, from a page as from the tabs; Tab
// only ever reaches the page that shows.
TEST_F(TabControlTest, CtrlTabTurnsThePagesAndTabStaysOnTheShownOne) {
  register_dialog_template(&kPagedDialog);
  struct Step {
    const char* what;
    int key, modifiers;
    int page;
    int focus;  // control id
  };
  const Step steps[] = {
      {"Tab from the tabs", VK_TAB, win32_test::NONE, 0, kPageBox},
      {"Ctrl+Tab in a page", VK_TAB, win32_test::CTRL, 1, kTabControl},
      {"Tab into the shown page", VK_TAB, win32_test::NONE, 1, kPageBox + 1},
      {"Tab past the shown page", VK_TAB, win32_test::NONE, 1, IDOK},
      {"Tab round to the tabs", VK_TAB, win32_test::NONE, 1, kTabControl},
      {"Ctrl+Tab on the tabs", VK_TAB, win32_test::CTRL, 2, kTabControl},
      {"Ctrl+Tab wraps", VK_TAB, win32_test::CTRL, 0, kTabControl},
      {"Ctrl+Shift+Tab wraps back", VK_TAB, win32_test::CTRL | win32_test::SHIFT, 2, kTabControl},
      {"Right stops at the last tab", VK_RIGHT, win32_test::NONE, 2, kTabControl},
      {"Left", VK_LEFT, win32_test::NONE, 1, kTabControl},
      {"Shift+Tab from the tabs", VK_TAB, win32_test::SHIFT, 1, IDOK},
      {"Ctrl+Shift+Tab from a button", VK_TAB, win32_test::CTRL | win32_test::SHIFT, 0, kTabControl},
  };
  // `DialogBoxParamW` is modal and returns only after the `EndDialog` at the end of the callback.
  // `ran` proves that the steps actually ran.
  bool ran = false;
  win32_test::on_next_dialog([&](HWND dialog) {
    ran = true;
    HWND tabs = GetDlgItem(dialog, kTabControl);
    SetFocus(tabs);
    win32_test::pump();
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      win32_test::press_key(step.key, step.modifiers);
      win32_test::pump();
      EXPECT_EQ(current(tabs), step.page);
      EXPECT_EQ(GetDlgCtrlID(GetFocus()), step.focus);
      // After every step, exactly one page box is visible: the one whose number equals the current
      // tab.
      for (int p = 0; p < 3; ++p) EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, kPageBox + p)) != 0, p == step.page);
    }
    EndDialog(dialog, IDOK);
  });
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kPagedDialogId), parent, paged_dialog_proc, 0);
  EXPECT_TRUE(ran);
}

}  // namespace
