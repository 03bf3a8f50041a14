// The status bar: parts and their texts, docking at the bottom of the parent, and
// quiet refreshes that tell a screen reader nothing when nothing changed.
#include "test_commctrl_parent.h"

#include <algorithm>

namespace {

using namespace commctrl_test;

constexpr int kBar = 100;

class StatusBarTest : public CommonControlTest {
 protected:
  void SetUp() override {
    CommonControlTest::SetUp();
    bar = make(STATUSCLASSNAMEW, SBARS_SIZEGRIP | CCS_BOTTOM, kBar, 0, 0, 0, 0);
    ASSERT_NE(bar, nullptr);
  }

  BOOL set_text(int part, const wchar_t* text, WORD kind = 0) {
    return static_cast<BOOL>(SendMessageW(bar, SB_SETTEXTW, part | kind, reinterpret_cast<LPARAM>(text)));
  }

  std::wstring stored_text(int part) {
    const LRESULT info = SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0);
    std::wstring text(LOWORD(info) + 1, L'\0');
    SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    text.resize(LOWORD(info));
    return text;
  }

  // Events about the bar or any of its labels.
  std::vector<int> bar_events() {
    std::vector<int> types;
    for (const auto& e : win32::take_accessibility_events()) {
      win32::Window* w = e.object ? win32::window_from_widget(e.object) : nullptr;
      if (w && w->handle == bar) types.push_back(e.type);
    }
    return types;
  }

  HWND bar = nullptr;
};

TEST_F(StatusBarTest, PartsKeepTheirTextsAndKinds) {
  const int edges[] = {120, 260, -1};
  ASSERT_TRUE(SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
  int got[4] = {};
  EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(got)), 3);
  EXPECT_EQ(std::vector<int>(got, got + 3), std::vector<int>(edges, edges + 3));

  struct Case {
    int part;
    const wchar_t* text;
    WORD kind;
  };
  const Case cases[] = {
      {0, L"Playing: <b>Song</b> & more", 0},  // shown as written, not as markup
      {1, L"0:01 / 3:20", SBT_NOBORDERS},
      {2, L"Volume 80%", 0},
  };
  for (const Case& c : cases) ASSERT_TRUE(set_text(c.part, c.text, c.kind));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(win32_test::status_bar_text(bar, c.part), c.text);
    EXPECT_EQ(stored_text(c.part), c.text);
    EXPECT_EQ(HIWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, c.part, 0)), c.kind);
  }
  EXPECT_FALSE(set_text(3, L"no such part"));

  // The third part runs to the end; the first two end where the program said.
  RECT first{}, last{}, client{};
  ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&first)));
  ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&last)));
  GetClientRect(bar, &client);
  EXPECT_EQ(first.right, 120);
  EXPECT_EQ(last.left, 260);
  EXPECT_GT(last.right, 260);
  EXPECT_LE(last.right, client.right);

  // Fewer parts keep the texts of those that remain.
  ASSERT_TRUE(SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges)));
  EXPECT_EQ(win32_test::status_bar_text(bar, 1), L"0:01 / 3:20");
  EXPECT_EQ(SendMessageW(bar, SB_GETTEXTLENGTHW, 2, 0), 0);

  // Simple mode shows its own text and gives the parts back afterwards.
  SendMessageW(bar, SB_SIMPLE, TRUE, 0);
  set_text(SB_SIMPLEID, L"Loading playlist...");
  EXPECT_EQ(win32_test::status_bar_text(bar, 0), L"Loading playlist...");
  SendMessageW(bar, SB_SIMPLE, FALSE, 0);
  EXPECT_EQ(win32_test::status_bar_text(bar, 0), cases[0].text);
}

TEST_F(StatusBarTest, DocksAtTheBottomOfTheParentOnWmSize) {
  for (const SIZE size : {SIZE{480, 320}, SIZE{640, 400}}) {
    SCOPED_TRACE(size.cx);
    MoveWindow(parent, 0, 0, size.cx, size.cy, TRUE);
    win32_test::pump();
    SendMessageW(bar, WM_SIZE, 0, 0);
    win32_test::pump();

    RECT client{}, rect{};
    GetClientRect(parent, &client);
    POINT bottom_right{client.right, client.bottom};
    POINT top_left{0, 0};
    ClientToScreen(parent, &bottom_right);
    ClientToScreen(parent, &top_left);
    ASSERT_TRUE(GetWindowRect(bar, &rect));
    EXPECT_EQ(rect.left, top_left.x);
    EXPECT_EQ(rect.right, bottom_right.x);
    EXPECT_EQ(rect.bottom, bottom_right.y);
    EXPECT_GE(rect.bottom - rect.top, 18);
    EXPECT_LE(rect.bottom - rect.top, 40);
  }
}

TEST_F(StatusBarTest, RepeatedTextTellsTheScreenReaderNothing) {
  win32::record_accessibility_events(true);
  set_text(0, L"Playing 0:01");
  win32_test::pump();
  const std::vector<int> first = bar_events();
  // The recorder does hear a real change, so silence below means something.
  EXPECT_NE(std::find(first.begin(), first.end(), QAccessible::NameChanged), first.end());

  for (int refresh = 0; refresh < 4; ++refresh) set_text(0, L"Playing 0:01");
  SetWindowTextW(bar, L"Playing 0:01");
  win32_test::pump();
  EXPECT_TRUE(bar_events().empty());

  set_text(0, L"Playing 0:02");
  win32_test::pump();
  for (int type : bar_events()) {
    EXPECT_TRUE(type == QAccessible::NameChanged || type == QAccessible::TextUpdated ||
                type == QAccessible::TextInserted || type == QAccessible::TextRemoved)
        << std::hex << type;
  }
  win32::record_accessibility_events(false);

  // What a screen reader finds: a status bar it cannot land on, whose label reads the text.
  QAccessibleInterface* iface = accessible_of(bar);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::StatusBar);
  EXPECT_FALSE(iface->state().focusable);
  bool label_found = false;
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    if (child && child->text(QAccessible::Name) == QStringLiteral("Playing 0:02")) label_found = true;
  }
  EXPECT_TRUE(label_found);
}

}  // namespace
