// The screen-reader kit against a real speech-dispatcher kept busy by a second client
// (a short text every 300 ms, as a screen reader's key echo): 200 announcements in
// bursts of interrupting keys and single texts, each one's time from the call to the
// daemon's start on it, and whether it got there.
// Run with no argument; the daemon is /usr/bin/speech-dispatcher with a recording module.
#include "platform/speech/screen_reader.h"

#include "support/real_speechd.h"
#include "support/ssip_key_echo.h"
#include "speech_bench_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using speech_bench::percentile;
using speech_bench::time_of_day;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each text, ours or the other client's, takes this long to say.
constexpr std::chrono::milliseconds kSpeaking{150};
constexpr std::chrono::milliseconds kEchoEvery{300};
constexpr int kBursts = 15;
constexpr int kBurstKeys = 10;
constexpr std::chrono::milliseconds kKeyGap{30};
constexpr int kSingles = 50;
// After a text that must be spoken, before the next key: time for it to begin.
constexpr std::chrono::milliseconds kQuiet{1500};


struct Announcement {
  std::string text;
  bool interrupt = false;
  bool must_be_spoken = false;  // a single text, or the last of its burst
  int burst = -1;
  double said_at = 0;  // time of day
  double reached_at = -1;
};

// The keys, in order: a burst of interrupting volume keys, then three single texts, and so on.
std::vector<Announcement> key_table() {
  std::vector<Announcement> table;
  int volume = 100, singles = 0;
  for (int b = 0; b < kBursts; ++b) {
    for (int k = 0; k < kBurstKeys; ++k) {
      volume = b % 2 == 0 ? volume - 2 : volume + 2;
      Announcement a;
      a.text = "Volume " + std::to_string(volume) + "% (" + std::to_string(table.size() + 1) + ")";
      a.interrupt = true;
      a.burst = b;
      a.must_be_spoken = k == kBurstKeys - 1;
      table.push_back(a);
    }
    const int count = b == kBursts - 1 ? kSingles - singles : kSingles / kBursts;
    for (int s = 0; s < count; ++s, ++singles) {
      Announcement a;
      a.text = "Track " + std::to_string(singles + 1) + " of 50 (" + std::to_string(table.size() + 1) + ")";
      a.must_be_spoken = true;
      table.push_back(a);
    }
  }
  return table;
}


}  // namespace

int main() {
  if (!real_speechd::installed()) {
    std::fprintf(stderr, "%s is not installed\n", real_speechd::kProgram);
    return 2;
  }
  setenv("TZ", "UTC0", 1);
  std::string pattern = (fs::temp_directory_path() / "speech-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 2;
  const fs::path folder = pattern;
  real_speechd::Daemon daemon;
  std::string why;
  if (!daemon.start(folder, kSpeaking, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  setenv("SPEECHD_ADDRESS", daemon.address().c_str(), 1);
  ssip_test::KeyEcho echo;
  if (!echo.start(folder / "speechd-run" / "speechd.sock", kEchoEvery)) {
    std::fprintf(stderr, "the second client could not speak to the daemon\n");
    return 2;
  }
  std::this_thread::sleep_for(1s);  // the daemon busy before the first key

  std::vector<Announcement> table = key_table();
  for (size_t i = 0; i < table.size(); ++i) {
    Announcement& a = table[i];
    a.said_at = time_of_day();
    screen_reader_say(a.text, a.interrupt);
    const bool burst_goes_on = i + 1 < table.size() && table[i + 1].burst == a.burst && a.burst >= 0;
    std::this_thread::sleep_for(burst_goes_on ? kKeyGap : kQuiet);
  }
  std::this_thread::sleep_for(3s);
  screen_reader_shutdown();
  echo.stop();

  std::map<std::string, double> began;
  for (const auto& [at, text] : daemon.began_at()) began.emplace(text, at);
  daemon.stop();

  std::printf("%-4s %-28s %-9s %-5s %-8s %s\n", "#", "text", "kind", "must", "reached", "latency ms");
  std::vector<double> latencies;
  int lost = 0, bursts_last_spoken = 0, replaced = 0, echo_texts = 0;
  for (const auto& [text, at] : began) echo_texts += text.rfind("echo ", 0) == 0 ? 1 : 0;
  for (size_t i = 0; i < table.size(); ++i) {
    Announcement& a = table[i];
    const auto found = began.find(a.text);
    if (found != began.end()) {
      a.reached_at = found->second;
      if (a.reached_at < a.said_at) a.reached_at += 86400;
    }
    const bool reached = a.reached_at >= 0;
    const double ms = reached ? (a.reached_at - a.said_at) * 1000 : -1;
    if (reached && a.must_be_spoken) latencies.push_back(ms);
    if (!reached && a.must_be_spoken) ++lost;
    if (!reached && !a.must_be_spoken) ++replaced;
    if (reached && a.must_be_spoken && a.burst >= 0) ++bursts_last_spoken;
    char latency[32] = "-";
    if (reached) std::snprintf(latency, sizeof latency, "%.0f", ms);
    std::printf("%-4zu %-28s %-9s %-5s %-8s %s\n", i + 1, a.text.c_str(), a.interrupt ? "interrupt" : "single",
                a.must_be_spoken ? "yes" : "no", reached ? "yes" : "no", latency);
  }
  std::printf("\n%zu announcements: %d bursts of %d interrupting keys %lld ms apart, %d single texts; "
              "each text %lld ms to say; second client %d texts every %lld ms (%d began), its slowest reply %.0f ms\n",
              table.size(), kBursts, kBurstKeys, static_cast<long long>(kKeyGap.count()), kSingles,
              static_cast<long long>(kSpeaking.count()), echo.sent(), static_cast<long long>(kEchoEvery.count()),
              echo_texts, echo.slowest_reply_ms());
  std::printf("must be spoken: %zu; lost: %d; last of each burst spoken: %d of %d; replaced in a burst, not spoken: %d\n",
              latencies.size() + static_cast<size_t>(lost), lost, bursts_last_spoken, kBursts, replaced);
  std::printf("latency from the call to the daemon's start, of those spoken: median %.0f ms, 90%% %.0f ms, worst %.0f ms\n",
              percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 1.0));
  fs::remove_all(folder);
  return lost == 0 && bursts_last_spoken == kBursts ? 0 : 1;
}
