// The Internet Radio dialog opened from the real main window (Ctrl+R) over the real
// database, with the three directories answering from 127.0.0.1, and what it says read
// back from the speech kit's log.
#pragma once

#include "main_window_fixture.h"

#include "core/player_state.h"
#include "core/settings_services.h"
#include "data/database.h"
#include "platform/win32/win32_test.h"
#include "resources/dialog_radio.h"

#include "radio/directory_answers.h"
#include "radio/radio_test_support.h"
#include "support/saved_environment.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace radio_dialog_test {

using radio_test::AnswerServer;
using Lines = std::vector<std::wstring>;
using Said = std::vector<std::string>;

class RadioDialogTest : public main_window_test::MainWindowTest {
 protected:
  void before_window() override {
    offline.emplace();
    radio_browser.answer("/json/countries", radio_test::browser_countries({"Germany", "France"}));
    std::ofstream(std::filesystem::path(g_ini_path)) << "[Services]\nRadioBrowser=" << radio_browser.base()
                                      << "\nTuneIn=" << tunein.base() << "\niHeart=" << iheart.base() << "\n";
    load_service_settings();
  }
  void SetUp() override {
    MainWindowTest::SetUp();
    said();
  }
  void TearDown() override {
    set_language("en");
    MainWindowTest::TearDown();
    offline.reset();
  }

  // Opens the dialog with Ctrl+R and runs `steps` inside it; closes it after them when
  // they left it open. Returns once the dialog is gone.
  void in_radio_dialog(const std::function<void(HWND)>& steps) {
    bool ran = false;
    win32_test::on_next_dialog([&](HWND dialog) {
      ran = true;
      steps(dialog);
      if (IsWindow(dialog) && IsWindowVisible(dialog)) SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    win32_test::press_key('R', win32_test::CTRL, main);
    win32_test::pump(0, main, accelerators);
    EXPECT_TRUE(ran) << "the dialog did not open";
  }

  // A key on the control that has the focus, and what it set going.
  static void press(int key, int modifiers = win32_test::NONE) {
    win32_test::press_key(key, modifiers);
    win32_test::pump();
  }
  static void click(HWND dialog, int id) {
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    win32_test::pump();
  }


  static HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
  static Lines lines(HWND dialog, int id) { return win32_test::list_items(GetDlgItem(dialog, id)); }
  static int selected(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessageW(dialog, id, LB_GETCURSEL, 0, 0));
  }
  static void select(HWND dialog, int id, int line) {
    SetFocus(GetDlgItem(dialog, id));
    SendDlgItemMessageW(dialog, id, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  }

  // "name = url" of every stored station, in the database's order.
  static std::vector<std::string> stored() {
    std::vector<std::string> out;
    for (const RadioFavorite& f : db_radio_favorites_load())
      out.push_back(radio_test::narrow(f.name) + " = " + radio_test::narrow(f.url));
    return out;
  }
  static void forget_favorites() {
    for (const RadioFavorite& f : db_radio_favorites_load()) db_radio_favorite_delete(f.id);
  }

  static std::wstring clipboard_text() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(block))) text = chars;
      GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
  }

  AnswerServer radio_browser;
  AnswerServer tunein;
  AnswerServer iheart;
  std::optional<test_env::ProxyToNowhere> offline;
};

}  // namespace radio_dialog_test
