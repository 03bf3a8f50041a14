// The real program's keys against a real speech-dispatcher kept busy by a second client
// (a short text every 300 ms, as a screen reader's key echo): 200 volume keys in bursts
// of ten and single keys, each one's time from the key to the daemon's start on what it
// said, and whether it got there. The program runs on a desktop of its own (an X server,
// a window manager, a session bus), as in the tests.
// Run with no argument; the daemon is /usr/bin/speech-dispatcher with a recording module.
#include "desktop/desktop_program.h"
#include "support/real_speechd.h"
#include "support/ssip_key_echo.h"
#include "speech_bench_figures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using speech_bench::percentile;
using speech_bench::time_of_day;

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
// A text that begins later than this after its key is counted as late.
constexpr double kLate = 1.0;


struct Key {
  std::string key, text;
  bool must_be_spoken = false;  // a single key, or the last of its burst
  int burst = -1;
  double pressed_at = 0;
  double said_at = -1;  // in the program's speech log
  double reached_at = -1;
};

// Notes when each line first appears in the program's speech log ("say!\tTEXT").
class SpeechLogWatch {
 public:
  void start(const fs::path& log) {
    thread_ = std::thread([this, log] {
      size_t read = 0;
      while (!stop_) {
        const std::string text = test_files::read_text(log);
        const double now = time_of_day();
        for (size_t end; read < text.size() && (end = text.find('\n', read)) != std::string::npos; read = end + 1) {
          const std::string line = text.substr(read, end - read);
          const size_t tab = line.find('\t');
          if (tab == std::string::npos) continue;
          std::lock_guard<std::mutex> hold(lock_);
          first_seen_.emplace(line.substr(tab + 1), now);
        }
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double seen(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = first_seen_.find(text);
    return found == first_seen_.end() ? -1 : found->second;
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::map<std::string, double> first_seen_;
};

// Bursts of ten volume keys and single keys, all up from 0 % with amplification
// allowed, so that every key's text is its own.
std::vector<Key> key_table() {
  std::vector<Key> table;
  int volume = 0, singles = 0;
  const auto add = [&](int burst, bool must) {
    volume += 2;
    table.push_back({"ctrl+Up", "Volume " + std::to_string(volume) + "%", must, burst});
  };
  for (int b = 0; b < kBursts; ++b) {
    for (int k = 0; k < kBurstKeys; ++k) add(b, k == kBurstKeys - 1);
    const int count = b == kBursts - 1 ? kSingles - singles : kSingles / kBursts;
    for (int s = 0; s < count; ++s, ++singles) add(-1, true);
  }
  return table;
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
      << "[Playback]\r\nVolume=0\r\nAllowAmplify=1\r\n" << desktop_test::offline_services();
  auto env = desktop_test::program_environment(desktop, root, "en", false);
  env["SPEECHD_ADDRESS"] = daemon.address();
  const pid_t program = desktop_test::start_program_in(root, {"tone.wav"}, env);
  if (program <= 0 || !desktop.wait_for([&] { return desktop.keyboard_owner() == program; }, 30))
    return fail("the program did not come up with the keyboard");
  std::this_thread::sleep_for(2s);  // its start spoken, the daemon busy with the echo
  SpeechLogWatch said;
  said.start(root / "speech.log");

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
  said.stop();

  std::map<std::string, double> began;
  int echo_texts = 0;
  for (const auto& [at, text] : daemon.began_at()) {
    if (text.rfind("echo ", 0) == 0)
      ++echo_texts;
    else
      began.emplace(text, at);
  }
  daemon.stop();
  const auto after = [](double at, double pressed) { return at < pressed - 43200 ? at + 86400 : at; };
  for (Key& k : table) {
    if (const auto found = began.find(k.text); found != began.end()) k.reached_at = after(found->second, k.pressed_at);
    if (const double at = said.seen(k.text); at >= 0) k.said_at = after(at, k.pressed_at);
  }

  std::printf("%-4s %-12s %-5s %-8s %-16s %s\n", "#", "text", "must", "reached", "key to program ms",
              "key to daemon ms");
  std::vector<double> latencies, to_program;
  int lost = 0, late = 0, bursts_last_spoken = 0, replaced = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const Key& k = table[i];
    const bool reached = k.reached_at >= 0;
    const double ms = reached ? (k.reached_at - k.pressed_at) * 1000 : -1;
    if (k.said_at >= 0) to_program.push_back((k.said_at - k.pressed_at) * 1000);
    if (k.must_be_spoken) {
      if (reached) latencies.push_back(ms);
      else ++lost;
      if (reached && ms > kLate * 1000) ++late;
      if (reached && k.burst >= 0) ++bursts_last_spoken;
    } else if (!reached) {
      ++replaced;
    }
    char latency[32] = "-", program_ms[32] = "-";
    if (reached) std::snprintf(latency, sizeof latency, "%.0f", ms);
    if (k.said_at >= 0) std::snprintf(program_ms, sizeof program_ms, "%.0f", (k.said_at - k.pressed_at) * 1000);
    std::printf("%-4zu %-12s %-5s %-8s %-16s %s\n", i + 1, k.text.c_str(), k.must_be_spoken ? "yes" : "no",
                reached ? "yes" : "no", program_ms, latency);
  }
  std::printf("\n%zu keys (Ctrl+Up): %d bursts of %d keys %lld ms apart, %d single keys %lld ms apart; each text %lld ms "
              "to say; second client %d texts every %lld ms (%d began), its slowest reply %.0f ms\n",
              table.size(), kBursts, kBurstKeys, static_cast<long long>(kKeyGap.count()), kSingles,
              static_cast<long long>(kQuiet.count()), static_cast<long long>(kSpeaking.count()), echo.sent(),
              static_cast<long long>(kEchoEvery.count()), echo_texts, echo.slowest_reply_ms());
  std::printf("must be spoken: %zu; lost: %d; later than %.0f ms: %d; last of each burst spoken: %d of %d; "
              "replaced in a burst, not spoken: %d\n",
              latencies.size() + static_cast<size_t>(lost), lost, kLate * 1000, late, bursts_last_spoken, kBursts,
              replaced);
  std::printf("from the key to the program's speech log: median %.0f ms, 90%% %.0f ms, worst %.0f ms\n",
              percentile(to_program, 0.5), percentile(to_program, 0.9), percentile(to_program, 1.0));
  std::printf("from the key to the daemon's start, of those spoken: median %.0f ms, 90%% %.0f ms, worst %.0f ms\n",
              percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 1.0));
  desktop.stop();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return lost == 0 && bursts_last_spoken == kBursts ? 0 : 1;
}
