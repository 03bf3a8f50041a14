// A podcast feed of 100,000 episodes: fetching and reading it from a server on
// 127.0.0.1 as Add URL does, reading the decoded body alone, making the episode list's lines (each
// handed on, as the dialog does, and all kept), filling an extended-selection list box with
// them on an offscreen window, and one Down key in the filled list.
#include "podcasts/episode_line.h"
#include "podcasts/feed_reader.h"
#include "podcasts/podcast_http.h"
#include "core/text_utils.h"

#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"

#include <httplib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// User plus system CPU time of the whole process, so the local server's thread counts during the
// fetch as well.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts both clocks when constructed; print shows wall and CPU time since then and returns the
// CPU part for the ratios.
struct Stopwatch {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = cpu_seconds();
  double print(const char* what) const {
    const double spent = cpu_seconds() - cpu;
    std::printf("%-36s wall %8.3f s  cpu %8.3f s\n", what,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), spent);
    return spent;
  }
};

// An RSS 2.0 channel whose items are numbered from `items` down to 1, each with an escaped
// ampersand in its title, HTML inside CDATA, the same date and an enclosure and guid made from its
// number.
std::wstring big_feed(int items) {
  std::wstring body = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n"
                      L"<title>A Long Running Show</title>\n<description>Every day since 1748.</description>\n";
  for (int i = items; i > 0; --i) {
    const std::wstring n = std::to_wstring(i);
    body += L"<item>\n  <title>Episode " + n + L": on things &amp; more things</title>\n"
            L"  <description><![CDATA[<p>In episode " + n +
            L" we talk about <b>everything</b> that happened, with our guests.</p><p>Links &amp; notes at "
            L"the site.</p>]]></description>\n"
            L"  <pubDate>Tue, 05 Mar 2024 10:00:00 GMT</pubDate>\n"
            L"  <enclosure url=\"https://media.example/show/" + n +
            L".mp3\" length=\"12345678\" type=\"audio/mpeg\"/>\n"
            L"  <guid>https://media.example/show/" + n + L"</guid>\n</item>\n";
  }
  return body + L"</channel></rss>\n";
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  win32_test::init(argc, argv);
  const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::wstring body = big_feed(items);
  std::printf("feed of %d items, %zu characters\n", items, body.size());

  {
    httplib::Server server;
    // Served as UTF-8 bytes; `bytes` lives until the end of this block, after the server thread is
    // joined.
    const std::string bytes = wide_to_utf8(body);
    server.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(bytes, "application/rss+xml");
    });
    // Binds any free port on the loopback address; listening runs on its own thread, and the spin
    // waits for it so the fetch cannot come too early.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    Stopwatch fetching;
    std::wstring fetched_title;
    std::vector<PodcastEpisode> fetched;
    // Times the whole Add URL path: HTTP request, decoding and reading.
    const bool ok = fetch_feed(L"http://127.0.0.1:" + std::to_wstring(port) + L"/feed.xml", fetched_title, fetched, L"",
                               L"", nullptr);
    fetching.print("fetching and reading (Add URL)");
    std::printf("fetched: %s, %zu episodes\n", ok ? "yes" : "no", fetched.size());
    // Stop first, then join, before the block ends and `bytes` goes.
    server.stop();
    serving.join();
  }

  Stopwatch reading;
  std::wstring title;
  // Reading the in-memory body: no network, so comparing with the fetch above separates transfer
  // from parsing.
  const FeedContents feed = read_feed(body, title);
  const double reading_cpu = reading.print("reading the feed");

  // As the dialog makes them: each line handed on and dropped, so the work is the
  // text's alone; then kept, as the fills below need, which adds the memory of them all.
  Stopwatch lines_handed;
  size_t characters = 0;
  // Each line's length is added up and the line is then destroyed, so the loop costs the text's
  // making alone.
  for (const PodcastEpisode& episode : feed.episodes) characters += episode_list_line(episode).size();
  const double handed_cpu = lines_handed.print("making the lines, each handed on");
  // Ratios print as 0 when reading took no measurable CPU.
  std::printf("lines handed on / reading (cpu): %.2f (%zu characters)\n",
              reading_cpu > 0 ? handed_cpu / reading_cpu : 0.0, characters);

  Stopwatch lines_made;
  std::vector<std::wstring> lines;
  // Reserved up front, so growing the vector adds no cost to the timing.
  lines.reserve(feed.episodes.size());
  for (const PodcastEpisode& episode : feed.episodes) lines.push_back(episode_list_line(episode));
  const double lines_cpu = lines_made.print("making the list's lines");
  std::printf("lines kept / reading (cpu): %.2f\n", reading_cpu > 0 ? lines_cpu / reading_cpu : 0.0);

  // A plain STATIC parent only hosts the list box.
  HWND parent = CreateWindowExW(0, L"STATIC", L"Bench", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                nullptr, nullptr);
  HWND list = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY,
                              10, 10, 500, 300, parent, nullptr, nullptr, nullptr);
  ShowWindow(parent, SW_SHOW);
  win32_test::pump();
  Stopwatch filling;
  // Every line is added with its own message, with drawing left on; then item 0 is selected and
  // given the caret.
  for (const std::wstring& line : lines) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageW(list, LB_SETSEL, TRUE, 0);
  SendMessageW(list, LB_SETCARETINDEX, 0, 0);
  win32_test::pump();
  filling.print("filling, one insertion per line");
  // The list is emptied, so the filling in parts starts from zero as well.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  win32_test::pump();
  // As the Podcasts dialog fills it: parts of 2,000 lines, each with drawing off.
  Stopwatch parts;
  // Parts of 2,000 lines with drawing off, pumped after each part: 100,000 lines make 50 parts.
  for (size_t first = 0; first < lines.size(); first += 2000) {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (size_t i = first; i < lines.size() && i < first + 2000; ++i)
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[i].c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    win32_test::pump();
  }
  SendMessageW(list, LB_SETSEL, TRUE, 0);
  SendMessageW(list, LB_SETCARETINDEX, 0, 0);
  win32_test::pump();
  parts.print("filling in parts of 2,000");
  std::printf("items in the list: %ld\n", static_cast<long>(SendMessageW(list, LB_GETCOUNT, 0, 0)));

  SetFocus(list);
  win32_test::pump();
  Stopwatch keys;
  // Each key is pumped on its own, so the timing includes the list's handling of every key.
  for (int i = 0; i < 10; ++i) {
    win32_test::press_key(VK_DOWN);
    win32_test::pump();
  }
  keys.print("ten Down keys in the filled list");
  std::printf("caret after the keys: %ld\n", static_cast<long>(SendMessageW(list, LB_GETCARETINDEX, 0, 0)));
  DestroyWindow(parent);
  return 0;
}
