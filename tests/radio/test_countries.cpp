// The country list: fetched once on its own thread, announced to the dialog that asked
// for it, and shown in the country combo box.
#include "directory_answers.h"
#include "radio/radio_countries.h"
#include "radio_test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace {

using namespace radio_test;

int g_ready_messages = 0;

// Stands in for the Internet Radio dialog: refills its combo when the list is ready.
LRESULT CALLBACK dialog_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_RADIO_COUNTRIES_READY) {
    ++g_ready_messages;
    refill_country_combo(hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class Countries : public RadioTest {
 protected:
  void SetUp() override {
    RadioTest::SetUp();
    // Each test starts a run of its own: nothing fetched yet.
    g_radio_countries.clear();
    g_radio_countries_loaded = false;
    g_radio_countries_loading = false;
    g_ready_messages = 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = dialog_proc;
    wc.lpszClassName = L"RadioCountriesTestDialog";
    RegisterClassExW(&wc);
    dialog_ = make_dialog();
  }
  void TearDown() override {
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    // The thread is never joined: let any one still running end before the next test.
    win32_test::pump_until([] { return !g_radio_countries_loading.load(); }, 30000);
    RadioTest::TearDown();
  }

  HWND make_dialog() {
    HWND dialog = CreateWindowExW(0, L"RadioCountriesTestDialog", L"Internet Radio", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                  300, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 5, 5, 200, 120, dialog,
                    reinterpret_cast<HMENU>(IDC_RADIO_COUNTRY), nullptr, nullptr);
    ShowWindow(dialog, SW_SHOW);
    return dialog;
  }
  HWND combo() const { return GetDlgItem(dialog_, IDC_RADIO_COUNTRY); }

  HWND dialog_ = nullptr;
};

TEST_F(Countries, AreFetchedOnceInTheDirectorysOrder) {
  radio_browser_.answer("/json/countries",
                        browser_countries({"The United States Of America", "Germany", "", "C\\u00f4te d'Ivoire"}));
  start_country_list(dialog_);
  ASSERT_TRUE(win32_test::pump_until([] { return g_ready_messages == 1; }, 30000));
  EXPECT_TRUE(g_radio_countries_loaded);
  EXPECT_FALSE(g_radio_countries_loading);
  EXPECT_EQ(radio_browser_.targets(),
            std::vector<std::string>{"/json/countries?hidebroken=true&order=stationcount&reverse=true"});
  EXPECT_EQ(win32_test::list_items(combo()),
            (std::vector<std::wstring>{L"(Any)", L"The United States Of America", L"Germany", L"C\\u00f4te d'Ivoire"}));
  EXPECT_EQ(win32_test::control_text(combo()), L"(Any)");

  // A later dialog fills its combo at once; nothing is fetched again.
  start_country_list(dialog_);
  win32_test::pump(100);
  EXPECT_EQ(radio_browser_.seen().size(), 1u);
  EXPECT_EQ(g_ready_messages, 1);
}

TEST_F(Countries, AFailedFetchStillCountsAsLoaded) {
  struct Case {
    const char* name;
    std::wstring base;
  };
  AnswerServer missing;
  const Case cases[] = {
      {"404 page", missing.wbase()},
      {"refused", wide("http://127.0.0.1:" + std::to_string(test_http::closed_port()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_radio_countries_loaded = false;
    g_ready_messages = 0;
    use_services(c.base, c.base, c.base);
    start_country_list(dialog_);
    ASSERT_TRUE(win32_test::pump_until([] { return g_ready_messages == 1; }, 30000));
    EXPECT_TRUE(g_radio_countries.empty());
    EXPECT_EQ(win32_test::list_items(combo()), std::vector<std::wstring>{L"(Any)"});
  }
}

TEST_F(Countries, TheComboKeepsWhatWasTyped) {
  radio_browser_.answer("/json/countries", browser_countries({"France", "Belgium"}));
  SetWindowTextW(combo(), L"Fra");
  start_country_list(dialog_);
  ASSERT_TRUE(win32_test::pump_until([] { return g_ready_messages == 1; }, 30000));
  EXPECT_EQ(win32_test::list_items(combo()), (std::vector<std::wstring>{L"(Any)", L"France", L"Belgium"}));
  EXPECT_EQ(win32_test::control_text(combo()), L"Fra");
  EXPECT_EQ(SendMessageW(combo(), CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(Countries, ADialogOpenedWhileTheListLoadsShowsOnlyAny) {
  test_http::Server slow;
  std::mutex lock;
  std::condition_variable go_on;
  bool released = false;
  slow.http().Get("/json/countries", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> g(lock);
    go_on.wait_for(g, std::chrono::seconds(30), [&] { return released; });
    res.set_content(browser_countries({"Norway"}), "application/json");
  });
  slow.start();
  use_services(slow.wbase(), slow.wbase(), slow.wbase());
  start_country_list(dialog_);
  // The first dialog is closed and another opened while the fetch runs.
  DestroyWindow(dialog_);
  dialog_ = make_dialog();
  start_country_list(dialog_);  // already loading: no second thread
  refill_country_combo(dialog_);
  EXPECT_EQ(win32_test::list_items(combo()), std::vector<std::wstring>{L"(Any)"});
  {
    std::lock_guard<std::mutex> g(lock);
    released = true;
  }
  go_on.notify_all();
  ASSERT_TRUE(win32_test::pump_until([] { return g_radio_countries_loaded.load(); }, 30000));
  win32_test::pump(100);
  // The message went to no one: the dialog that asked is gone.
  EXPECT_EQ(g_ready_messages, 0);
  EXPECT_EQ(win32_test::list_items(combo()), std::vector<std::wstring>{L"(Any)"});
  EXPECT_EQ(slow.seen().size(), 1u);
  // The next dialog made after the fetch ended fills its combo at its creation.
  refill_country_combo(dialog_);
  EXPECT_EQ(win32_test::list_items(combo()), (std::vector<std::wstring>{L"(Any)", L"Norway"}));
}

// A window without the country combo, with a combo box of another id, is left as it
// was, while the loaded list still fills the dialog that has the combo.
TEST_F(Countries, ADialogWithoutTheComboIsLeftAlone) {
  g_radio_countries = {L"Norway", L"Chile"};
  g_radio_countries_loaded = true;
  HWND bare = CreateWindowExW(0, L"RadioCountriesTestDialog", L"Bare", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 5, 5, 80, 60, bare,
                               reinterpret_cast<HMENU>(IDC_RADIO_COUNTRY + 1), nullptr, nullptr);
  SendMessageW(other, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Mine"));
  SetWindowTextW(other, L"Typed");
  refill_country_combo(bare);
  refill_country_combo(nullptr);
  EXPECT_EQ(win32_test::list_items(other), std::vector<std::wstring>{L"Mine"});
  wchar_t typed[64] = {};
  GetWindowTextW(other, typed, 64);
  EXPECT_EQ(std::wstring(typed), L"Typed");
  EXPECT_EQ(win32_test::window_title(bare), L"Bare");
  DestroyWindow(bare);
  refill_country_combo(dialog_);
  EXPECT_EQ(win32_test::list_items(combo()), (std::vector<std::wstring>{L"(Any)", L"Norway", L"Chile"}));
}

}  // namespace
