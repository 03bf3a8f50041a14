// A window destroyed just before the process ends, with no message loop turning after
// it: its widget is deleted while the application and the layer still stand, before the
// exit handlers run, and not later by Qt's own teardown of the UI thread (which on Qt 6.8
// frees it among half-destroyed state and crashes every exit).
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <set>
#include <unistd.h>

namespace {

bool g_deleted = false;
bool g_deleted_with_application = false;

LRESULT CALLBACK deletion_plain_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void judge_at_exit() {
  if (!g_deleted) _exit(3);
  _exit(g_deleted_with_application ? 0 : 4);
}

TEST(ExitDeletionDeathTest, AWindowDestroyedLastIsDeletedBeforeTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = deletion_plain_proc;
        wc.lpszClassName = L"ExitDeletionWindow";
        RegisterClassExW(&wc);
        const QWidgetList before = QApplication::topLevelWidgets();
        const std::set<QWidget*> old(before.begin(), before.end());
        HWND hwnd = CreateWindowExW(0, L"ExitDeletionWindow", L"last", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                    100, nullptr, nullptr, nullptr, nullptr);
        win32_test::pump(50);
        QWidget* widget = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (!old.count(w)) widget = w;
        if (!hwnd || !widget) _exit(2);
        QObject::connect(widget, &QObject::destroyed, [] {
          g_deleted = true;
          g_deleted_with_application = QCoreApplication::instance() != nullptr;
        });
        // As the program's main window goes: destroyed, then the loop ends at WM_QUIT.
        DestroyWindow(hwnd);
        std::atexit(judge_at_exit);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
