// A saved play list of 100,000 entries (or the count given) restored at start by the
// real main window, then an M3U of them opened with Ctrl+O, and saved again as it
// closes: how long each takes, and how many times the settings file is rewritten
// (counted by the renames onto it).
#include "bench_files.h"

#include "app/main_window.h"
#include "app/playback_state.h"
#include "app/playlist_fill.h"
#include "ids/command_ids.h"
#include "platform/audiolib/bass.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "resources/resources.h"

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// User plus system CPU seconds used by this process so far, read by each Span when it is made and
// when it reports.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts both clocks when it is constructed; report prints the elapsed times and returns the wall
// seconds, so two spans can be compared.
struct Span {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = cpu_seconds();
  double report(const char* what) const {
    const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    std::printf("%-34s wall %7.3f s   cpu %7.3f s\n", what, w, cpu_seconds() - cpu);
    return w;
  }
};

// Renames onto the settings file seen so far: each is one whole rewrite of it.
int renames_onto(int watch_fd, const char* name) {
  int count = 0;
  // Aligned for inotify_event so that the cast below reads a properly aligned header; one read can
  // return many events.
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    // The descriptor is non-blocking, so once the queue is empty the read fails and the count is
    // returned; each call therefore counts only the renames since the previous call.
    const ssize_t n = read(watch_fd, buffer, sizeof buffer);
    if (n <= 0) return count;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Only renames whose target name matches exactly are counted; an event with len 0 concerns
      // the watched folder itself and carries no name.
      if ((event->mask & IN_MOVED_TO) && event->len && std::strcmp(event->name, name) == 0) ++count;
      // Each event is a fixed header followed by len bytes of name, padding included, so the next
      // one starts right after them.
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  win32_test::init(argc, argv);
  const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  char pattern[] = "/tmp/playlist_restore_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path root = pattern;
  // Both XDG folders, and the module path below, are pointed at the temporary root before
  // load_settings runs.
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  set_module_path_for_tests((root / "sorvelin").wstring());
  // The only entry written to disk as a real file; every other path in the list is never created.
  std::ofstream(root / "current.wav", std::ios::binary) << bench_files::tone_wav(60);
  const int current = entries / 2;
  {
    std::ofstream ini(root / "Sorvelin.ini", std::ios::binary);
    ini << "[Playback]\nRememberState=1\n[Playlist]\n";
    for (int i = 0; i < entries; ++i) {
      ini << "Track" << i << "=";
      if (i == current)
        ini << (root / "current.wav").string();
      else
        ini << "/home/listener/Music/Artist " << i % 97 << "/Album " << i % 13 << "/" << i << " - Track.mp3";
      ini << "\n";
    }
    // TrackCount repeats the number of TrackN keys, and CurrentTrack names the index of the WAV
    // entry.
    ini << "[State]\nTrackCount=" << entries << "\nCurrentTrack=" << current << "\nLastPosition=12.50\n";
  }
  std::printf("settings file of %d entries, %ju bytes\n", entries,
              uintmax_t(std::filesystem::file_size(root / "Sorvelin.ini")));

  // Non-blocking, so that renames_onto returns once the pending events have been drained.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The folder is watched, not the file, so every rename whose target is the settings file is
  // caught, even when the file is replaced.
  inotify_add_watch(watch, root.c_str(), IN_MOVED_TO);

  init_translations();
  // Times loading the settings, registering resources, and creating and showing the main window,
  // all together.
  Span start;
  load_settings();
  register_resources();
  register_main_window_class(GetModuleHandleW(nullptr));
  HWND main = create_main_window(GetModuleHandleW(nullptr));
  ShowWindow(main, SW_SHOW);
  start.report("settings and main window");
  // Drains the renames so far, so the restore's count below starts from zero.
  const int writes_before = renames_onto(watch, "Sorvelin.ini");

  Span restore;
  load_playback_state();
  const double restored = restore.report("restore of the play list");
  // Pumped after the restore's timing is taken, so any messages it posted are handled before its
  // renames are counted.
  win32_test::pump();
  const int writes_by_restore = renames_onto(watch, "Sorvelin.ini");
  std::printf("restored %zu entries, entry %d current, playing from %s\n", g_playlist.size(), g_current_index,
              g_output_stream ? "its saved position" : "nowhere");

  // Ctrl+O of an M3U of the same entries: how long the window is held by it (the first
  // entry then plays), and how long until the list is whole behind it.
  {
    std::ofstream m3u(root / "list.m3u");
    // The first line is the WAV with no EXTINF line before it, then entries 1 to entries-1 follow,
    // so the list holds entries entries with only the first one playable.
    m3u << "#EXTM3U\n" << (root / "current.wav").string() << "\n";
    for (int i = 1; i < entries; ++i)
      m3u << "#EXTINF:215,Track " << i << "\n/home/listener/Music/Artist " << i % 97 << "/Album " << i % 13 << "/" << i
          << " - Track.mp3\n";
  }
  // Queued before the command, so the open dialog of IDM_OPEN_FILES returns the M3U without
  // waiting.
  win32_test::answer_next_file_dialog({(root / "list.m3u").wstring()});
  Span open;
  // SendMessageW returns only once the command has been handled, so the span measures how long the
  // window is held by it.
  SendMessageW(main, WM_COMMAND, IDM_OPEN_FILES, 0);
  const double held = open.report("Ctrl+O of the M3U: window held");
  // Checks whether playback of the first entry has started by the time the window is free again.
  const bool playing = g_output_stream && BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING;
  std::printf("first entry %s, %zu entries in the list so far\n", playing ? "playing" : "not playing", g_playlist.size());
  // Pumps messages until the fill is done, with 60000 passed to pump_until as its limit; the open
  // span keeps running through it.
  win32_test::pump_until([] { return !playlist_filling(); }, 60000);
  open.report("Ctrl+O of the M3U: list whole");
  // Ratio of the time the window was held to the restore's wall time, or 0 when the restore took
  // no measurable time.
  std::printf("opened %zu entries; Ctrl+O held / restore: %.2f\n", g_playlist.size(), restored > 0 ? held / restored : 0.0);
  // Becomes the exit status: the run passes only when the opened list has every entry.
  const bool opened_whole = g_playlist.size() == size_t(entries);

  Span close;
  // The close span includes the pump after the destruction, so the saving of state and settings is
  // counted in it.
  DestroyWindow(main);
  win32_test::pump();
  close.report("close (state and settings saved)");
  const int writes_by_close = renames_onto(watch, "Sorvelin.ini");
  std::printf("settings file rewritten: %d before the restore, %d by the restore, %d by the close\n", writes_before,
              writes_by_restore, writes_by_close);
  ::close(watch);
  // Removes the whole temporary root, including the settings file, the WAV and the M3U.
  std::filesystem::remove_all(root);
  return opened_whole ? 0 : 1;
}
