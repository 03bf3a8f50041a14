// Message boxes: queued answers and records, the offscreen default, a real box driven
// with keys from inside its own modal loop, and where the focus goes when it closes.
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_dialog.h"
#include "platform/win32/win32_msgbox.h"
#include "platform/win32/win32_test.h"
#include "platform/win32/win32_test_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<UINT> g_messages;

LRESULT CALLBACK msgbox_owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) g_messages.push_back(msg);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A modeless dialog a program opens right after a box, its Cancel button first.
const DialogTemplate kProgressBox{9201, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 160, 50, L"Downloading",
                                  L"MS Shell Dlg", 8,
                                  {{L"BUTTON", L"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 55, 30, 50, 14}}};

INT_PTR CALLBACK progress_proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

QMessageBox* open_box() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

// A box the keys left open is hidden a little later, so that the case fails instead of
// waiting for ever (closed so, the box returns its default).
void close_if_still_open(QMessageBox* box) {
  QTimer::singleShot(1500, box, [box] {
    if (box->isVisible()) box->hide();
  });
}

class MessageBoxTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = msgbox_owner_proc;
    wc.lpszClassName = L"MessageBoxOwner";
    RegisterClassExW(&wc);
    register_dialog_template(&kProgressBox);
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
      // A question without Cancel: Escape answers No whichever button is the default,
      // Enter still takes the default.
      {MB_YESNO, {Qt::Key_Escape}, IDNO},
      {MB_YESNO | MB_ICONQUESTION, {Qt::Key_Escape}, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, {Qt::Key_Escape}, IDNO},
      {MB_YESNO, {Qt::Key_Return}, IDYES},
      // Abort/Retry/Ignore has no answer that leaves: Escape does nothing there.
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
      // Answered, the box stays shown a moment: a button pressed is the answer.
      bool pressed = false;
      if (auto* row = box->findChild<QDialogButtonBox*>())
        QObject::connect(row, &QDialogButtonBox::clicked, box, [&pressed] { pressed = true; });
      for (size_t i = 0; i < c.keys.size(); ++i) {
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, c.keys[i]);
        if (i == 0) open_after_first_key = box->isVisible() && !pressed;
      }
      close_if_still_open(box);
    });
    EXPECT_EQ(MessageBoxW(owner, L"Stop the recording?", L"Player", c.type), c.expected);
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(read);
    EXPECT_EQ(messages_while_open, 1u) << "posted messages keep flowing while the box is open";
    EXPECT_EQ(open_after_first_key, c.keys.size() > 1);
    win32_test::pump();
    EXPECT_EQ(open_box(), nullptr);
  }
  ASSERT_FALSE(win32_test::message_boxes().empty());
  EXPECT_EQ(win32_test::message_boxes().back().result, IDIGNORE);
}

// Answered Yes with Enter or No with Escape, the box gives the keyboard back to where it
// was in its owner, once the program looks at its messages again; a window the program
// opens right after the box (the box still shown) keeps it, with the owner never told of
// in between (on the desktop the owner's late activation would read it before the dialog).
TEST_F(MessageBoxTest, AfterTheBoxTheFocusIsBackUnlessAWindowOpenedRightAfterTakesIt) {
  win32_test::show_dialogs_offscreen(true);
  HWND play = CreateWindowExW(0, L"BUTTON", L"Play", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 80, 24, owner,
                              reinterpret_cast<HMENU>(1), nullptr, nullptr);
  const struct {
    bool dialog_after;
    Qt::Key key;
    int answer;
  } cases[] = {{false, Qt::Key_Return, IDYES}, {true, Qt::Key_Return, IDYES}, {false, Qt::Key_Escape, IDNO}};
  for (const auto& c : cases) {
    const bool dialog_after = c.dialog_after;
    SCOPED_TRACE(dialog_after ? "a dialog opened after the box" : "nothing opened after the box");
    SCOPED_TRACE(c.key == Qt::Key_Escape ? "Escape" : "Enter");
    SetFocus(play);
    ASSERT_TRUE(win32_test::pump_until([&] { return GetFocus() == play; }, 5000));
    win32_test::record_accessibility_events(true);
    QTimer::singleShot(0, [&] {
      QMessageBox* box = open_box();
      ASSERT_NE(box, nullptr);
      win32_test::take_accessible_events();  // from the close on
      QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.key);
      close_if_still_open(box);
    });
    ASSERT_EQ(MessageBoxW(owner, L"Download the update?", L"Update", MB_YESNO), c.answer);
    // Answered, the box is still on screen for what the program does next: a window
    // opened then takes the keyboard from it, not from the owner.
    EXPECT_NE(open_box(), nullptr) << "the box went before what follows its answer";
    HWND dialog = nullptr;
    if (dialog_after) {
      dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(9201), owner, progress_proc, 0);
      ShowWindow(dialog, SW_SHOW);
    }
    const HWND expected = dialog ? GetDlgItem(dialog, IDCANCEL) : play;
    EXPECT_TRUE(win32_test::pump_until([&] { return GetFocus() == expected; }, 5000));
    win32_test::pump();
    EXPECT_EQ(open_box(), nullptr) << "the box outlived the next look at the messages";
    EXPECT_EQ(GetFocus(), expected);
    EXPECT_EQ(GetActiveWindow(), dialog ? dialog : owner);
    bool told = false;
    for (const auto& e : win32_test::take_accessible_events()) {
      if (e.kind != win32_test::EventKind::focus) continue;
      if (dialog) EXPECT_NE(GetAncestor(e.window, GA_ROOT), owner) << "the owner was told of: " << e.name;
      told = told || e.window == expected;
    }
    EXPECT_TRUE(told) << "the reader was not told where the keyboard is";
    win32_test::record_accessibility_events(false);
    if (dialog) DestroyWindow(dialog);
    win32_test::pump();
  }
  DestroyWindow(play);
}

}  // namespace
