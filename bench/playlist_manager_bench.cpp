// The Playlist Manager over a play list of 100,000 entries, on an offscreen window:
// opening the dialog until its filled list has been drawn, saving the list as M3U
// through the Save button, and the keys that refill the whole list (Delete, Alt+Down,
// Ctrl+A) once each.
#include "app/playlist_manager.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "resources/dialog_playlist_manager.h"
#include "resources/resources.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// User plus system CPU seconds used by this process so far, which every Stopwatch reads when it is
// made and when it prints.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Both clocks start when the object is constructed, so each Stopwatch is declared just before the
// step it measures, and print reports the time elapsed since then.
struct Stopwatch {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = cpu_seconds();
  void print(const char* what) const {
    std::printf("%-40s wall %8.3f s  cpu %8.3f s\n", what,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), cpu_seconds() - cpu);
  }
};

// The key press and the pumping of the messages it causes are timed together, so the refill of the
// list it sets off falls inside the measure.
void press(int key, int modifiers, const char* what) {
  Stopwatch watch;
  win32_test::press_key(key, modifiers);
  win32_test::pump();
  watch.print(what);
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is used only when none is already set, because the last argument 0
  // keeps an existing value.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  win32_test::init(argc, argv);
  const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  init_translations();
  register_resources();
  // n % 97 and n % 13 spread the paths over 97 artist folders and 13 album folders; for example, n
  // = 100 gives Artist 3/Album 9/100.
  for (int n = 0; n < entries; ++n)
    g_playlist.push_back(L"/home/user/Music/Artist " + std::to_wstring(n % 97) + L"/Album " +
                         std::to_wstring(n % 13) + L"/" + std::to_wstring(n) + L" - A Track With A Name.mp3");
  // The current entry sits in the middle of the list.
  g_current_index = entries / 2;
  char folder[] = "/tmp/playlist_manager_bench_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string saved = std::string(folder) + "/list.m3u";

  Stopwatch opening;
  // Every measurement happens inside this handler, which is registered before cmd_playlist_manager
  // opens the dialog and ends by closing it with IDCANCEL.
  win32_test::on_next_dialog([&](HWND dialog) {
    // Pumping first lets the list fill and draw, so the opening time runs until the list has been
    // drawn.
    win32_test::pump();
    opening.print("opening the dialog, list drawn");
    const HWND list = GetDlgItem(dialog, IDC_PLAYLIST_LIST);
    std::printf("items %ld, selected %ld\n", static_cast<long>(SendMessageW(list, LB_GETCOUNT, 0, 0)),
                static_cast<long>(SendMessageW(list, LB_GETCARETINDEX, 0, 0)));

    // The answer is queued before the click, so the file dialog that the Save button opens returns
    // this path straight away.
    win32_test::answer_next_file_dialog({win32::utf8_to_wstring(saved.c_str())});
    Stopwatch saving;
    SendMessageW(GetDlgItem(dialog, IDC_PLAYLIST_SAVE), BM_CLICK, 0, 0);
    win32_test::pump();
    saving.print("saving through the Save button");
    struct stat info{};
    // Prints -1 when stat fails, that is, when no file was saved at the path.
    std::printf("saved %lld bytes\n", stat(saved.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1LL);

    // Focus goes to the list so that the key presses that follow reach it.
    SetFocus(list);
    win32_test::pump();
    press(VK_DELETE, win32_test::NONE, "Delete of one entry (refill)");
    press(VK_DOWN, win32_test::ALT, "Alt+Down of one entry (refill)");
    press('A', win32_test::CTRL, "Ctrl+A");
    Stopwatch closing;
    // IDCANCEL is sent as a WM_COMMAND, the same command that Escape gives in a dialog.
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    win32_test::pump();
    closing.print("Escape");
  });
  cmd_playlist_manager();
  // Printed after the dialog has closed, so any change the key presses made to g_playlist shows
  // here.
  std::printf("entries after: %zu\n", g_playlist.size());
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
  return 0;
}
