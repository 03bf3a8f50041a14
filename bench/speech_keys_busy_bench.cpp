// The real program's keys against a real speech-dispatcher kept busy by a second client
// (a short text every 300 ms, as a screen reader's key echo): 200 volume keys in bursts
// of ten and single keys, each one's time from the key to the daemon's start on what it
// said, and whether it got there. The program runs on a desktop of its own (an X server,
// a window manager, a session bus), as in the tests.
// Run with no argument; the daemon is /usr/bin/speech-dispatcher with a recording module.
#include "desktop/desktop_program.h"
#include "support/real_speechd.h"
#include "support/ssip_key_echo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kSpeaking{150};
constexpr std::chrono::milliseconds kEchoEvery{300};
constexpr int kBursts = 15;
constexpr int kBurstKeys = 10;
constexpr std::chrono::milliseconds kKeyGap{30};
constexpr int kSingles = 50;
// After a key whose text must be spoken, before the next: time for it to begin.
constexpr std::chrono::milliseconds kQuiet{1500};
constexpr int kStartVolume = 60;
// A text that begins later than this after its key is not counted as reached.
constexpr double kLate = 1.4;

// Seconds since midnight UTC; the daemon runs with TZ=UTC0 so that its record agrees.
double time_of_day() {
  const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds - 86400.0 * static_cast<double>(static_cast<long long>(seconds / 86400.0));
}

struct Key {
  std::string key, text;
  bool must_be_spoken = false;  // a single key, or the last of its burst
  int burst = -1;
  double pressed_at = 0;
  double reached_at = -1;
};

// A burst of ten volume keys down, some single keys, a burst up, and so on.
std::vector<Key> key_table() {
  std::vector<Key> table;
  int volume = kStartVolume, singles = 0;
  const auto add = [&](bool up, int burst, bool must) {
    volume += up ? 2 : -2;
    table.push_back({up ? "ctrl+Up" : "ctrl+Down", "Volume " + std::to_string(volume) + "%", must, burst});
  };
  for (int b = 0; b < kBursts; ++b) {
    for (int k = 0; k < kBurstKeys; ++k) add(b % 2 == 1, b, k == kBurstKeys - 1);
    const int count = b == kBursts - 1 ? kSingles - singles : kSingles / kBursts;
    for (int s = 0; s < count; ++s, ++singles) add(singles % 2 == 0, -1, true);
  }
  return table;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[i];
}

int fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 2;
}

}  // namespace

int main() {
  if (!real_speechd::installed()) return fail(std::string(real_speechd::kProgram) + " is not installed");
  setenv("TZ", "UTC0", 1);
  const fs::path root = desktop_test::program_folder((fs::temp_directory_path() / "speech-keys-XXXXXX").string());
  std::ofstream(root / "tone.wav", std::ios::binary) << test_files::tone_wav(600, 22050, 1);
  desktop_test::Desktop desktop;
  real_speechd::Daemon daemon;
  std::string why;
  if (!desktop.start(root, &why)) return fail(why);
  if (!daemon.start(root, kSpeaking, &why)) return fail(why);
  ssip_test::KeyEcho echo;
  if (!echo.start(root / "speechd-run" / "speechd.sock", kEchoEvery)) return fail("the second client cannot speak");

  std::ofstream(root / "exe" / "Sorvelin.ini", std::ios::binary)
      << "[Playback]\r\nVolume=" << kStartVolume << "\r\n" << desktop_test::offline_services();
  auto env = desktop_test::program_environment(desktop, root, "en", false);
  env["SPEECHD_ADDRESS"] = daemon.address();
  const pid_t program = desktop_test::start_program_in(root, {"tone.wav"}, env);
  if (program <= 0 || !desktop.wait_for([&] { return desktop.keyboard_owner() == program; }, 30))
    return fail("the program did not come up with the keyboard");
  std::this_thread::sleep_for(2s);  // its start spoken, the daemon busy with the echo

  std::vector<Key> table = key_table();
  for (size_t i = 0; i < table.size(); ++i) {
    table[i].pressed_at = time_of_day();
    desktop.key(table[i].key);
    const bool burst_goes_on = table[i].burst >= 0 && i + 1 < table.size() && table[i + 1].burst == table[i].burst;
    std::this_thread::sleep_for(burst_goes_on ? kKeyGap : kQuiet);
  }
  std::this_thread::sleep_for(3s);
  desktop_test::end_program(program);
  echo.stop();

  // Ours, in the order the daemon began them; each key takes the first after the one
  // before that has its text and began after it was pressed, before the next quiet gap
  // ended (a text that comes later counts as lost).
  std::vector<std::pair<double, std::string>> ours;
  int echo_texts = 0;
  for (const auto& entry : daemon.began_at()) {
    if (entry.second.rfind("echo ", 0) == 0)
      ++echo_texts;
    else
      ours.push_back(entry);
  }
  daemon.stop();
  size_t cursor = 0;
  for (Key& k : table)
    for (size_t j = cursor; j < ours.size(); ++j) {
      double at = ours[j].first;
      if (at < k.pressed_at - 43200) at += 86400;
      if (at > k.pressed_at + kLate) break;
      if (ours[j].second == k.text && at >= k.pressed_at) {
        k.reached_at = at;
        cursor = j + 1;
        break;
      }
    }

  std::printf("%-4s %-10s %-12s %-5s %-8s %s\n", "#", "key", "text", "must", "reached", "key to daemon ms");
  std::vector<double> latencies;
  int lost = 0, bursts_last_spoken = 0, replaced = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const Key& k = table[i];
    const bool reached = k.reached_at >= 0;
    const double ms = reached ? (k.reached_at - k.pressed_at) * 1000 : -1;
    if (k.must_be_spoken) {
      if (reached) latencies.push_back(ms);
      else ++lost;
      if (reached && k.burst >= 0) ++bursts_last_spoken;
    } else if (!reached) {
      ++replaced;
    }
    char latency[32] = "-";
    if (reached) std::snprintf(latency, sizeof latency, "%.0f", ms);
    std::printf("%-4zu %-10s %-12s %-5s %-8s %s\n", i + 1, k.key.c_str(), k.text.c_str(), k.must_be_spoken ? "yes" : "no",
                reached ? "yes" : "no", latency);
  }
  std::printf("\n%zu keys: %d bursts of %d volume keys %lld ms apart, %d single keys %lld ms apart; each text %lld ms "
              "to say; second client %d texts every %lld ms (%d began), its slowest reply %.0f ms\n",
              table.size(), kBursts, kBurstKeys, static_cast<long long>(kKeyGap.count()), kSingles,
              static_cast<long long>(kQuiet.count()), static_cast<long long>(kSpeaking.count()), echo.sent(),
              static_cast<long long>(kEchoEvery.count()), echo_texts, echo.slowest_reply_ms());
  std::printf("must be spoken: %zu; lost: %d; last of each burst spoken: %d of %d; replaced in a burst, not spoken: %d\n",
              latencies.size() + static_cast<size_t>(lost), lost, bursts_last_spoken, kBursts, replaced);
  std::printf("from the key to the daemon's start, of those spoken: median %.0f ms, 90%% %.0f ms, worst %.0f ms\n",
              percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 1.0));
  desktop.stop();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return lost == 0 && bursts_last_spoken == kBursts ? 0 : 1;
}
