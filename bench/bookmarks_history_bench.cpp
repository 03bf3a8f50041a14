// A large database of the user's own, made through SQLite directly: 100,000 bookmarks
// (spread over 1,000 files, or all on the one file that is the current entry), 100,000
// song history rows and 100,000 resume positions, against an empty one.
// First the real program started from outside, as start_bench starts it, with that
// database beside it and its play list restored: how long until its window is there.
// Then the real main window in this process: Ctrl+M in each filter and Ctrl+Shift+H,
// how long until the dialog is there with its first row selected and readable, until
// its list is whole, and how much the process grew by it (its resident size, which only
// a first opening shows, and what it holds allocated).
//   bookmarks_history_bench PROGRAM [rounds] [rows]
#include "bench_files.h"

#include "app/bookmarks.h"
#include "app/main_window.h"
#include "app/song_history.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "data/database.h"
#include "ids/command_ids.h"
#include "ids/resource_ids.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "resources/dialog_bookmarks.h"
#include "resources/dialog_song_history.h"
#include "resources/resources.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How many distinct music files the spread bookmarks cycle over: with 100,000 rows each file gets
// 100, the count the "current file (spread)" case waits for.
constexpr int kFiles = 1000;

// The program's own tables, filled: bookmarks on `one_file` when given, else spread.
bool make_database(const fs::path& file, int rows, const std::string& one_file) {
  // Any failing step clears `ok` and every later step is skipped, but the handle is closed
  // whatever happened.
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  const char* schema =
      "CREATE TABLE file_positions (  path TEXT PRIMARY KEY,  position REAL,  last_updated INTEGER);"
      "CREATE TABLE bookmarks (  id INTEGER PRIMARY KEY AUTOINCREMENT,  path TEXT NOT NULL,  "
      "position REAL NOT NULL,  created INTEGER NOT NULL);"
      "CREATE TABLE song_history (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
      "timestamp INTEGER NOT NULL);";
  bool ok = sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK;
  // All three tables are filled inside one transaction, so there is one commit instead of one per
  // row.
  ok = ok && sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Prepares `sql` once, then for i from 0 to rows-1 binds through `bind`, steps and resets; it
  // stops at the first step that does not end in SQLITE_DONE, and a failed prepare clears `ok` and
  // returns.
  const auto fill = [&](const char* sql, const std::function<void(sqlite3_stmt*, int)>& bind) {
    sqlite3_stmt* statement = nullptr;
    if (!ok || sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      ok = false;
      return;
    }
    for (int i = 0; ok && i < rows; ++i) {
      bind(statement, i);
      ok = sqlite3_step(statement) == SQLITE_DONE;
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
  };
  fill("INSERT INTO bookmarks (path, position, created) VALUES (?, ?, ?);", [&](sqlite3_stmt* s, int i) {
    // Spread: row i is on music_file(i % 1000), so the newest row, rows-1, lands on file (rows-1)
    // % 1000, which is the file the "current file (spread)" case plays.
    const std::string path = one_file.empty() ? bench_files::music_file(i % kFiles) : one_file;
    sqlite3_bind_text(s, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    // Positions cycle below 5,000 s: i = 3 gives 111.25 s. bookmark_label repeats this formula to
    // predict the dialog's text.
    sqlite3_bind_double(s, 2, (i * 37) % 5000 + 0.25);
    sqlite3_bind_int64(s, 3, 1700000000 + i);
  });
  fill("INSERT INTO song_history (title, timestamp) VALUES (?, ?);", [&](sqlite3_stmt* s, int i) {
    // Artists repeat every 997 rows; main builds the newest row's title the same way to predict
    // the history dialog's first row.
    const std::string title = "Artist " + std::to_string(i % 997) + " - Song number " + std::to_string(i);
    sqlite3_bind_text(s, 1, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, 1700000000 + i);
  });
  fill("INSERT INTO file_positions (path, position, last_updated) VALUES (?, ?, ?);", [&](sqlite3_stmt* s, int i) {
    // With one_file, row 0 gives that file a resume position; every other path gets a ".pos"
    // suffix, which keeps the primary key unique and matches no bookmarked path.
    const std::string path = i == 0 && !one_file.empty() ? one_file : bench_files::music_file(i) + ".pos";
    sqlite3_bind_text(s, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(s, 2, 12.5);
    sqlite3_bind_int64(s, 3, 1700000000 + i);
  });
  ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The second field of /proc/self/statm is the resident page count, turned into KiB with the page
// size: 1,000 pages of 4,096 bytes give 4,000 KiB.
long rss_kib() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the process has allocated and not freed: unlike its resident size, not hidden
// by memory an earlier round gave back to the allocator.
double heap_mib() {
  // Bytes in chunks handed out plus bytes in separately mapped blocks: what is live, whatever the
  // allocator keeps cached.
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The samples of one figure over all rounds, reduced to a median and a range for printing.
struct Spread {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  // For an even count this takes the upper middle value (of 4 samples, the third smallest); no
  // samples give 0.
  double median() const {
    if (v.empty()) return 0;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
  void print(const char* what, const char* unit, const char* format = "%7.3f") const {
    // -1 marks a figure that was not seen in time; a single such round prints the whole figure as
    // not seen instead of mixing -1 into the median.
    if (v.empty() || std::count(v.begin(), v.end(), -1.0)) {
      std::printf("  %s (not seen)", what);
      return;
    }
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    std::printf("  %s ", what);
    std::printf(format, median());
    std::printf(" %s [", unit);
    std::printf(format, s.front());
    std::printf("-");
    std::printf(format, s.back());
    std::printf("]");
  }
};

// ---- The real program, started from outside ----

pid_t start(const std::string& exe, const fs::path& output) {
  // The parent gets the child's pid back; the child sends stdout and stderr to `output` and runs
  // `exe` with no arguments, exiting with 127 if that fails.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 1);
  dup2(fd, 2);
  execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

double window_seconds(const fs::path& top, const std::string& program, const fs::path* database, int round,
                      const std::string& name) {
  // Each start gets a folder of its own holding the program, its settings and the database; the
  // folder is deleted before returning.
  const fs::path root = top / ("start-" + name + "-" + std::to_string(round));
  fs::create_directories(root / "program");
  fs::copy_file(program, root / "program" / "sorvelin");
  if (database) fs::copy_file(*database, root / "program" / "Sorvelin.db");
  const std::string current = (top / "current.wav").string();
  // Settings with state remembered and a one-entry play list: the tone file as current track at
  // 12.50 s, the entry that the "one" database's bookmarks and first resume position are on. Lines
  // end in CRLF.
  std::ofstream(root / "program" / "Sorvelin.ini", std::ios::binary)
      << "[Playback]\r\nRememberState=1\r\nRegisterFileTypes=0\r\n[Playlist]\r\nTrack0=" << current
      << "\r\n[State]\r\nTrackCount=1\r\nCurrentTrack=0\r\nLastPosition=12.50\r\n";
  // The forked child inherits these: data and config under this round's folder, and sound written
  // to a file through SDL's disk driver.
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (root / "out.raw").c_str(), 1);
  const auto t0 = Clock::now();
  const pid_t pid = start((root / "program" / "sorvelin").string(), root / "program.out");
  double took = -1;
  // Polls every 2 ms for up to 60 s; `took` stays -1 when no window of the class appeared.
  while (seconds_since(t0) < 60) {
    // The class is looked up for the whole display; main runs these starts before this process
    // makes a window of its own with that class.
    if (FindWindowW(L"SorvelinWindow", nullptr)) {
      took = seconds_since(t0);
      break;
    }
    usleep(2000);
  }
  // The program is stopped and reaped before its folder is read and removed.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // The program used this very file: it left it in its own journal mode.
  if (database) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    std::string mode;
    // Opening the file afterwards reads its journal mode; anything but "wal" is reported, while
    // the time is still returned.
    if (sqlite3_open((root / "program" / "Sorvelin.db").c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA journal_mode;", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (mode != "wal") std::fprintf(stderr, "the program did not open %s\n", name.c_str());
  }
  fs::remove_all(root);
  return took;
}

// ---- The dialogs, in this process ----

struct DialogFigures {
  // Time until the first row is ready, time until the list is whole, resident growth and heap
  // growth, each over all rounds.
  Spread first, whole, grown, heap;
};

// Opens the dialog of `command` on `main`; the figures of one opening. `first_row` is
// the text its first row must have, `rows` how many it ends with.
void time_dialog(HWND main, int command, int list_id, const std::wstring& first_row, int rows, DialogFigures& out) {
  const long before = rss_kib();
  const double heap_before = heap_mib();
  double first = -1, whole = -1, heap = 0;
  long grown = 0;
  Clock::time_point t0;
  // The callback runs once the dialog is there, while the command sent below is still being
  // handled; `t0` is set before that send, so it is valid by then.
  win32_test::on_next_dialog([&](HWND dialog) {
    const HWND list = GetDlgItem(dialog, list_id);
    const auto ready = [&] {
      // Ready means: the list has focus, row 0 is selected, and row 0's text is under 511
      // characters, so it fits the buffer, and equals `first_row`.
      if (GetFocus() != list || SendMessageW(list, LB_GETCURSEL, 0, 0) != 0) return false;
      wchar_t text[512] = {};
      if (SendMessageW(list, LB_GETTEXTLEN, 0, 0) >= 511) return false;
      SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
      return first_row == text;
    };
    // Checked once before pumping, then messages are pumped until ready or 60 s pass; on a timeout
    // `first` stays -1.
    if (ready() || win32_test::pump_until(ready, 60000)) first = seconds_since(t0);
    if (win32_test::pump_until([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == rows; }, 60000))
      whole = seconds_since(t0);
    // Growth is read while the dialog is still open with its rows loaded.
    grown = rss_kib() - before;
    heap = heap_mib() - heap_before;
    // The dialog is cancelled from inside the callback, once its figures are taken.
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  t0 = Clock::now();
  SendMessageW(main, WM_COMMAND, command, 0);
  win32_test::pump();
  out.first.add(first);
  out.whole.add(whole);
  // KiB to MiB.
  out.grown.add(grown / 1024.0);
  out.heap.add(heap);
}

std::wstring bookmark_label(const std::string& path, int i) {
  // The label is the file name alone, " @ " and the position.
  const std::string name = path.substr(path.rfind('/') + 1);
  // Same formula as the bookmark rows, truncated to whole seconds: i = 99,999 gives 3,699,963 %
  // 5,000 = 4,963 s.
  const int seconds = static_cast<int>((i * 37) % 5000 + 0.25);
  char at[32];
  // Under an hour as m:ss, otherwise h:mm:ss: 4,963 s prints "1:22:43" (4,963 / 3,600 = 1, 4,963 /
  // 60 % 60 = 22, 4,963 % 60 = 43).
  std::snprintf(at, sizeof at, seconds < 3600 ? "%d:%02d" : "%d:%02d:%02d", seconds < 3600 ? seconds / 60 : seconds / 3600,
                seconds < 3600 ? seconds % 60 : seconds / 60 % 60, seconds % 60);
  return win32::utf8_to_wstring(name + " @ " + at);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "bookmarks_history_bench PROGRAM [rounds] [rows]\n");
    return 2;
  }
  // Qt's offscreen platform unless the caller has set one already (the 0 leaves an existing
  // value).
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  win32_test::init(argc, argv);
  const std::string program = fs::absolute(argv[1]).string();
  // Defaults: 5 rounds and 100,000 rows per table; an argument that is not a number gives 0.
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int rows = argc > 3 ? std::atoi(argv[3]) : 100000;
  const char* tmp = std::getenv("TMPDIR");
  // One working folder under TMPDIR, or /tmp when that is unset or empty, named with the pid so
  // runs at the same time stay apart.
  const fs::path top = fs::path(tmp && *tmp ? tmp : "/tmp") / ("bookmarks_bench." + std::to_string(getpid()));
  fs::create_directories(top);
  // A 60 s tone: the play list's current entry in the program starts and the file every bookmark
  // is on in the "one" database.
  std::ofstream(top / "current.wav", std::ios::binary) << bench_files::tone_wav(60);
  const std::string current = (top / "current.wav").string();
  const fs::path spread = top / "spread.db", one = top / "one.db";
  // "spread" puts the bookmarks over 1,000 files; "one" puts all of them on the tone file.
  if (!make_database(spread, rows, "") || !make_database(one, rows, current)) {
    std::fprintf(stderr, "the databases could not be made\n");
    return 1;
  }
  std::printf("%d rounds; %d bookmarks, song history rows and resume positions; median [min-max]\n", rounds, rows);

  // The real program first: no window of this process may answer to its class yet.
  std::map<std::string, Spread> start;
  const char* starts[] = {"no database", "bookmarks spread", "bookmarks on the restored entry"};
  for (int round = 0; round < rounds; ++round) {
    // Every round runs all three kinds of start one after another, rather than all rounds of one
    // kind in a row.
    start[starts[0]].add(window_seconds(top, program, nullptr, round, "empty"));
    start[starts[1]].add(window_seconds(top, program, &spread, round, "spread"));
    start[starts[2]].add(window_seconds(top, program, &one, round, "one"));
  }
  for (const char* name : starts) {
    std::printf("window shown, %-33s", name);
    start[name].print("", "s");
    std::printf("\n");
  }
  // The slower of the two large-database medians over the no-database median; 0.0 when that median
  // is not positive, as when no window was seen.
  std::printf("window shown, large / none: %.2f\n",
              start[starts[0]].median() > 0 ? std::max(start[starts[1]].median(), start[starts[2]].median()) /
                                                  start[starts[0]].median()
                                            : 0.0);

  // The dialogs on the real main window of this process.
  const fs::path root = top / "dialogs";
  fs::create_directories(root);
  // Data, config and the module path all point into `root`, the folder where the loop below writes
  // each case's database and settings file.
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  set_module_path_for_tests((root / "sorvelin").wstring());
  init_translations();
  register_resources();
  struct Case {
    const char* name;
    const fs::path* database;
    std::string current;  // the play list's current entry; empty for none
    int command;
    int list;
    std::wstring first;
    int rows;
  };
  // File of the newest spread bookmark, row rows-1: file 999 for 100,000 rows.
  const std::string newest_spread = bench_files::music_file((rows - 1) % kFiles);
  const std::wstring history_first = win32::utf8_to_wstring("Artist " + std::to_string((rows - 1) % 997) +
                                                             " - Song number " + std::to_string(rows - 1));
  // Expected counts: the current file among spread bookmarks has rows / 1000 (100); all bookmarks,
  // or all on one file, have `rows`; the history case waits for 100 rows whatever the table holds.
  const Case cases[] = {
      {"Bookmarks, no bookmarks", nullptr, "", IDM_BOOKMARKS, IDC_BOOKMARKS_LIST, L"", 0},
      {"Bookmarks, current file (spread)", &spread, newest_spread, IDM_BOOKMARKS, IDC_BOOKMARKS_LIST,
       bookmark_label(newest_spread, rows - 1), rows / kFiles},
      {"Bookmarks, all (spread)", &spread, "", IDM_BOOKMARKS, IDC_BOOKMARKS_LIST,
       bookmark_label(newest_spread, rows - 1), rows},
      {"Bookmarks, current file (all on it)", &one, current, IDM_BOOKMARKS, IDC_BOOKMARKS_LIST,
       bookmark_label(current, rows - 1), rows},
      {"Song History, no rows", nullptr, "", IDM_SONG_HISTORY, IDC_SONG_HISTORY_LIST, L"", 0},
      {"Song History, large table", &spread, "", IDM_SONG_HISTORY, IDC_SONG_HISTORY_LIST, history_first, 100},
  };
  std::map<std::string, DialogFigures> dialogs;
  for (int round = 0; round < rounds; ++round) {
    for (const Case& c : cases) {
      // The previous case's database and its WAL and shared-memory files go, so each case starts
      // from a clean copy of its own database or from none.
      fs::remove(root / "Sorvelin.db");
      fs::remove(root / "Sorvelin.db-wal");
      fs::remove(root / "Sorvelin.db-shm");
      if (c.database) fs::copy_file(*c.database, root / "Sorvelin.db");
      // State is not remembered here, so the window starts with no play list; the case sets its
      // own entry below.
      std::ofstream(root / "Sorvelin.ini", std::ios::binary) << "[Playback]\nRememberState=0\n";
      load_settings();
      static bool registered = false;
      // The class is registered once per process; the static keeps that across rounds and cases.
      if (!registered) registered = register_main_window_class(GetModuleHandleW(nullptr));
      g_playlist.clear();
      g_current_index = -1;
      HWND main = create_main_window(GetModuleHandleW(nullptr));
      ShowWindow(main, SW_SHOW);
      SetFocus(main);
      win32_test::pump();
      // What an earlier opening left held is let go of first: the growth is this one's.
      decltype(g_bookmarks_all)().swap(g_bookmarks_all);
      decltype(g_bookmarks_shown)().swap(g_bookmarks_shown);
      decltype(g_song_history_entries)().swap(g_song_history_entries);
      // The current entry is set after the window is made and pumped, just before the command.
      if (!c.current.empty()) {
        g_playlist = {win32::utf8_to_wstring(c.current)};
        g_current_index = 0;
      }
      // The first row's text is only known with its time in the history's case.
      std::wstring first = c.first;
      // The newest row's time is read straight from the database and added after a tab, formatted
      // in local time, since the title alone is known in advance.
      if (c.command == IDM_SONG_HISTORY && c.rows > 0) {
        const std::vector<SongHistoryEntry> newest = db_song_history_load();
        if (!newest.empty()) {
          const std::time_t time = static_cast<std::time_t>(newest[0].timestamp);
          std::tm local{};
          localtime_r(&time, &local);
          char when[32];
          std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
          first += L"\t" + win32::utf8_to_wstring(when);
        }
      }
      // Cases with no rows expect no text at all.
      if (c.rows == 0) first.clear();
      DialogFigures& f = dialogs[c.name];
      // A list with no rows never gets a selected row, so focus on the list is the one thing
      // checked, and the same time stands for both "first" and "whole".
      if (c.rows == 0) {
        // An empty list: the dialog there with its list focused is all there is.
        const long before = rss_kib();
        const double heap_before = heap_mib();
        double seen = -1;
        const auto t0 = Clock::now();
        win32_test::on_next_dialog([&](HWND dialog) {
          // Focus is checked once, as the dialog opens, without pumping; if it is elsewhere,
          // `seen` stays -1 and prints as not seen.
          if (GetFocus() == GetDlgItem(dialog, c.list)) seen = seconds_since(t0);
          SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        SendMessageW(main, WM_COMMAND, c.command, 0);
        win32_test::pump();
        f.first.add(seen);
        f.whole.add(seen);
        f.grown.add((rss_kib() - before) / 1024.0);
        f.heap.add(heap_mib() - heap_before);
      } else {
        time_dialog(main, c.command, c.list, first, c.rows, f);
      }
      g_playlist.clear();
      g_current_index = -1;
      // The window is destroyed and pumped, and every WM_QUIT left in the queue is removed so it
      // does not reach the next case's pumping.
      DestroyWindow(main);
      win32_test::pump();
      MSG quit;
      while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
      }
    }
  }
  // One line per case, in the order of `cases`: first row, whole list, resident growth and heap
  // growth.
  for (const Case& c : cases) {
    const DialogFigures& f = dialogs[c.name];
    std::printf("%-37s", c.name);
    f.first.print("first row", "s");
    f.whole.print("whole", "s");
    f.grown.print("RSS", "MB", "%5.1f");
    f.heap.print("heap", "MB", "%5.1f");
    std::printf("\n");
  }
  fs::remove_all(top);
  return 0;
}
