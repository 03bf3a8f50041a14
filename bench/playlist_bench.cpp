// Reading a PLS play list of 1,000 entries against an M3U list of the same entries:
// the PLS reader makes one profile look-up per entry, so each look-up must not cost a
// walk over the whole file.
#include "playback/playlist_files.h"

#include "platform/win32/win32.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// User plus system CPU seconds used by this process so far; time_reads reads it before and after
// its rounds.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Averages for one read of a list file: wall and CPU seconds per read, and the number of entries
// the last read returned.
struct Timing {
  double wall = 0, cpu = 0;
  size_t entries = 0;
};

Timing time_reads(const std::wstring& path, int rounds) {
  Timing t;
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = cpu_seconds();
  // entries is overwritten on every round, so it holds the count from the last read.
  for (int i = 0; i < rounds; ++i) t.entries = load_playlist_file(path).size();
  // The total is divided by rounds, so the printed times are per read rather than per run.
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count() / rounds;
  t.cpu = (cpu_seconds() - cpu) / rounds;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  char tmpl[] = "/tmp/playlist_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  // Both lists are written in the same loop, so they hold the same names in the same order, and
  // the timings compare the readers alone.
  std::ofstream pls(dir + "/list.pls"), m3u(dir + "/list.m3u");
  pls << "[playlist]\n";
  m3u << "#EXTM3U\n";
  for (int n = 1; n <= entries; ++n) {
    // n % 37 spreads the tracks over 37 artist folders; for example, n = 40 gives "Music/Artist
    // 3/Track 40.mp3".
    const std::string name = "Music/Artist " + std::to_string(n % 37) + "/Track " + std::to_string(n) + ".mp3";
    // Each entry gets three keys, File, Title and Length, numbered from 1, so a PLS read makes a
    // separate look-up for each key of each entry.
    pls << "File" << n << "=" << name << "\nTitle" << n << "=Artist - Track " << n << "\nLength" << n << "=215\n";
    m3u << "#EXTINF:215,Artist - Track " << n << "\n" << name << "\n";
  }
  // NumberOfEntries and Version come after all the entries, so a look-up of the count cannot stop
  // early in the file.
  pls << "NumberOfEntries=" << entries << "\nVersion=2\n";
  // The streams are closed before the reads so that both files are complete on disk.
  pls.close();
  m3u.close();
  const Timing p = time_reads(win32::utf8_to_wstring(dir + "/list.pls"), rounds);
  const Timing m = time_reads(win32::utf8_to_wstring(dir + "/list.m3u"), rounds);
  std::printf("%-5s %8s %12s %12s\n", "list", "entries", "wall s", "cpu s");
  std::printf("%-5s %8zu %12.4f %12.4f\n", "PLS", p.entries, p.wall, p.cpu);
  std::printf("%-5s %8zu %12.4f %12.4f\n", "M3U", m.entries, m.wall, m.cpu);
  // Ratio of CPU time per read; 0 is printed when the M3U reads used no measurable CPU time.
  std::printf("PLS/M3U cpu: %.1f x\n", m.cpu > 0 ? p.cpu / m.cpu : 0.0);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
