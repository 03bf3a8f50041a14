// The real program started as a user starts it, from a fresh folder of its own each
// round: how long until its window is there (found by its class, as a second start finds
// it) and until the first sound (the first sample not zero in the SDL disk driver's file). Rows: a
// start with file types off and on (a first start: nothing registered yet), a play list
// of 100,000 entries restored, given on the command line, and handed to the running
// window by a second start. Each row prints its ratio to the row it is measured against.
//   start_bench PROGRAM [rounds] [entries]
#include "bench_files.h"

#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

pid_t start(const std::vector<std::string>& args, const fs::path& output) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 1);
  dup2(fd, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Waits at most 60 s for `done`; the seconds it took, or -1.
template <typename F>
double time_until(Clock::time_point t0, F done) {
  while (seconds_since(t0) < 60) {
    if (done()) return seconds_since(t0);
    usleep(2000);
  }
  return -1;
}

// The device writes silence while nothing plays: the sound is the first byte not zero.
// A device opened anew for a play starts its file again: it is read again from its start.
struct SoundWatch {
  fs::path raw;
  std::streamoff read = 0;
  bool operator()() {
    std::ifstream in(raw, std::ios::binary | std::ios::ate);
    if (!in) return false;
    if (in.tellg() < read) read = 0;
    in.seekg(read);
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      const std::streamsize n = in.gcount();
      for (std::streamsize i = 0; i < n; ++i)
        if (buffer[i] != 0) return true;
      read += n;
    }
    return false;
  }
};

void end(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

struct Figures {
  std::vector<double> window, sound;
};

void print_spread(const char* what, std::vector<double> v) {
  if (v.empty() || std::count(v.begin(), v.end(), -1.0)) {
    std::printf("  %-14s  (not seen)", what);
    return;
  }
  std::sort(v.begin(), v.end());
  std::printf("  %-6s %6.3f s [%5.3f-%5.3f]", what, v[v.size() / 2], v.front(), v.back());
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "start_bench PROGRAM [rounds] [entries]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  win32_test::init(argc, argv);
  const std::string program = fs::absolute(argv[1]).string();
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int entries = argc > 3 ? std::atoi(argv[3]) : 100000;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path top = fs::path(tmp && *tmp ? tmp : "/tmp") / ("start_bench." + std::to_string(getpid()));
  fs::create_directories(top);
  std::ofstream(top / "tone.wav", std::ios::binary) << bench_files::tone_wav(60);
  {
    std::ofstream m3u(top / "list.m3u");
    m3u << "#EXTM3U\n" << (top / "tone.wav").string() << "\n";
    for (int i = 1; i < entries; ++i)
      m3u << "#EXTINF:215,Artist - Track " << i << "\n" << bench_files::music_file(i) << "\n";
  }
  std::string saved_list = "[Playlist]\r\n";
  for (int i = 0; i < entries; ++i)
    saved_list += "Track" + std::to_string(i) + "=" + (i == 0 ? (top / "tone.wav").string() : bench_files::music_file(i)) + "\r\n";
  saved_list += "[State]\r\nTrackCount=" + std::to_string(entries) + "\r\nCurrentTrack=0\r\n";

  enum Row { kTypesOff, kTypesOn, kRestore, kCommandLine, kHandOver, kRows };
  const char* names[kRows] = {"start, file types off", "first start, file types on", "restore of the list",
                              "list on the command line", "list handed to the window"};
  std::map<int, Figures> figures;
  for (int round = 0; round < rounds; ++round) {
    for (int row = 0; row < kRows; ++row) {
      const fs::path root = top / ("r" + std::to_string(round) + "-" + std::to_string(row));
      fs::create_directories(root / "program");
      fs::copy_file(program, root / "program" / "sorvelin");
      std::string ini = "[Playback]\r\nRegisterFileTypes=" + std::string(row == kTypesOn ? "1" : "0") +
                        "\r\nRememberState=" + (row == kRestore ? "1" : "0") + "\r\n";
      if (row == kRestore) ini += saved_list;
      std::ofstream(root / "program" / "Sorvelin.ini", std::ios::binary) << ini;
      setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", (root / "out.raw").c_str(), 1);
      const std::string exe = (root / "program" / "sorvelin").string();
      auto window_up = [] { return FindWindowW(L"SorvelinWindow", nullptr) != nullptr; };
      SoundWatch sounding{root / "out.raw"};
      Figures& f = figures[row];
      if (row == kHandOver) {
        const pid_t first = start({exe}, root / "first.out");
        time_until(Clock::now(), window_up);
        usleep(500000);  // past the start's own batching of files
        const auto t0 = Clock::now();
        const pid_t second = start({exe, (top / "list.m3u").string()}, root / "second.out");
        int status = 0;
        waitpid(second, &status, 0);
        f.window.push_back(seconds_since(t0));  // the second start's exit: the list taken
        f.sound.push_back(time_until(t0, sounding));
        end(first);
      } else {
        std::vector<std::string> args{exe};
        if (row == kCommandLine) args.push_back((top / "list.m3u").string());
        const auto t0 = Clock::now();
        const pid_t pid = start(args, root / "program.out");
        f.window.push_back(time_until(t0, window_up));
        if (row >= kRestore) f.sound.push_back(time_until(t0, sounding));
        end(pid);
      }
      fs::remove_all(root);
    }
  }
  std::printf("%d rounds, %d entries; median [min-max]\n", rounds, entries);
  for (int row = 0; row < kRows; ++row) {
    std::printf("%-28s", names[row]);
    print_spread(row == kHandOver ? "taken" : "window", figures[row].window);
    if (!figures[row].sound.empty()) print_spread("sound", figures[row].sound);
    std::printf("\n");
  }
  const double off = median(figures[kTypesOff].window), restore = median(figures[kRestore].sound);
  std::printf("file types on / off (window): %.2f\n", off > 0 ? median(figures[kTypesOn].window) / off : 0.0);
  std::printf("command line / restore (sound): %.2f\n", restore > 0 ? median(figures[kCommandLine].sound) / restore : 0.0);
  std::printf("hand-over / restore (sound): %.2f\n", restore > 0 ? median(figures[kHandOver].sound) / restore : 0.0);
  fs::remove_all(top);
  return 0;
}
