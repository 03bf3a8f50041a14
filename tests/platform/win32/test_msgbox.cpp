// Message boxes: queued answers and records, the offscreen default, and a real box driven
// with keys from inside its own modal loop.
#include "platform/win32/win32_msgbox.h"
#include "platform/win32/win32_test.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<UINT> g_messages;

LRESULT CALLBACK owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) g_messages.push_back(msg);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

QMessageBox* open_box() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

class MessageBoxTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = L"MessageBoxOwner";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    g_messages.clear();
    win32_test::clear_message_boxes();
    owner = CreateWindowExW(0, L"MessageBoxOwner", L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
    ShowWindow(owner, SW_SHOW);
    win32_test::pump();
  }
  void TearDown() override {
    win32_test::show_dialogs_offscreen(false);
    DestroyWindow(owner);
    win32_test::pump();
  }
  HWND owner = nullptr;
};

TEST_F(MessageBoxTest, QueuedAnswersAreReturnedAndEveryBoxIsRecorded) {
  win32_test::answer_next_message_box(IDNO);
  win32_test::answer_next_message_box(IDRETRY);
  EXPECT_EQ(MessageBoxW(owner, L"Delete the playlist?", L"Sorvelin", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, L"The device is busy.", nullptr, MB_RETRYCANCEL), IDRETRY);
  // Nothing queued any more: offscreen, the default button.
  EXPECT_EQ(MessageBoxW(owner, L"Done.", L"Sorvelin", MB_OK), IDOK);

  const auto& boxes = win32_test::message_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, L"Delete the playlist?");
  EXPECT_EQ(boxes[0].caption, L"Sorvelin");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(boxes[0].result, IDNO);
  EXPECT_EQ(boxes[1].owner, nullptr);
  EXPECT_EQ(boxes[1].caption, L"Error") << "Windows' caption when none is given";
  EXPECT_EQ(boxes[2].result, IDOK);
  win32_test::clear_message_boxes();
  EXPECT_TRUE(win32_test::message_boxes().empty());
}

TEST_F(MessageBoxTest, OffscreenWithoutAnAnswerTheDefaultButtonComesBackAtOnce) {
  struct Case {
    UINT type;
    int expected;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(MessageBoxW(owner, L"Question", L"Title", c.type), c.expected);
    EXPECT_EQ(open_box(), nullptr);
  }
}

TEST_F(MessageBoxTest, AShownBoxIsModalToItsOwnerReadableAndAnsweredByKeys) {
  win32_test::show_dialogs_offscreen(true);
  struct Case {
    UINT type;
    std::vector<Qt::Key> keys;
    int expected;
  } cases[] = {
      {MB_OKCANCEL, {Qt::Key_Escape}, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON2, {Qt::Key_Return}, IDCANCEL},
      {MB_OK, {Qt::Key_Escape}, IDOK},
      {MB_YESNOCANCEL, {Qt::Key_Escape}, IDCANCEL},
      // No Cancel button: Escape does nothing, Enter takes the default.
      {MB_YESNO | MB_DEFBUTTON2, {Qt::Key_Escape, Qt::Key_Return}, IDNO},
      {MB_YESNO, {Qt::Key_Escape, Qt::Key_Return}, IDYES},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {Qt::Key_Escape, Qt::Key_Return}, IDIGNORE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    g_messages.clear();
    PostMessageW(owner, WM_APP, 0, 0);
    bool owner_disabled = false, read = false, open_after_first_key = false;
    size_t messages_while_open = 0;
    QTimer::singleShot(50, [&] {
      QMessageBox* box = open_box();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Player"));
      owner_disabled = !IsWindowEnabled(owner);
      messages_while_open = g_messages.size();
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
      for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        read = read || iface->text(t).contains(QStringLiteral("Stop the recording?"));
      for (size_t i = 0; i < c.keys.size(); ++i) {
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, c.keys[i]);
        if (i == 0) open_after_first_key = box->isVisible();
      }
    });
    EXPECT_EQ(MessageBoxW(owner, L"Stop the recording?", L"Player", c.type), c.expected);
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(read);
    EXPECT_EQ(messages_while_open, 1u) << "posted messages keep flowing while the box is open";
    EXPECT_EQ(open_after_first_key, c.keys.size() > 1);
    EXPECT_EQ(open_box(), nullptr);
  }
  ASSERT_FALSE(win32_test::message_boxes().empty());
  EXPECT_EQ(win32_test::message_boxes().back().result, IDIGNORE);
}

}  // namespace
