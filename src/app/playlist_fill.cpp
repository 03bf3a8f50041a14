// A play list of many entries, from the command line, a second start or Open: its first
// entries are read at once and play, the rest is read on a worker and joins the list
// when it comes, so the window is up and answers keys meanwhile.
#include "app/playlist_fill.h"

#include "app/one_worker.h"
#include "app/open_commands.h"
#include "core/app_messages.h"
#include "core/display_refresh.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "platform/win32/win32.h"
#include "playback/playlist_files.h"
#include "platform/win32/win32_owner_checks.h"

#include <deque>
#include <mutex>

namespace {

// Entries a play list gives at once, a moment's reading; a list that has more is read on.
constexpr size_t kFirstEntries = 1000;

struct FillJob {
  unsigned generation = 0;
  std::vector<std::wstring> paths;
  std::vector<std::wstring> known;  // the entries the list holds of them already, from `at`
  size_t at = 0;
  bool at_end = false;                // none known: all go to the list's end
  std::vector<std::wstring> entries;  // all of them, once read
};

// Never destroyed: a worker let go at the close may still end after static destructors.
std::deque<FillJob*>& g_jobs = *new std::deque<FillJob*>;  // the worker's lock
std::deque<FillJob*>& g_done = *new std::deque<FillJob*>;  // the worker's lock: read, for the window to take
FillJob* g_job = nullptr;                                   // the worker's lock: the one it reads
unsigned g_generation = 0;  // UI thread: bumped when the list is replaced
int g_jobs_out = 0;         // UI thread: jobs asked and not yet taken back
FillJob* g_waiting = nullptr;  // UI thread: asked before the window was there

void read_job();

OneWorker& g_worker = *new OneWorker(
    [] {
      SORVELIN_EXPECT_HELD(g_worker.lock());
      if (g_jobs.empty()) return false;
      g_job = g_jobs.front();
      g_jobs.pop_front();
      return true;
    },
    read_job);

bool is_cut_play_list(const std::wstring& path, size_t entries) {
  return entries >= kFirstEntries && is_playlist_file(path);
}

void read_job() {
  // The window's keys and the first entry's sound come before the rest of the list.
  thread_local bool lowered = false;
  if (!lowered) lowered = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST) != FALSE;
  FillJob* job = g_job;
  const PlaylistReading reading{SIZE_MAX, &g_worker.stopping()};
  for (const std::wstring& path : job->paths) append_entries_of(path, job->entries, reading);
  {
    std::lock_guard lock(g_worker.lock());
    g_job = nullptr;
    if (g_worker.stopping()) {
      delete job;
      return;
    }
    g_done.push_back(job);
  }
  PostMessageW(g_main_window, WM_PLAYLIST_FILLED, 0, 0);
}

}  // namespace

FirstEntries first_entries_of(const std::vector<std::wstring>& paths) {
  FirstEntries first;
  const PlaylistReading reading{kFirstEntries, nullptr};
  for (const std::wstring& path : paths) {
    const size_t before = first.entries.size();
    append_entries_of(path, first.entries, reading);
    // A list cut short ends what is read at once: what follows it comes after its rest.
    if (is_cut_play_list(path, first.entries.size() - before)) {
      first.complete = false;
      break;
    }
  }
  return first;
}

namespace {

void start_job(FillJob* job) {
  SORVELIN_EXPECT_UI_THREAD();
  job->generation = g_generation;
  std::lock_guard lock(g_worker.lock());
  if (g_worker.stopping()) {
    delete job;
    return;
  }
  g_jobs.push_back(job);
  ++g_jobs_out;
  if (g_worker.start_locked()) return;
  g_jobs.pop_back();
  --g_jobs_out;
  delete job;
}

FillJob* new_job(std::vector<std::wstring> paths, std::vector<std::wstring> known, size_t at, bool at_end) {
  auto* job = new FillJob;
  job->paths = std::move(paths);
  job->known = std::move(known);
  job->at = at;
  job->at_end = at_end;
  return job;
}

}  // namespace

void fill_playlist_later(std::vector<std::wstring> paths, std::vector<std::wstring> known) {
  start_job(new_job(std::move(paths), std::move(known), 0, false));
}

void append_playlist_later(std::vector<std::wstring> paths) { start_job(new_job(std::move(paths), {}, 0, true)); }

void fill_playlist_when_window_is_up(std::vector<std::wstring> paths, std::vector<std::wstring> known) {
  delete g_waiting;
  g_waiting = new_job(std::move(paths), std::move(known), g_playlist.size(), false);
}

void start_waiting_fill() {
  FillJob* job = g_waiting;
  g_waiting = nullptr;
  if (job) start_job(job);
}

void cancel_playlist_fill() { ++g_generation; }

bool playlist_filling() { return g_jobs_out > 0; }

namespace {

void join_list(FillJob* job) {
  SORVELIN_EXPECT_UI_THREAD();
  --g_jobs_out;
  const size_t known = job->known.size();
  const size_t at = job->at_end ? g_playlist.size() : job->at;
  // Only into the list it was read for, still holding what was put in at once.
  bool same = job->generation == g_generation && g_playlist.size() >= at + known && job->entries.size() >= known;
  for (size_t i = 0; same && i < known; ++i) same = g_playlist[at + i] == job->known[i] && job->entries[i] == job->known[i];
  if (same && job->entries.size() > known) {
    const size_t rest = job->entries.size() - known;
    const auto from = job->entries.begin() + static_cast<long>(known);
    g_playlist.insert(g_playlist.begin() + static_cast<long>(at + known), std::make_move_iterator(from),
                      std::make_move_iterator(job->entries.end()));
    if (g_current_index >= static_cast<int>(at + known)) g_current_index += static_cast<int>(rest);
    refresh_status_bar();
    refresh_window_title();
  }
  delete job;
}

}  // namespace

void on_playlist_filled() {
  for (;;) {
    FillJob* job = nullptr;
    {
      std::lock_guard lock(g_worker.lock());
      if (g_done.empty()) return;
      job = g_done.front();
      g_done.pop_front();
    }
    join_list(job);
  }
}

bool stop_playlist_fill(unsigned ms) {
  std::unique_lock lock(g_worker.lock());
  for (FillJob* job : g_jobs) delete job;
  g_jobs.clear();
  for (FillJob* job : g_done) delete job;
  g_done.clear();
  if (!g_worker.stop_locked(lock, ms)) return false;
  // Gone: a window made again may fill again.
  g_jobs_out = 0;
  return true;
}

bool finish_playlist_fill() {
  // The worker reads at the lowest priority, which a busy machine may starve for
  // seconds: what it has not read yet is read here, at once, from copies of its jobs.
  std::vector<FillJob*> left;
  {
    std::unique_lock lock(g_worker.lock());
    if (g_job) {
      left.push_back(new_job(g_job->paths, g_job->known, g_job->at, g_job->at_end));
      left.back()->generation = g_job->generation;
    }
    left.insert(left.end(), g_jobs.begin(), g_jobs.end());
    g_jobs.clear();
    // It drops its own copy at its next line; from here on it hands nothing back.
    g_worker.stop_locked(lock, 0);
  }
  // What it read already, then the rest, in the order asked.
  on_playlist_filled();
  const PlaylistReading whole{SIZE_MAX, nullptr};
  for (FillJob* job : left) {
    if (job->generation == g_generation)
      for (const std::wstring& path : job->paths) append_entries_of(path, job->entries, whole);
    join_list(job);
  }
  return stop_playlist_fill(0);
}
