// Episode downloads from the Podcasts dialog over a server on 127.0.0.1 that holds
// answers back, fails, cuts off and stalls: how many run at once, what lands on disk under
// which name, what is said, and what closing the program does to a transfer.
#include "podcasts_dialog_fixture.h"

#include "app/podcasts_dialog.h"
#include "podcasts/download_manager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace {

namespace fs = std::filesystem;
using podcasts_dialog_test::Item;
using podcasts_dialog_test::Lines;
using podcasts_dialog_test::PodcastsDialogTest;
using podcasts_dialog_test::rss;
using podcasts_dialog_test::Said;
using podcasts_dialog_test::wide;

// Episode files, answered by what each path is set to do, in small pieces; a held
// answer waits until the test lets it go. The server counts how many it serves at once.
class EpisodeServer {
 public:
  // whole sends the full body; error_page answers 500 with HTML; cut_short hangs up at half the
  // body; stall sends one piece and then waits; held waits before answering at all.
  enum Kind { whole, error_page, cut_short, stall, held };

  EpisodeServer() {
    server_.http().Get("/ep/.*", [this](const httplib::Request& req, httplib::Response& res) {
      // A path with no kind set is served whole.
      Kind kind = whole;
      {
        std::unique_lock<std::mutex> g(lock_);
        auto it = kinds_.find(req.path);
        if (it != kinds_.end()) kind = it->second;
        // in_flight_ counts open answers and most_ keeps the highest count seen; the notify wakes
        // anyone waiting on these counts or on a release.
        ++in_flight_;
        most_ = std::max(most_, in_flight_);
        changed_.notify_all();
        // A held answer waits until every answer is released, this path is let go, or the server
        // stops, but never longer than 20 s; after that it is served anyway.
        if (kind == held)
          changed_.wait_for(g, std::chrono::seconds(20),
                            [&] { return released_ || let_go_.count(req.path) || stopping_; });
      }
      // The error page has no content provider and so no done callback, so it calls leave() itself
      // to keep in_flight_ right.
      if (kind == error_page) {
        res.status = 500;
        res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
        leave();
        return;
      }
      const std::string body = body_of(req.path);
      res.set_content_provider(
          body.size(), "audio/mpeg",
          [this, body, kind](size_t offset, size_t, httplib::DataSink& sink) {
            // For /ep/4.mp3 the body is 6004 bytes, so half is 3002. Offsets 0, 1024 and 2048 are
            // sent, and at 3072 the server hangs up after 3072 bytes.
            if (kind == cut_short && offset >= body.size() / 2) return false;  // hangs up mid-body
            // A stall sends the first 1024 bytes, then waits up to 30 s (cut short by the
            // destructor) and hangs up.
            if (kind == stall && offset >= 1024) {
              std::unique_lock<std::mutex> g(lock_);
              changed_.wait_for(g, std::chrono::seconds(30), [this] { return stopping_; });
              return false;
            }
            const size_t n = std::min<size_t>(1024, body.size() - offset);
            return sink.write(body.data() + offset, n);
          },
          [this](bool) { leave(); });
    });
    server_.start();
  }
  // stopping_ is set and every waiter woken before the server stops, so held and stalled handlers
  // return at once instead of sitting out their timeouts.
  ~EpisodeServer() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    server_.stop();
  }

  // The path is repeated until the body reaches at least 6000 bytes: "audio of /ep/1.mp3;" is 19
  // bytes, so 316 copies make 6004. The body depends only on the path, so tests compare files
  // against it.
  static std::string body_of(const std::string& path) {
    std::string body;
    while (body.size() < 6000) body += "audio of " + path + ";";
    return body;
  }
  void set(const std::string& path, Kind kind) {
    std::lock_guard<std::mutex> g(lock_);
    kinds_[path] = kind;
  }
  // Lets one held answer go on.
  void release(const std::string& path) {
    {
      std::lock_guard<std::mutex> g(lock_);
      let_go_.insert(path);
    }
    changed_.notify_all();
  }
  // Lets every held answer go on, now and from now on.
  void release() {
    {
      std::lock_guard<std::mutex> g(lock_);
      released_ = true;
    }
    changed_.notify_all();
  }
  int most_at_once() {
    std::lock_guard<std::mutex> g(lock_);
    return most_;
  }
  int in_flight() {
    std::lock_guard<std::mutex> g(lock_);
    return in_flight_;
  }
  // The episode paths asked for, in order.
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    for (const std::string& t : server_.targets())
      if (t.rfind("/ep/", 0) == 0) out.push_back(t);
    return out;
  }
  void forget() { server_.forget(); }
  std::string url(const std::string& path) const { return server_.base() + path; }

 private:
  void leave() {
    std::lock_guard<std::mutex> g(lock_);
    --in_flight_;
    changed_.notify_all();
  }

  test_http::Server server_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, Kind> kinds_;
  std::set<std::string> let_go_;
  // most_ never goes down; it holds the peak of in_flight_.
  int in_flight_ = 0, most_ = 0;
  bool released_ = false, stopping_ = false;
};

class PodcastDownloads : public PodcastsDialogTest {
 protected:
  void SetUp() override {
    PodcastsDialogTest::SetUp();
    // The limits are saved here and restored in TearDown; the connect limit of 5 s and the stall
    // limit of 20 s apply unless a test changes them.
    saved = g_download_limits;
    g_download_limits.connect_ms = 5000;
    g_download_limits.stall_ms = 20000;
  }
  void TearDown() override {
    g_download_limits = saved;
    PodcastsDialogTest::TearDown();
  }

  // A subscription "Talk" whose feed lists these episodes (title, path on the episode
  // server), loaded into the dialog.
  void load_feed(HWND d, const std::vector<std::pair<std::string, std::string>>& episodes) {
    std::vector<Item> items;
    for (const auto& [title, path] : episodes)
      items.push_back({title, path.rfind("http", 0) == 0 ? path : files.url(path), "", ""});
    server.answer("/talk.xml", rss("Talk", items));
    // The subscription is added only once; later calls just change the feed's answer and reload
    // it.
    if (db_podcast_subscriptions_load().empty()) {
      db_podcast_subscription_insert(L"Talk: Show", server.url("/talk.xml"), L"");
      refresh_subscriptions_list(d);
    }
    select(d, IDC_PODCAST_SUBSCRIPTIONS, 0);
    // Enter on the first subscription loads its episodes, and said() drops that load's
    // announcements.
    press(VK_RETURN);
    said();
  }
  static std::vector<std::pair<std::string, std::string>> five() {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 1; i <= 5; ++i) out.push_back({"Episode " + std::to_string(i), "/ep/" + std::to_string(i) + ".mp3"});
    return out;
  }
  static void choose(HWND d, std::initializer_list<int> lines) {
    // Every line is cleared first, so an empty list leaves nothing selected.
    SendDlgItemMessageW(d, IDC_PODCAST_EPISODES, LB_SETSEL, FALSE, -1);
    for (int line : lines) SendDlgItemMessageW(d, IDC_PODCAST_EPISODES, LB_SETSEL, TRUE, line);
  }
  // Every file under the downloads folder, relative to it.
  std::set<std::string> on_disk() const {
    std::set<std::string> out;
    // The walk is recursive, so files in per-feed folders and leftover .part files are counted
    // too.
    for (const auto& entry : fs::recursive_directory_iterator(downloads))
      if (entry.is_regular_file()) out.insert(entry.path().lexically_relative(downloads).string());
    return out;
  }
  std::string content(const std::string& name) const {
    std::ifstream in(downloads / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // What was said of downloads ending.
  Said downloads_said() {
    Said out;
    for (const std::string& t : heard)
      if (t.find("complete") != std::string::npos || t.find("failed") != std::string::npos) out.push_back(t);
    return out;
  }
  bool idle() {
    DownloadManager& m = DownloadManager::instance();
    return m.active_count() == 0 && m.pending_count() == 0;
  }

  EpisodeServer files;
  DownloadLimits saved;
};

TEST_F(PodcastDownloads, FiveEpisodesRunThreeAtATimeAndEndWithOneAnnouncement) {
  for (int i = 1; i <= 5; ++i) files.set("/ep/" + std::to_string(i) + ".mp3", EpisodeServer::held);
  in_podcasts_dialog([&](HWND d) {
    load_feed(d, five());
    click(d, IDC_PODCAST_DOWNLOAD_ALL);
    EXPECT_EQ(said(), Said{"Downloading 5 episodes"});
    DownloadManager& manager = DownloadManager::instance();
    // All five are held, so the count reaching 3 shows how many run at once; the manager has three
    // active and the other two waiting.
    ASSERT_TRUE(win32_test::pump_until([&] { return files.in_flight() == 3; }, 20000));
    EXPECT_EQ(manager.active_count(), 3u);
    EXPECT_EQ(manager.pending_count(), 2u);
    std::vector<std::string> asked = files.asked();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/ep/1.mp3", "/ep/2.mp3", "/ep/3.mp3"}));
    // One of the three ends: the oldest waiting one starts, and only it.
    files.release("/ep/2.mp3");
    ASSERT_TRUE(win32_test::pump_until([&] { return files.asked().size() == 4 && files.in_flight() == 3; }, 20000));
    EXPECT_EQ(files.asked().back(), "/ep/4.mp3");
    EXPECT_EQ(manager.active_count(), 3u);
    EXPECT_EQ(manager.pending_count(), 1u);
    EXPECT_EQ(downloads_said(), Said{}) << "nothing said before the end";
    files.release();
    // Once every held answer is let go, the rest finish and a single announcement covers all five.
    ASSERT_TRUE(hears("5 downloads complete"));
  });
  EXPECT_EQ(files.most_at_once(), 3);
  EXPECT_EQ(on_disk(), (std::set<std::string>{"Episode 1.mp3", "Episode 2.mp3", "Episode 3.mp3", "Episode 4.mp3",
                                              "Episode 5.mp3"}));
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(content("Episode " + std::to_string(i) + ".mp3"), EpisodeServer::body_of("/ep/" + std::to_string(i) + ".mp3"));
  EXPECT_EQ(downloads_said(), Said{"5 downloads complete"}) << "said once, at the end";
}

TEST_F(PodcastDownloads, BrokenTransfersLeaveNoFileAndAreFetchedAgain) {
  files.set("/ep/2.mp3", EpisodeServer::error_page);
  files.set("/ep/4.mp3", EpisodeServer::cut_short);
  in_podcasts_dialog([&](HWND d) {
    load_feed(d, five());
    click(d, IDC_PODCAST_DOWNLOAD_ALL);
    // Episode 2 gets the error page and episode 4 is cut short; both fail and leave no file.
    ASSERT_TRUE(hears("3 complete, 2 failed"));
    EXPECT_EQ(on_disk(), (std::set<std::string>{"Episode 1.mp3", "Episode 3.mp3", "Episode 5.mp3"}));

    // Held, so a quick transfer's announcement never joins the first one.
    files.set("/ep/2.mp3", EpisodeServer::held);
    files.set("/ep/4.mp3", EpisodeServer::held);
    // After forget(), the server's list of requests is checked to hold only the second run's two
    // requests.
    files.forget();
    heard.clear();
    click(d, IDC_PODCAST_DOWNLOAD_ALL);
    // The three files already on disk are counted as skipped.
    EXPECT_EQ(said(), Said{"Downloading 2 episodes, 3 skipped"});
    files.release();
    ASSERT_TRUE(hears("2 downloads complete"));
    std::vector<std::string> asked = files.asked();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/ep/2.mp3", "/ep/4.mp3"}));
  });
  EXPECT_EQ(on_disk().size(), 5u);
  EXPECT_EQ(content("Episode 4.mp3"), EpisodeServer::body_of("/ep/4.mp3"));
}

// A link planted at a download's temporary name is passed over, never written through;
// a title over several lines gives a name on one.
TEST_F(PodcastDownloads, ALinkAtTheTemporaryNameIsNeverFollowed) {
  const fs::path victim = root / "victim";
  std::ofstream(victim) << "precious";
  // Links sit at the .part names the two downloads would use; one points at an existing file, the
  // other at a path that does not exist.
  fs::create_symlink(victim, downloads / "Episode 1.mp3.part");
  fs::create_symlink(root / "made-by-link", downloads / "Episode 42.mp3.part");
  in_podcasts_dialog([&](HWND d) {
    // The title's newlines and runs of spaces shrink to "Episode 42" in the file name.
    load_feed(d, {{"Episode 1", "/ep/1.mp3"}, {"\n      Episode\n      42\n    ", "/ep/42.mp3"}});
    click(d, IDC_PODCAST_DOWNLOAD_ALL);
    ASSERT_TRUE(hears("2 downloads complete"));
  });
  EXPECT_EQ(content("Episode 1.mp3"), EpisodeServer::body_of("/ep/1.mp3"));
  EXPECT_EQ(content("Episode 42.mp3"), EpisodeServer::body_of("/ep/42.mp3"));
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  EXPECT_FALSE(fs::exists(root / "made-by-link"));
  // The planted link stays in place and is not replaced; no "Episode 1.mp3.1.part" is left behind
  // either.
  EXPECT_TRUE(fs::is_symlink(downloads / "Episode 1.mp3.part"));
  EXPECT_FALSE(fs::exists(downloads / "Episode 1.mp3.1.part"));
}

TEST_F(PodcastDownloads, EveryKindOfFailureIsOneFailedDownloadAndNoFile) {
  // A one-second stall limit makes the stalled case fail quickly.
  g_download_limits.stall_ms = 1000;
  // Nothing listens on this port, so the connection is refused.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test_http::closed_port()) + "/ep/x.mp3";
  files.set("/ep/500.mp3", EpisodeServer::error_page);
  files.set("/ep/cut.mp3", EpisodeServer::cut_short);
  files.set("/ep/stall.mp3", EpisodeServer::stall);
  const struct {
    const char* name;
    int line;
    const char* said;
  } cases[] = {
      {"a whole answer", 0, "Download complete"}, {"a refused connection", 1, "Download failed"},
      {"an error page", 2, "Download failed"},    {"a missing file (404)", 3, "Download failed"},
      {"a body cut short", 4, "Download failed"}, {"a stall mid-body", 5, "Download failed"},
  };
  in_podcasts_dialog([&](HWND d) {
    load_feed(d, {{"Fine", "/ep/fine.mp3"},
                  {"Refused", refused},
                  {"Error", "/ep/500.mp3"},
                  {"Missing", "/nothing-here.mp3"},
                  {"Cut", "/ep/cut.mp3"},
                  {"Stalled", "/ep/stall.mp3"}});
    // Cases run one at a time; each starts with a "Downloading" announcement and ends with exactly
    // one announcement of its end.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      heard.clear();
      choose(d, {c.line});
      click(d, IDC_PODCAST_DOWNLOAD);
      ASSERT_TRUE(hears(c.said));
      EXPECT_EQ(heard.front().rfind("Downloading", 0), 0u);
      EXPECT_EQ(downloads_said().size(), 1u);
    }
  });
  EXPECT_EQ(on_disk(), std::set<std::string>{"Fine.mp3"}) << "nothing else, no temporary file either";
}

// Download All counts a single new episode as a batch of one, skipped ones or not.
TEST_F(PodcastDownloads, DownloadAllWithOneNewEpisodeSaysItsCount) {
  // Held until the first announcement is read, so a quick transfer cannot join it.
  for (const char* path : {"/ep/only.mp3", "/ep/new.mp3"}) files.set(path, EpisodeServer::held);
  in_podcasts_dialog([&](HWND d) {
    load_feed(d, {{"Only", "/ep/only.mp3"}});
    click(d, IDC_PODCAST_DOWNLOAD_ALL);
    // A lone new episode still gets the batch wording, "1 episodes".
    EXPECT_EQ(said(), Said{"Downloading 1 episodes"});
    files.release("/ep/only.mp3");
    ASSERT_TRUE(hears("Download complete"));
    heard.clear();

    // "Only" is already on disk and "Mine" is made by the test before the click, so both are
    // skipped and only "New" is fetched.
    load_feed(d, {{"Only", "/ep/only.mp3"}, {"New", "/ep/new.mp3"}, {"Mine", "/ep/mine.mp3"}});
    std::ofstream(downloads / "Mine.mp3") << "mine";
    click(d, IDC_PODCAST_DOWNLOAD_ALL);
    EXPECT_EQ(said(), Said{"Downloading 1 episodes, 2 skipped"});
    files.release("/ep/new.mp3");
    ASSERT_TRUE(hears("Download complete"));
    EXPECT_TRUE(idle());
  });
  EXPECT_EQ(on_disk(), (std::set<std::string>{"Only.mp3", "New.mp3", "Mine.mp3"}));
  EXPECT_EQ(content("New.mp3"), EpisodeServer::body_of("/ep/new.mp3"));
  // The file the user had is left untouched.
  EXPECT_EQ(content("Mine.mp3"), "mine");
}

TEST_F(PodcastDownloads, ADownloadAddedDuringARunCountsInItsAnnouncement) {
  for (int i = 1; i <= 3; ++i) files.set("/ep/" + std::to_string(i) + ".mp3", EpisodeServer::held);
  files.set("/ep/4.mp3", EpisodeServer::error_page);
  in_podcasts_dialog([&](HWND d) {
    load_feed(d, five());
    choose(d, {0, 1, 2, 3});
    click(d, IDC_PODCAST_DOWNLOAD);
    EXPECT_EQ(said(), Said{"Downloading 4 episodes"});
    // The fifth download is added while three are in flight. It is announced only as
    // "Downloading", and the run's one final announcement counts all five.
    ASSERT_TRUE(win32_test::pump_until([&] { return files.in_flight() == 3; }, 20000));
    choose(d, {4});
    click(d, IDC_PODCAST_DOWNLOAD);
    EXPECT_EQ(said(), Said{"Downloading"});
    files.release();
    ASSERT_TRUE(hears("4 complete, 1 failed"));
    EXPECT_TRUE(idle());
  });
  EXPECT_EQ(downloads_said(), Said{"4 complete, 1 failed"});
}

TEST_F(PodcastDownloads, NamesSkipsAndWhatIsSaidBeforeAnythingIsQueued) {
  in_podcasts_dialog([&](HWND d) {
    click(d, IDC_PODCAST_DOWNLOAD_ALL);
    EXPECT_EQ(said(), Said{"No episodes loaded"});
    // The title's colon and question mark become underscores. The link ends in "get" with no
    // extension, so the name takes ".mp3"; the query and fragment are not part of the name.
    load_feed(d, {{"Show: Part 1?", "/ep/get?id=5#x"},
                  {"Title", "/ep/t1.m4a"},
                  {"Title", "/ep/t2.m4a?sig=abc"},
                  {"Kept", "/ep/kept.mp3"}});
    std::ofstream(downloads / "Kept.mp3") << "mine";
    choose(d, {});
    click(d, IDC_PODCAST_DOWNLOAD);
    EXPECT_EQ(said(), Said{"No episode selected"});
    choose(d, {3});
    click(d, IDC_PODCAST_DOWNLOAD);
    EXPECT_EQ(said(), Said{"All selected episodes already downloaded"});
    // With no downloads folder set, both buttons give the same message and nothing is queued.
    g_downloads_path.clear();
    click(d, IDC_PODCAST_DOWNLOAD);
    EXPECT_EQ(said(), Said{"Please set a downloads folder in Options"});
    click(d, IDC_PODCAST_DOWNLOAD_ALL);
    EXPECT_EQ(said(), Said{"Please set a downloads folder in Options"});
    g_downloads_path = downloads.wstring();

    // The server matches the path without its query, so "/ep/get" is the key that holds the first
    // episode.
    for (const char* path : {"/ep/get", "/ep/t1.m4a", "/ep/t2.m4a"}) files.set(path, EpisodeServer::held);
    choose(d, {0, 1, 2, 3});
    click(d, IDC_PODCAST_DOWNLOAD);
    EXPECT_EQ(said(), Said{"Downloading 3 episodes, 1 skipped"});
    files.release();
    ASSERT_TRUE(hears("3 downloads complete"));
    EXPECT_EQ(on_disk(), (std::set<std::string>{"Show_ Part 1_.mp3", "Title.m4a", "Title (2).m4a", "Kept.mp3"}));
    EXPECT_EQ(content("Kept.mp3"), "mine") << "an existing file is never overwritten";
    // Every listed episode now has a file, so there is nothing left to fetch.
    click(d, IDC_PODCAST_DOWNLOAD_ALL);
    EXPECT_EQ(said(), Said{"No episodes to download"});

    // Kept by feed: in a folder named after the listed subscription, while it is one.
    g_organize_by_feed = true;
    fs::remove(downloads / "Title.m4a");
    choose(d, {1});
    click(d, IDC_PODCAST_DOWNLOAD);
    heard.clear();
    ASSERT_TRUE(hears("Download complete"));
    EXPECT_TRUE(fs::is_regular_file(downloads / "Talk_ Show" / "Title.m4a"));
    select(d, IDC_PODCAST_SUBSCRIPTIONS, 0);
    win32_test::answer_next_message_box(IDYES);
    press(VK_DELETE);
    choose(d, {1});
    click(d, IDC_PODCAST_DOWNLOAD);
    heard.clear();
    ASSERT_TRUE(hears("Download complete"));
    EXPECT_TRUE(fs::is_regular_file(downloads / "Title.m4a"));
  });
}

TEST_F(PodcastDownloads, ClosingTheProgramEndsARunningTransferAtOnceAndLeavesNoTrace) {
  files.set("/ep/1.mp3", EpisodeServer::stall);  // would hold the transfer for the whole stall time
  in_podcasts_dialog([&](HWND d) {
    load_feed(d, five());
    choose(d, {0});
    click(d, IDC_PODCAST_DOWNLOAD);
  });
  // The wait ends once the stalled transfer is open at the server and its .part file exists.
  ASSERT_TRUE(win32_test::pump_until(
      [&] { return files.in_flight() == 1 && fs::exists(downloads / ("Episode 1.mp3" + std::string(".part"))); },
      20000));
  const auto start = std::chrono::steady_clock::now();
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(win32_test::pump_until([&] { return !IsWindow(main); }, 20000));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 5000) << "the stall alone would hold it 20 s";
  MSG quit{};
  // A WM_QUIT waits in the queue with exit code 0.
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  EXPECT_EQ(quit.wParam, 0u) << "the program's exit code";
  // Closing removed the .part file, and the manager has nothing active or waiting.
  EXPECT_TRUE(on_disk().empty());
  EXPECT_TRUE(idle());
}

// While the user types, the end of the downloads waits for a pause.
TEST_F(PodcastDownloads, TheAnnouncementWaitsWhileTheUserTypes) {
  files.set("/ep/1.mp3", EpisodeServer::held);
  in_podcasts_dialog([&](HWND d) {
    load_feed(d, five());
    choose(d, {0});
    click(d, IDC_PODCAST_DOWNLOAD);
    said();
    SetFocus(item(d, IDC_PODCAST_TABS));
    press(VK_RIGHT);
    SetFocus(item(d, IDC_PODCAST_QUERY));
    files.release();
    // Typing on, a key every few milliseconds, until the transfer has been retired and
    // a while after. Whenever the announcement shows up, the last key (the window
    // layer's own record of it, on its own clock) lies at least the pause behind: a
    // loaded machine that stretches the gaps may let it through, never early.
    const DWORD start = GetTickCount();
    int keys_after_done = 0;
    bool announced = false;
    while (keys_after_done < 20 && !announced) {
      win32_test::press_key('a');
      win32_test::pump(20);
      // said() is drained into heard on each turn so downloads_said() sees what was announced.
      for (const std::string& t : said()) heard.push_back(t);
      if (!downloads_said().empty()) {
        LASTINPUTINFO last{sizeof(LASTINPUTINFO), 0};
        ASSERT_TRUE(GetLastInputInfo(&last));
        // When the announcement comes, the last input was at least 1000 ms earlier by the system's
        // own input clock.
        EXPECT_GE(GetTickCount() - last.dwTime, 1000u) << "said while the user typed";
        announced = true;
      }
      // Keys are counted only once the manager is idle; the loop stops after 20 such keys or at
      // the announcement.
      if (idle()) ++keys_after_done;
      ASSERT_LT(GetTickCount() - start, 60000u) << "the transfer never ended";
    }
    ASSERT_TRUE(hears("Download complete"));
    EXPECT_EQ(downloads_said(), Said{"Download complete"});
  });
}

}  // namespace
