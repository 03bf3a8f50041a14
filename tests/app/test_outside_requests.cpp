// With [Services] at their defaults (the real code host), what the main window asks of
// the internet by itself or on a command goes to the test program's proxy on 127.0.0.1
// and fails there: the yt-dlp updater and the release check.
#include "main_window_fixture.h"

#include "ids/command_ids.h"
#include "support/outside_requests.h"
#include "youtube/ytdlp_update.h"

namespace {

class OutsideRequests : public main_window_test::MainWindowTest {
 protected:
  void before_window() override {
    // Only the updater asks at start, at once.
    g_ytdlp_update_delay_ms = 0;
    saved_check = g_check_for_updates;
    g_check_for_updates = false;
    tries_at_start = test_offline::outside_tries();
    win32_test::clear_message_boxes();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    g_ytdlp_update_delay_ms = 5000;
    g_check_for_updates = saved_check;
  }
  bool saved_check = true;
  int tries_at_start = 0;
};

TEST_F(OutsideRequests, TheUpdaterAndTheReleaseCheckReachOnlyTheTestsProxy) {
  ASSERT_TRUE(win32_test::pump_until([&] { return test_offline::outside_tries() > tries_at_start; }, 30000))
      << "the yt-dlp updater's request did not come to the proxy";
  const int after_updater = test_offline::outside_tries();

  win32_test::answer_next_message_box(IDOK);
  ASSERT_TRUE(win32_test::choose_menu_command(main, IDM_CHECK_FOR_UPDATES));
  ASSERT_TRUE(win32_test::pump_until([] { return !win32_test::message_boxes().empty(); }, 30000));
  EXPECT_EQ(win32_test::message_boxes()[0].text, L"Failed to connect to GitHub. Please check your internet connection.");
  EXPECT_GT(test_offline::outside_tries(), after_updater) << "the release check's request did not come to the proxy";
}

}  // namespace
