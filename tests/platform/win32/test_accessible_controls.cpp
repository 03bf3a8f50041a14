// What a screen reader is given of the standard and common controls beyond their text:
// the page tab list that follows its page, combo boxes named by their labels, their
// items in a plain container and each choice told as its item, the mnemonic of buttons
// as key binding, check boxes that say they can be checked, a status bar without empty
// parts or grip, and no event for a name that did not change.
#include "test_commctrl_parent.h"

#include "platform/win32/win32_dialog.h"
#include "platform/win32/win32_test_accessible.h"

#include <algorithm>

namespace {

using namespace commctrl_test;
using win32_test::AccessibleEvent;
using win32_test::AccessibleNode;
using win32_test::EventKind;

constexpr int kTabs = 200;

int count_of(const std::vector<AccessibleEvent>& events, EventKind kind, HWND window, int child = -2) {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const AccessibleEvent& e) {
    return e.kind == kind && e.window == window && (child == -2 || e.child == child);
  }));
}

void insert_tab(HWND tabs, int at, const wchar_t* text) {
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPWSTR>(text);
  SendMessageW(tabs, TCM_INSERTITEMW, at, reinterpret_cast<LPARAM>(&item));
}

class AccessibleControlsTest : public CommonControlTest {
 protected:
  void SetUp() override {
    CommonControlTest::SetUp();
    win32_test::record_accessibility_events(true);
  }
  void TearDown() override {
    win32_test::record_accessibility_events(false);
    CommonControlTest::TearDown();
  }
  static std::vector<AccessibleEvent> events() {
    win32_test::pump();
    return win32_test::take_accessible_events();
  }
};

TEST_F(AccessibleControlsTest, ThePageTabListFollowsThePageAndItsTabsSaySelected) {
  HWND tabs = make(WC_TABCONTROLW, WS_TABSTOP, kTabs, 10, 10, 300, 200);
  insert_tab(tabs, 0, L"&Favorites");
  insert_tab(tabs, 1, L"Search && Find");
  SetFocus(tabs);
  events();

  const auto expect_shown = [&](const char* when, int shown, const wchar_t* name) {
    SCOPED_TRACE(when);
    const AccessibleNode list = win32_test::accessible_node(tabs);
    EXPECT_EQ(list.role, L"page tab list");
    EXPECT_EQ(list.name, name);
    const std::vector<AccessibleNode> pages = win32_test::accessible_children(tabs);
    ASSERT_EQ(pages.size(), 2u);  // the scroll buttons are no pages
    const wchar_t* names[] = {L"Favorites", L"Search & Find"};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(pages[static_cast<size_t>(i)].role, L"page tab");
      EXPECT_EQ(pages[static_cast<size_t>(i)].name, names[i]);
      EXPECT_TRUE(pages[static_cast<size_t>(i)].selectable);
      EXPECT_EQ(pages[static_cast<size_t>(i)].selected, i == shown) << i;
      EXPECT_EQ(pages[static_cast<size_t>(i)].focused, i == shown) << i;
    }
  };
  expect_shown("at first", 0, L"Favorites");

  // The user turns the page: the list's new name, both tabs' selection and the new tab
  // as the focus are told, once each.
  win32_test::press_key(VK_RIGHT, win32_test::NONE, tabs);
  std::vector<AccessibleEvent> told = events();
  expect_shown("after Right", 1, L"Search & Find");
  EXPECT_EQ(count_of(told, EventKind::name_changed, tabs), 1);
  EXPECT_EQ(count_of(told, EventKind::state_changed, tabs, 0), 1);
  EXPECT_EQ(count_of(told, EventKind::state_changed, tabs, 1), 1);
  EXPECT_EQ(count_of(told, EventKind::focus, tabs, 1), 1);
  const auto named = std::find_if(told.begin(), told.end(), [](const AccessibleEvent& e) { return e.kind == EventKind::name_changed; });
  ASSERT_NE(named, told.end());
  EXPECT_EQ(named->name, L"Search & Find");

  // The program turns it back: the same is told; the same page again tells nothing.
  SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
  told = events();
  expect_shown("after TCM_SETCURSEL", 0, L"Favorites");
  EXPECT_EQ(count_of(told, EventKind::name_changed, tabs), 1);
  SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
  win32_test::press_key(VK_LEFT, win32_test::NONE, tabs);  // already the first page
  told = events();
  EXPECT_EQ(count_of(told, EventKind::name_changed, tabs) + count_of(told, EventKind::state_changed, tabs), 0);

  // A reader's press on a tab asks the parent as a click does; a refusal keeps the page.
  g_selchanging_answer = TRUE;
  QAccessibleInterface* second = accessible_of(tabs)->child(1);
  ASSERT_NE(second, nullptr);
  second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  win32_test::pump();
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
  g_selchanging_answer = 0;
  second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  win32_test::pump();
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(codes_from(tabs), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, TCN_SELCHANGING, TCN_SELCHANGING,
                                                 TCN_SELCHANGE}));
}

// Labels, combo boxes, buttons and check boxes as a dialog template makes them.
constexpr int kDialog = 9471;
constexpr int kSource = 301, kCountry = 302, kAdd = 303, kShuffle = 304, kOption = 305, kNoLabel = 306, kLate = 307,
              kLateLabel = 308;
const DialogTemplate kNamesDialog{
    kDialog, DS_SETFONT | WS_POPUP | WS_CAPTION, 0, 0, 240, 140, L"Names", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Source:", -1, WS_VISIBLE, 7, 7, 40, 10},
        {L"COMBOBOX", L"", kSource, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 50, 5, 90, 80},
        {L"STATIC", L"Co&untry:", -1, WS_VISIBLE, 7, 24, 40, 10},
        {L"COMBOBOX", L"", kCountry, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 50, 22, 90, 80},
        {L"BUTTON", L"&Add...", kAdd, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 7, 40, 50, 14},
        {L"BUTTON", L"S&huffle", kShuffle, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 58, 80, 10},
        {L"BUTTON", L"&One", kOption, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP, 7, 72, 80, 10},
        {L"BUTTON", L"Close", kNoLabel, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 100, 40, 50, 14},
        {L"STATIC", L"", kLateLabel, SS_NOPREFIX, 7, 90, 1, 1},
        {L"EDIT", L"", kLate, WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY, 7, 100, 200, 30},
    }};

INT_PTR CALLBACK plain_proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

TEST_F(AccessibleControlsTest, LabelsNameCombosButtonsGiveMnemonicsAndCheckBoxesTheirState) {
  register_dialog_template(&kNamesDialog);
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialog), parent, plain_proc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  HWND source = GetDlgItem(dialog, kSource), country = GetDlgItem(dialog, kCountry);
  for (const wchar_t* item : {L"RadioBrowser", L"TuneIn"})
    SendMessageW(source, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(source, CB_SETCURSEL, 0, 0);
  for (const wchar_t* item : {L"(Any)", L"Germany"})
    SendMessageW(country, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(country, CB_SETCURSEL, 0, 0);
  win32_test::pump();

  // Combo boxes: the label is the name, whatever the value and wherever the focus.
  const struct {
    HWND combo;
    const wchar_t *name, *value, *key;
  } combos[] = {{source, L"Source:", L"RadioBrowser", L"Alt+S"}, {country, L"Country:", L"(Any)", L"Alt+U"}};
  for (const auto& c : combos) {
    for (bool focused : {false, true}) {
      if (focused) SetFocus(c.combo);
      win32_test::pump();
      const AccessibleNode node = win32_test::accessible_node(c.combo);
      EXPECT_EQ(node.role, L"combo box");
      EXPECT_EQ(node.name, c.name);
      EXPECT_EQ(node.value, c.value);
      for (const AccessibleNode& inside : win32_test::accessible_children(c.combo))
        if (inside.role == L"text") EXPECT_EQ(inside.name, c.name) << "the edit of the box";
    }
  }
  SendMessageW(country, CB_SETCURSEL, 1, 0);
  win32_test::pump();
  EXPECT_EQ(win32_test::accessible_node(country).name, L"Country:");
  EXPECT_EQ(win32_test::accessible_node(country).value, L"Germany");

  // Buttons: their text as name, their mnemonic as key binding.
  const struct {
    int id;
    const wchar_t *name, *role;
    std::vector<std::wstring> keys;
  } buttons[] = {{kAdd, L"Add...", L"push button", {L"Alt+A"}},
                 {kShuffle, L"Shuffle", L"check box", {L"Alt+H"}},
                 {kOption, L"One", L"radio button", {L"Alt+O"}},
                 {kNoLabel, L"Close", L"push button", {}}};
  for (const auto& b : buttons) {
    const AccessibleNode node = win32_test::accessible_node(GetDlgItem(dialog, b.id));
    EXPECT_EQ(node.name, b.name);
    EXPECT_EQ(node.role, b.role);
    EXPECT_EQ(node.key_bindings, b.keys) << b.id;
    EXPECT_EQ(node.checkable, b.id == kShuffle || b.id == kOption) << b.id;
    EXPECT_FALSE(node.checked) << b.id;
  }
  CheckDlgButton(dialog, kShuffle, BST_CHECKED);
  EXPECT_TRUE(win32_test::accessible_node(GetDlgItem(dialog, kShuffle)).checked);
  // A reader's toggle works as a click does.
  accessible_of(GetDlgItem(dialog, kShuffle))->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  win32_test::pump();
  EXPECT_EQ(IsDlgButtonChecked(dialog, kShuffle), static_cast<UINT>(BST_UNCHECKED));

  // An unseen label whose text the program sets later names the control after it.
  EXPECT_EQ(win32_test::accessible_node(GetDlgItem(dialog, kLate)).name, L"");
  SetDlgItemTextW(dialog, kLateLabel, L"Title");
  EXPECT_EQ(win32_test::accessible_node(GetDlgItem(dialog, kLate)).name, L"Title");

  // A label given the text it has, and a window given its title again, tell nothing.
  events();
  SetDlgItemTextW(dialog, kLateLabel, L"Title");
  SetWindowTextW(parent, L"Controls");
  SetWindowTextW(parent, L"Controls");
  std::vector<AccessibleEvent> told = events();
  EXPECT_EQ(count_of(told, EventKind::name_changed, GetDlgItem(dialog, kLate)), 0);
  EXPECT_EQ(count_of(told, EventKind::name_changed, GetDlgItem(dialog, kLateLabel)), 0);
  EXPECT_EQ(count_of(told, EventKind::name_changed, parent), 0);
  SetWindowTextW(parent, L"Controls - one");
  EXPECT_GE(count_of(events(), EventKind::name_changed, parent), 1);
  // A new text is told once, not once as text and again as name.
  SetDlgItemTextW(dialog, kLateLabel, L"Other");
  told = events();
  EXPECT_EQ(count_of(told, EventKind::name_changed, GetDlgItem(dialog, kLateLabel)), 1);
  EXPECT_EQ(count_of(told, EventKind::name_changed, GetDlgItem(dialog, kLate)), 1);
  DestroyWindow(dialog);
}

// Qt's edit drops its selection as the keyboard leaves it: nothing of that is told, or
// a reader still on it would say "unselected" before it names the next control. The
// edit that has the keyboard tells its own.
TEST_F(AccessibleControlsTest, AnEditTheKeyboardLeftTellsNothingOfItsSelection) {
  HWND first = make(L"EDIT", WS_TABSTOP | WS_BORDER, kTabs + 1, 10, 10, 200, 24);
  HWND second = make(L"EDIT", WS_TABSTOP | WS_BORDER, kTabs + 2, 10, 40, 200, 24);
  SetWindowTextW(first, L"1500");
  SetWindowTextW(second, L"250");
  SetFocus(first);
  SendMessageW(first, EM_SETSEL, 0, -1);
  events();
  SetFocus(second);
  std::vector<AccessibleEvent> told = events();
  EXPECT_EQ(count_of(told, EventKind::other, first), 0);
  EXPECT_EQ(count_of(told, EventKind::focus, second), 1);
  SendMessageW(second, EM_SETSEL, 0, -1);
  told = events();
  EXPECT_GE(count_of(told, EventKind::other, second), 1);
}

// A closed combo box holds its items, the chosen one selected, in a plain container that
// a reader passes over (a "list" it would name before each new choice); each choice by
// the keyboard is told as the focus of its item, by the item's own text also once the
// items were replaced.
TEST_F(AccessibleControlsTest, AComboBoxsItemsAreInAPlainContainerAndEachChoiceIsToldAsItsItem) {
  HWND combo = make(L"COMBOBOX", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, kTabs + 3, 10, 10, 150, 100);
  const auto fill = [&](std::initializer_list<const wchar_t*> items) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const wchar_t* item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  };
  const auto expect_items = [&](const std::vector<std::wstring>& names, size_t chosen) {
    const std::vector<AccessibleNode> inside = win32_test::accessible_children(combo);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].role, L"client");
    QAccessibleInterface* list = accessible_of(combo)->child(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parent(), accessible_of(combo));
    ASSERT_EQ(list->childCount(), static_cast<int>(names.size()));
    for (int i = 0; i < list->childCount(); ++i) {
      QAccessibleInterface* item = list->child(i);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->role(), QAccessible::ListItem);
      EXPECT_EQ(win32::from_qstring(item->text(QAccessible::Name)), names[static_cast<size_t>(i)]);
      EXPECT_EQ(item->state().selected, static_cast<size_t>(i) == chosen) << i;
      EXPECT_EQ(list->indexOfChild(item), i);
      EXPECT_EQ(item->parent(), list);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // The container tells its selection: a reader that takes a closed box's value from
    // there reads the box's label in place of a value otherwise.
    QAccessibleSelectionInterface* selection = list->selectionInterface();
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->selectedItemCount(), 1);
    EXPECT_EQ(selection->selectedItem(0), list->child(static_cast<int>(chosen)));
    EXPECT_TRUE(selection->isSelected(list->child(static_cast<int>(chosen))));
#endif
  };
  const auto told_focus = [&] {
    std::vector<std::wstring> names;
    for (const AccessibleEvent& e : events())
      if (e.kind == EventKind::focus && e.child >= 0) names.push_back(e.name);  // the list's, in its popup
    return names;
  };

  fill({L"red", L"green", L"blue"});
  SetFocus(combo);
  events();
  expect_items({L"red", L"green", L"blue"}, 0);
  win32_test::press_key(VK_DOWN, win32_test::NONE, combo);
  EXPECT_EQ(told_focus(), (std::vector<std::wstring>{L"green"}));
  expect_items({L"red", L"green", L"blue"}, 1);

  // New items are new objects: a reader keeps what it learnt of an object.
  const QAccessible::Id red = QAccessible::uniqueId(accessible_of(combo)->child(0)->child(0));
  fill({L"one", L"two"});
  events();
  expect_items({L"one", L"two"}, 0);
  EXPECT_NE(QAccessible::uniqueId(accessible_of(combo)->child(0)->child(0)), red);
  win32_test::press_key(VK_DOWN, win32_test::NONE, combo);
  EXPECT_EQ(told_focus(), (std::vector<std::wstring>{L"two"}));
  expect_items({L"one", L"two"}, 1);
}

TEST_F(AccessibleControlsTest, TheStatusBarGivesOnlyPartsThatShowATextAndNoGrip) {
  HWND bar = make(STATUSCLASSNAMEW, SBARS_SIZEGRIP, 400, 0, 0, 0, 0);
  const int edges[] = {100, 200, -1};
  SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"--:-- / --:--"));
  SendMessageW(bar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"Vol: 100%"));
  SendMessageW(bar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(L""));
  win32_test::pump();
  const auto names = [&] {
    std::vector<std::wstring> out;
    for (const AccessibleNode& n : win32_test::accessible_children(bar)) out.push_back(n.role + L": " + n.name);
    return out;
  };
  EXPECT_EQ(win32_test::accessible_node(bar).role, L"status bar");
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"label: --:-- / --:--", L"label: Vol: 100%"}));
  SendMessageW(bar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(L"Playing"));
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"label: --:-- / --:--", L"label: Vol: 100%", L"label: Playing"}));
  for (const AccessibleNode& n : win32_test::accessible_tree(parent)) EXPECT_NE(n.role, L"grip");
}

}  // namespace
