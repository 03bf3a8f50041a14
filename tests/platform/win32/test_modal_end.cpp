// Every modal loop of the layer ends when WM_QUIT arrives (and passes it on to the outer
// loop), and the dialogs and boxes that have an owner end when the owner is destroyed,
// so a program closed from outside while one is open gets to its end.
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

const DialogTemplate kModalTemplate{9101, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 160, 60,
                                    L"Modal", L"MS Shell Dlg", 8,
                                    {{L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 40, 50, 14},
                                     {L"BUTTON", L"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 60, 40, 50, 14}}};

INT_PTR CALLBACK dialog_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) EndDialog(dialog, LOWORD(wp));
  return FALSE;
}

LRESULT CALLBACK modal_owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

struct Modal {
  const char* name;
  // Opens the modal owned by `owner` and returns what it gave back, as a number.
  std::function<long long(HWND owner)> run;
  long long cancelled;  // what it gives back when ended from outside
};

const Modal kModals[] = {
    {"DialogBox",
     [](HWND owner) { return static_cast<long long>(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(9101), owner, dialog_proc, 0)); },
     0},
    {"MessageBox", [](HWND owner) { return static_cast<long long>(MessageBoxW(owner, L"Go on?", L"Test", MB_YESNO)); },
     IDYES},
    {"OpenFileDialog",
     [](HWND owner) {
       wchar_t file[1024] = L"";
       OPENFILENAMEW ofn{};
       ofn.lStructSize = sizeof(ofn);
       ofn.hwndOwner = owner;
       ofn.lpstrFilter = L"All files\0*.*\0\0";
       ofn.lpstrFile = file;
       ofn.nMaxFile = 1024;
       ofn.Flags = OFN_FILEMUSTEXIST | OFN_EXPLORER;
       return static_cast<long long>(GetOpenFileNameW(&ofn));
     },
     FALSE},
    {"FolderDialog",
     [](HWND owner) {
       BROWSEINFOW info{};
       info.hwndOwner = owner;
       info.lpszTitle = L"Folder";
       PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
       if (chosen) CoTaskMemFree(chosen);
       return static_cast<long long>(chosen != nullptr);
     },
     0},
    {"PopupMenu",
     [](HWND owner) {
       HMENU menu = CreatePopupMenu();
       AppendMenuW(menu, MF_STRING, 40, L"Choice");
       const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner, nullptr);
       DestroyMenu(menu);
       return static_cast<long long>(chosen);
     },
     0},
};

void PrintTo(const Modal& modal, std::ostream* out) { *out << modal.name; }

// Runs `action` once from a timer inside whatever modal loop is running then.
std::function<void()> g_action;
void CALLBACK run_action(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_action) g_action();
}

class ModalEndTest : public testing::TestWithParam<Modal> {
 protected:
  static void SetUpTestSuite() {
    register_dialog_template(&kModalTemplate);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = modal_owner_proc;
    wc.lpszClassName = L"ModalEndOwner";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    win32_test::show_dialogs_offscreen(true);
    owner = CreateWindowExW(0, L"ModalEndOwner", L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ShowWindow(owner, SW_SHOW);
    win32_test::pump();
  }
  void TearDown() override {
    g_action = nullptr;
    win32_test::show_dialogs_offscreen(false);
    if (IsWindow(owner)) DestroyWindow(owner);
    win32_test::pump();
  }
  HWND owner = nullptr;
};

TEST_P(ModalEndTest, EndsOnQuitAndPassesTheQuitOn) {
  g_action = [] { PostQuitMessage(7); };
  SetTimer(nullptr, 0, 50, run_action);
  EXPECT_EQ(GetParam().run(owner), GetParam().cancelled);
  MSG msg;
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
}

using OwnedModalEndTest = ModalEndTest;

TEST_P(OwnedModalEndTest, EndsWithItsOwner) {
  HWND destroyed = owner;
  g_action = [destroyed] { DestroyWindow(destroyed); };
  SetTimer(nullptr, 0, 50, run_action);
  // A loop that outlives its owner is ended this way, and the test fails rather than hangs.
  const UINT_PTR rescue = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(99);
  });
  EXPECT_EQ(GetParam().run(owner), GetParam().cancelled);
  KillTimer(nullptr, rescue);
  EXPECT_FALSE(IsWindow(owner));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop did not end with its owner";
}

std::string name_of(const testing::TestParamInfo<Modal>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Modals, ModalEndTest, testing::ValuesIn(kModals), name_of);
// A popup menu ends on WM_QUIT only.
INSTANTIATE_TEST_SUITE_P(Modals, OwnedModalEndTest, testing::ValuesIn(kModals, kModals + 4), name_of);

}  // namespace
