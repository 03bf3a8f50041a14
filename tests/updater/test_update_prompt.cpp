// The result of a check as the user meets it in the real main window: the boxes, what
// is said, the question, and the download with its progress dialog.
#include "archive_fixture.h"
#include "resources/dialog_update_progress.h"
#include "update_window_fixture.h"
#include "core/log.h"
#include "core/text_utils.h"
#include "updater/update_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using namespace update_test;
using test_tls::Answer;

// The exact Yes/No question for an update. The latest line matches what serve_update offers by
// default: tag v2.0.0 and commit 7777777. The current line must match the build under test.
const std::wstring kQuestion =
    L"A new version of Sorvelin is available!\n\nCurrent version: 1.0.7 (0123abc)\nLatest version: 2.0.0 (7777777)"
    L"\n\nDo you want to download and install the update?";

// A test thread that waits for `ready` and then has the main window run `action`.
std::thread act_when(std::function<bool()> ready, HWND main, std::function<void()> action) {
  // g_inside is a single slot, and test_proc moves the action out of it when WM_TEST_INSIDE
  // arrives. It is filled before the thread starts, so the action is in place before the message
  // can be posted. Only one action can be pending at a time.
  g_inside = std::move(action);
  // The thread only waits and posts. If ready() returns false, nothing is posted and the action
  // never runs, so the test then sees the values it captured still at their initial state.
  return std::thread([ready = std::move(ready), main] {
    // A posted message is dispatched by whichever loop the UI thread is pumping, including the
    // download dialog's own modal loop. That is why the action can run inside the download.
    if (ready()) PostMessageW(main, WM_TEST_INSIDE, 0, 0);
  });
}

// Each case sets the feed's answer, makes a requested check through the menu and expects exactly
// one box, owned by the main window.
TEST_F(UpdateWindowTest, ARequestedCheckTellsItsResult) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::wstring text;
    UINT icon;
    // Whether "No updates available" reaches the speech log; error results are shown but not said.
    bool said;
  };
  // In the first case the tag v1.0.9 differs from the running 1.0.7, but the description names the
  // running commit 0123abc, and the result is still "no update". A 404 answer and a release with
  // no Linux asset are both errors.
  const Case cases[] = {
      {"the same build", 200, release("commit 0123abc", "v1.0.9", {{"a-linux-x86_64.tar.gz", "https://x/a.tar.gz"}}),
       L"No updates available. You are running the latest version.", MB_ICONINFORMATION, true},
      {"an answer that is no release list", 404, "{\"message\": \"Not Found\"}", L"No releases found.", MB_ICONERROR,
       false},
      {"a Windows-only release", 200, release("commit 7777777", "v2", {{"Tool-Setup.exe", "https://x/s.exe"}}),
       L"No Linux download available for this release.", MB_ICONERROR, false},
  };
  // Boxes and the speech log are cleared in each pass, so each case counts only what its own check
  // produced.
  for (const Case& c : cases) {
    Answer feed;
    feed.status = c.status;
    feed.body = c.body;
    server.answer(kReleaseFeedPath, feed);
    win32_test::clear_message_boxes();
    std::filesystem::remove(speech_log);
    // check waits until WM_UPDATE_CHECK_RESULT has been handled, so any box for the result has
    // already been recorded when it returns.
    check(false);
    ASSERT_EQ(win32_test::message_boxes().size(), 1u) << c.what;
    const auto& box = win32_test::message_boxes()[0];
    EXPECT_EQ(box.text, c.text) << c.what;
    EXPECT_EQ(box.caption, L"Check for Updates") << c.what;
    // MB_ICONMASK keeps only the icon bits, so the buttons in the box type do not affect the
    // comparison.
    EXPECT_EQ(box.type & MB_ICONMASK, c.icon) << c.what;
    EXPECT_EQ(box.owner, main) << c.what;
    EXPECT_EQ(spoken().find("No updates available") != std::string::npos, c.said) << c.what;
  }
}

class UnreachableFeed : public UpdateWindowTest {
  // before_settings runs in SetUp before the ini is written, so this address becomes the GitHubApi
  // setting. The test expects a connection failure there.
  void before_settings() override { api_base = "https://127.0.0.1:1"; }
};

// A silent check that cannot connect shows nothing. Only a requested one reports the failure.
TEST_F(UnreachableFeed, IsToldOnlyWhenAskedFor) {
  check(true);
  EXPECT_TRUE(win32_test::message_boxes().empty());
  check(false);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].text,
            L"Failed to connect to GitHub. Please check your internet connection.");
}

// With the running commit in the feed, a silent check neither shows nor says anything. A newer
// release is spoken first and then asked about.
TEST_F(UpdateWindowTest, ASilentCheckShowsOnlyAnUpdateAndThenSpeaksAndAsks) {
  Answer same;
  same.body = release("commit 0123abc", "v1.0.7", {{"a-linux-x86_64.tar.gz", "https://x/a.tar.gz"}});
  server.answer(kReleaseFeedPath, same);
  check(true);
  EXPECT_TRUE(win32_test::message_boxes().empty());
  EXPECT_EQ(spoken(), "");

  serve_update();
  // The queued answer closes the modal question at once. Without it, check would block.
  win32_test::answer_next_message_box(IDNO);
  check(true);
  EXPECT_NE(spoken().find("say!\tUpdate available. 2.0.0"), std::string::npos) << spoken();
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const auto& box = win32_test::message_boxes()[0];
  EXPECT_EQ(box.text, kQuestion);
  EXPECT_EQ(box.caption, L"Update Available");
  // The whole type is compared, not just the icon bits, so the box must have Yes/No buttons and
  // the question icon and no other flags.
  EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  // No: nothing is downloaded.
  EXPECT_EQ(server.count("/download/sorvelin-2.0.0-linux-x86_64.tar.gz"), 0);
}

class InstalledCopy : public UpdateWindowTest {
  void before_settings() override {
    // An empty installed.txt in the program's folder is enough to make this copy count as
    // installed.
    std::ofstream(copy / "installed.txt") << "";
    // XDG_CONFIG_HOME is root, so the settings go where an installed copy reads them instead of
    // beside the program.
    ini_folder = root / "Sorvelin";  // an installed copy's settings are the user's
  }
};

// No box answer is queued because the box is informational. The archive path must never be
// requested.
TEST_F(InstalledCopy, IsToldOfTheNewVersionAndDownloadsNothing) {
  serve_update();
  check(false);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const auto& box = win32_test::message_boxes()[0];
  EXPECT_NE(box.text.find(L"Latest version: 2.0.0 (7777777)"), std::wstring::npos);
  EXPECT_NE(box.text.find(L"update it the way you installed it"), std::wstring::npos);
  EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(server.count("/download/sorvelin-2.0.0-linux-x86_64.tar.gz"), 0);
}

// Yes starts the download, which fails because the archive path answers 404. The failure box must
// still be owned by the main window, no temporary archive may remain, and the progress record must
// be cleared.
TEST_F(UpdateWindowTest, AFailedDownloadIsToldByTheUiThreadAndLeavesNoFile) {
  serve_update();  // the archive's path answers 404
  win32_test::answer_next_message_box(IDYES);
  check(false);
  // The download runs while the UI pumps, so the test polls for the second box instead of
  // expecting it when check returns.
  ASSERT_TRUE(win32_test::pump_until([] { return win32_test::message_boxes().size() == 2; }, 20000));
  const auto& box = win32_test::message_boxes()[1];
  EXPECT_EQ(box.text, L"Failed to download update.");
  EXPECT_EQ(box.caption, L"Error");
  EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(box.owner, main);
  EXPECT_TRUE(temp_archives().empty());
  EXPECT_EQ(g_update_progress, nullptr);
}

// The dialog during a download that stalls after part of its body: its status line and
// bar, then Cancel, which ends it with no file and nothing said or shown.
TEST_F(UpdateWindowTest, TheProgressDialogShowsTheDownloadAndCancelEndsIt) {
  // send_length says whether a Content-Length header is sent, and declared is its value. sent is
  // the number of body bytes before the server holds the connection open.
  struct Case {
    const char* what;
    bool send_length;
    long long declared;
    size_t sent;
    std::wstring status;
    int percent;
  };
  // For the first case, 1048574 bytes is 0.999998 MiB, shown as 1.0. Its percentage of 10485760 is
  // 9.99998, which the bar shows as 9, so the percentage is truncated. For the second, 300000
  // bytes is 0.286 MiB, shown as 0.3; with no length the total shows as 0.0 and 0%.
  const Case cases[] = {
      {"two bytes short of 1 MiB of 10 MiB", true, 10 << 20, (1 << 20) - 2, L"Downloading: 1.0 MB / 10.0 MB (9%)", 9},
      {"no Content-Length", false, -1, 300000, L"Downloading: 0.3 MB / 0.0 MB (0%)", 0},
  };
  for (const Case& c : cases) {
    serve_update();
    Answer archive;
    // The body is 10 bytes longer than what is sent, so the response can never complete on its
    // own.
    archive.body = std::string(c.sent + 10, 'a');
    archive.send_length = c.send_length;
    archive.declared_length = c.declared;
    archive.body_bytes_sent = c.sent;
    archive.end = Answer::End::hold;
    server.answer("/download/sorvelin-2.0.0-linux-x86_64.tar.gz", archive);
    win32_test::clear_message_boxes();
    std::filesystem::remove(speech_log);
    win32_test::answer_next_message_box(IDYES);

    std::wstring caption, status, bar_name;
    int position = -1;
    bool focused_cancel = false;
    HWND dialog = nullptr;
    // The action runs on the UI thread inside the download dialog's loop, once the server holds.
    // It captures the case and the locals by reference; the helper is joined before they go out of
    // scope.
    std::thread helper = act_when([this] { return server.wait_for_hold(std::chrono::seconds(20)); }, main, [&] {
      ASSERT_NE(g_update_progress, nullptr);
      dialog = g_update_progress->dialog;
      const HWND status_text = GetDlgItem(dialog, IDC_UPDATE_STATUS);
      // This nested pump lets progress messages update the status line until it reads as expected.
      // A timeout is not asserted here; the captured status is compared afterwards.
      win32_test::pump_until([&] { return win32_test::control_text(status_text) == c.status; }, 20000);
      status = win32_test::control_text(status_text);
      caption = win32_test::window_title(dialog);
      position = static_cast<int>(SendDlgItemMessageW(dialog, IDC_UPDATE_PROGRESS_BAR, PBM_GETPOS, 0, 0));
      bar_name = win32_test::accessible_name(GetDlgItem(dialog, IDC_UPDATE_PROGRESS_BAR));
      // Cancel must hold the focus when the dialog is up.
      focused_cancel = GetFocus() == GetDlgItem(dialog, IDCANCEL);
      win32_test::click(GetDlgItem(dialog, IDCANCEL));
    });
    // The action, including the Cancel click, has run by the time check returns, so the join only
    // waits for the helper thread to finish.
    check(false);  // returns once the dialog is gone
    helper.join();
    EXPECT_EQ(caption, L"Downloading Update") << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(position, c.percent) << c.what;
    EXPECT_EQ(bar_name, L"Download progress:") << c.what;
    EXPECT_TRUE(focused_cancel) << c.what;
    EXPECT_FALSE(IsWindow(dialog)) << c.what;
    // Cancelled: nothing shown but the question, nothing said but the update, no file.
    win32_test::pump();
    EXPECT_EQ(win32_test::message_boxes().size(), 1u) << c.what;
    // The speech log must hold exactly these two lines, in this order. The cancel adds nothing to
    // it.
    EXPECT_EQ(spoken(), "stop\nsay!\tUpdate available. 2.0.0\n") << c.what;
    // The partial file may be removed by the download thread after the dialog closes, so the test
    // polls for it.
    EXPECT_TRUE(win32_test::pump_until([&] { return temp_archives().empty(); }, 20000)) << c.what;
    EXPECT_EQ(g_update_progress, nullptr) << c.what;
    // The next case waits for its own held answer, not this one's.
    EXPECT_TRUE(server.wait_for_no_hold(std::chrono::seconds(20))) << c.what;
  }
}

// A quit posted inside the download's loop must end that loop and still be found in the queue
// afterwards, so the caller's loop sees it.
TEST_F(UpdateWindowTest, AQuitDuringTheDownloadEndsItsLoopAndReachesTheOuterOne) {
  serve_update();
  Answer archive;
  archive.body = std::string(200000, 'a');
  archive.body_bytes_sent = 100000;
  archive.end = Answer::End::hold;
  server.answer("/download/sorvelin-2.0.0-linux-x86_64.tar.gz", archive);
  win32_test::answer_next_message_box(IDYES);
  HWND dialog = nullptr;
  std::thread helper = act_when([this] { return server.wait_for_hold(std::chrono::seconds(20)); }, main, [&] {
    dialog = g_update_progress->dialog;
    // PostQuitMessage runs on the UI thread while the dialog's loop is pumping.
    PostQuitMessage(0);
  });
  check(false);
  helper.join();
  MSG quit;
  // PM_REMOVE takes the quit out of the queue, so the pumping below runs normally.
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // The global record is cleared even though the dialog still exists.
  EXPECT_EQ(g_update_progress, nullptr);
  // The dialog and the thread still share the record: Cancel still ends the download.
  ASSERT_TRUE(IsWindow(dialog));
  // Clicking Cancel after the loop has ended must still close the dialog and remove the partial
  // file.
  win32_test::click(GetDlgItem(dialog, IDCANCEL));
  EXPECT_TRUE(win32_test::pump_until([&] { return !IsWindow(dialog); }, 20000));
  EXPECT_TRUE(win32_test::pump_until([&] { return temp_archives().empty(); }, 20000));
}

// A second result while a download runs (a start-up check and a requested one): its
// question and its download run inside the first one's loop, each dialog on its own
// record, and both end cleanly.
TEST_F(UpdateWindowTest, TwoDownloadsOneInsideTheOtherKeepTheirOwnRecords) {
  serve_update();
  Answer archive;
  archive.body = std::string(200000, 'a');
  archive.body_bytes_sent = 100000;
  archive.end = Answer::End::hold;
  const std::string path = "/download/sorvelin-2.0.0-linux-x86_64.tar.gz";
  server.answer(path, archive);
  // One queued Yes answer for each of the two questions.
  win32_test::answer_next_message_box(IDYES);
  win32_test::answer_next_message_box(IDYES);
  HWND outer_dialog = nullptr, inner_dialog = nullptr;
  std::shared_ptr<UpdateProgress> outer_record, inner_record;
  std::thread second;
  // This action runs inside the requested download's loop. It keeps the outer record, arms the
  // second action and starts a silent check whose question and download then run nested in this
  // same loop.
  std::thread first = act_when([this] { return server.wait_for_hold(std::chrono::seconds(20)); }, main, [&] {
    outer_record = g_update_progress;
    outer_dialog = outer_record->dialog;
    // The inner download's dialog exists once its request has come.
    second = act_when([this, path] { return server.wait_for_requests(path, 2, std::chrono::seconds(20)); }, main, [&] {
      inner_record = g_update_progress;
      inner_dialog = inner_record->dialog;
      // Both downloads are cancelled from inside the inner loop, the outer one first.
      win32_test::click(GetDlgItem(outer_dialog, IDCANCEL));
      win32_test::click(GetDlgItem(inner_dialog, IDCANCEL));
    });
    // The silent check's result is handled by the nested loop, and its answer starts the second
    // download.
    start_update_check(main, true);
  });
  check(false);
  first.join();
  // The inner_dialog test keeps a second action that never ran from passing, since
  // IsWindow(nullptr) is false.
  ASSERT_TRUE(win32_test::pump_until([&] { return inner_dialog && !IsWindow(inner_dialog) && !IsWindow(outer_dialog); },
                                     20000));
  second.join();
  // Each download must have had its own record and dialog.
  EXPECT_NE(outer_record, inner_record);
  EXPECT_NE(outer_dialog, inner_dialog);
  EXPECT_EQ(g_update_progress, nullptr);
  EXPECT_EQ(win32_test::message_boxes().size(), 2u);  // the two questions, nothing more
  EXPECT_TRUE(win32_test::pump_until([&] { return temp_archives().empty(); }, 20000));
  // The records are held until the temporary files are gone and are released only at the end.
  outer_record.reset();
  inner_record.reset();
}

TEST_F(UpdateWindowTest, ADownloadedArchiveThatFailsItsCheckChangesNothing) {
  namespace ta = test_archive;
  // One 6 MiB file under 10000 more names. Counted per name, that would be 10000 × 6 MiB, about
  // 58.6 GiB, though the archive stores it once.
  std::vector<ta::Member> many_names = {ta::file("sorvelin", "new", 0755), ta::file("lib/big", std::string(6 << 20, '\0'))};
  for (int i = 0; i < 10000; ++i) many_names.push_back(ta::hard_link("lib/h" + std::to_string(i), "lib/big"));
  struct Case {
    const char* what;
    std::vector<ta::Member> members;
    // When non-empty, these bytes are the archive as it is served, and members is ignored.
    std::string raw = {};  // a tar made byte by byte, in place of the members
  };
  // Every archive here must be rejected. The cases are: a member path leaving the folder, no
  // "sorvelin" executable, a symlink chain where y points to "." so y/y/../../x climbs two levels
  // out, and 16 MiB of zeros that pack very small. Then GNU 'L' and 'K' long-name records that
  // rename the following symlink to sorvelin with a target out of the folder, and a pax linkpath
  // that overrides a symlink's target.
  const Case cases[] = {
      {"a ../x member", {ta::file("sorvelin", "new", 0755), ta::file("../x", "outside")}},
      {"no executable", {ta::file("lib/libphonon.so", "lib")}},
      {"the program again, as a link climbing out",
       {ta::file("sorvelin", "new", 0755), ta::soft_link("y", "."), ta::soft_link("sorvelin", "y/y/../../x")}},
      {"far more unpacked than packed",
       {ta::file("sorvelin", "new", 0755), ta::file("lib/zeros", std::string(16 << 20, '\0'))}},
      {"one file under ten thousand names", many_names},
      {"the program again through long names",
       {},
       ta::raw_tar({ta::raw_file("sorvelin", "new", 0755), ta::gnu_long('L', "sorvelin"),
                    ta::gnu_long('K', "../../x"), ta::raw_symlink("benign", "lib")})},
      {"a pax link target out",
       {},
       ta::raw_tar({ta::raw_file("sorvelin", "new", 0755), ta::pax('x', {{"linkpath", "../../x"}}),
                    ta::raw_symlink("l", "lib")})},
  };
  // Lists every path under root with its type and permissions. symlink_status describes links
  // themselves instead of their targets, so a new or altered link shows up.
  const auto outside = [this] {
    std::string out;
    // The speech log and the temporary folder are the program's own.
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
      // Only the top-level speech.log and tmp are skipped, since the program writes them itself.
      // disable_recursion_pending keeps the iterator from entering tmp.
      if (entry.depth() == 0 && (entry->path().filename() == "speech.log" || entry->path().filename() == "tmp")) {
        entry.disable_recursion_pending();
        continue;
      }
      const fs::file_status status = fs::symlink_status(entry->path());
      out += entry->path().string() + " " + std::to_string(static_cast<int>(status.type())) + " " +
             std::to_string(static_cast<unsigned>(status.permissions())) + "\n";
    }
    return out;
  };
  for (const Case& c : cases) {
    // Member lists are packed to a file and read back as bytes. The file is removed before the
    // listing is taken, so it cannot appear as a change.
    std::string body = c.raw;
    if (body.empty()) {
      const fs::path made = root / "made.tar.gz";
      ASSERT_TRUE(ta::write(made, c.members));
      std::ifstream in(made, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      body = bytes.str();
      fs::remove(made);
    }
    serve_update();
    Answer archive;
    archive.body = body;
    server.answer("/download/sorvelin-2.0.0-linux-x86_64.tar.gz", archive);
    win32_test::clear_message_boxes();
    win32_test::answer_next_message_box(IDYES);
    // The listing is taken after the feed is set and before the check, so only what the check does
    // can change it.
    const std::string before = outside();
    check(false);
    // The first box is the question, and the second is the rejection.
    ASSERT_TRUE(win32_test::pump_until([] { return win32_test::message_boxes().size() == 2; }, 20000)) << c.what;
    const auto& box = win32_test::message_boxes()[1];
    EXPECT_EQ(box.text, L"The downloaded update is not a usable Sorvelin archive. Nothing was changed.") << c.what;
    EXPECT_EQ(box.caption, L"Update Error") << c.what;
    // The program keeps running after a rejected archive.
    EXPECT_TRUE(IsWindow(main)) << c.what;
    EXPECT_EQ(outside(), before) << c.what;
    EXPECT_FALSE(fs::exists(copy / "update.sh")) << c.what;
    EXPECT_FALSE(fs::exists(copy / "update_temp")) << c.what;
    // The x that several cases aim outside the folder must not appear.
    EXPECT_FALSE(fs::exists(root / "x")) << c.what;
    EXPECT_TRUE(temp_archives().empty()) << c.what;
  }
}

// The script could not put the update in place after the program had ended: the next
// start tells it, once, with what the script met.
class UpdateNotAppliedTest : public UpdateWindowTest {
 protected:
  void before_settings() override {
    // The note is written before SetUp creates the window, so that window's start is the one that
    // reads it.
    std::ofstream(copy / "update-not-applied.txt") << "mv: cannot move 'lib/busy.so': Device or resource busy\n";
  }
};

TEST_F(UpdateNotAppliedTest, AFailedApplyIsToldOnceAtTheNextStart) {
  // The box comes after the window is created, so the test pumps until it appears.
  ASSERT_TRUE(win32_test::pump_until([] { return !win32_test::message_boxes().empty(); }, 5000));
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const auto& box = win32_test::message_boxes()[0];
  EXPECT_EQ(box.caption, L"Update Error");
  // The note's text follows the message after a blank line.
  EXPECT_EQ(box.text, L"The last update could not be put in place; Sorvelin is still the version it was.\n\n"
                      L"mv: cannot move 'lib/busy.so': Device or resource busy");
  // The note is deleted once it has been told, and the next start below shows no box.
  EXPECT_FALSE(fs::exists(copy / "update-not-applied.txt"));
  DestroyWindow(main);
  win32_test::pump();
  win32_test::clear_message_boxes();
  main = create_main_window(GetModuleHandleW(nullptr));
  ASSERT_NE(main, nullptr);
  win32_test::pump();
  EXPECT_TRUE(win32_test::message_boxes().empty());
}

// Whatever lies where a note would (a pipe, a folder, a file far longer than a note)
// never holds the start nor repeats a box; a long note is told by its first lines.
TEST_F(UpdateWindowTest, WhatLiesWhereANoteWouldNeverHoldsTheStart) {
  const fs::path update_note = copy / "update-not-applied.txt";
  // The settings note lives beside the log file. The log path is wide, so it is converted to UTF-8
  // for the filesystem.
  const fs::path settings_note = fs::path(wide_to_utf8(log_path())).parent_path() / "settings-not-saved.txt";
  fs::create_directories(settings_note.parent_path());
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> place;
    size_t boxes;
  };
  const Case cases[] = {
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, 0},
      {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, 0},
      {"a link to a note", [this](const fs::path& p) {
         std::ofstream(root / "elsewhere.txt") << "not a note\n";
         fs::create_symlink(root / "elsewhere.txt", p);
       }, 0},
      {"50 MB in one line", [](const fs::path& p) { std::ofstream(p) << std::string(50 << 20, 'x'); }, 1},
  };
  // Each note path is tried with each placed thing, each with a window start of its own.
  for (const fs::path& note : {update_note, settings_note})
    for (const Case& c : cases) {
      SCOPED_TRACE(note.filename().string() + ": " + c.what);
      // The window is destroyed first, so the new window's start meets what was just placed.
      DestroyWindow(main);
      win32_test::pump();
      c.place(note);
      // Should the start open a pipe, this writer lets it go, and says so.
      std::atomic<bool> done{false}, freed{false};
      // The watchdog polls every 20 ms, up to 5000 ms in all. If the start has not finished and
      // the note is a pipe, it opens the write end without blocking, so a reader stuck in open is
      // let go, and it sets freed.
      std::thread watchdog([&] {
        for (int waited = 0; waited < 5000 && !done; waited += 20) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done || !fs::is_fifo(note)) return;
        freed = true;
        const int fd = open(note.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
      });
      win32_test::clear_message_boxes();
      main = create_main_window(GetModuleHandleW(nullptr));
      // The predicate is never true, so this just pumps for 300 ms and lets the start's messages
      // run.
      win32_test::pump_until([] { return false; }, 300);
      done = true;
      watchdog.join();
      ASSERT_NE(main, nullptr);
      // freed being set would mean the start stalled on the pipe.
      EXPECT_FALSE(freed);
      EXPECT_EQ(win32_test::message_boxes().size(), c.boxes);
      if (c.boxes) EXPECT_LT(win32_test::message_boxes()[0].text.size(), 5000u);
      // Told once: the next start says nothing more.
      DestroyWindow(main);
      win32_test::pump();
      win32_test::clear_message_boxes();
      main = create_main_window(GetModuleHandleW(nullptr));
      win32_test::pump_until([] { return false; }, 300);
      EXPECT_TRUE(win32_test::message_boxes().empty());
      std::error_code ignored;
      // remove_all on a symlink removes the link, not its target. Errors are ignored because a
      // case may leave nothing to remove.
      fs::remove_all(note, ignored);
      EXPECT_TRUE(fs::exists(root / "elsewhere.txt") || std::string(c.what) != "a link to a note");
    }
}

}  // namespace
