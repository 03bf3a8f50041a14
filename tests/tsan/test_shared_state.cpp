// What the UI thread shares with other threads, exercised from both sides at once so
// that ThreadSanitizer sees every pair of accesses: the mixing thread running the volume
// and stereo width stages and the end-of-entry callback while the UI thread changes the
// volume, mute, legacy volume, effect values and play flags; speech producers on other
// threads against the UI thread saying and shutting down; posts, sends and signals from
// other threads into the window queue; download batches queued from two threads at once
// while finished transfers are retired.
#include "audio/effect_params.h"
#include "audio/effects_chain.h"
#include "audio/tempo_processor.h"
#include "core/app_messages.h"
#include "ids/command_ids.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "support/fake_ssip_server.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "playback/audio_engine.h"
#include "playback/play_entry.h"
#include "playback/transport.h"
#include "podcasts/download_manager.h"
#include "../support/loopback.h"
#include "../support/media_files.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using test_files::read_text;
using test_files::tone_wav;


std::atomic<int> g_next_notices{0};
std::atomic<int> g_posted_seen{0};
bool g_replay_on_end = false;

// The main window's part: speech, the end of an entry, and posts counted.
LRESULT CALLBACK main_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SPEECH_QUEUED:
      speech_queue_flush();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == IDM_NEXT) {
        ++g_next_notices;
        if (g_replay_on_end) play_index(0, true);
      }
      return 0;
    case WM_APP:
      ++g_posted_seen;
      return 0;
    case WM_DOWNLOAD_FINISHED:
      DownloadManager::instance().on_download_finished(static_cast<int32_t>(wp), lp != 0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

class SharedStateTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvelin-tsan-XXXXXX";
    root = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("SORVELIN_SPEECH_LOG", (root / "speech.log").c_str(), 1);
    set_module_path_for_tests((root / "sorvelin").wstring());
    init_translations();
    load_settings();
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = main_proc;
      wc.lpszClassName = L"SharedStateMain";
      registered = RegisterClassExW(&wc) != 0;
    }
    g_main_window = CreateWindowExW(0, L"SharedStateMain", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(static_cast<HWND>(g_main_window), nullptr);
  }
  void TearDown() override {
    g_replay_on_end = false;
    DestroyWindow(g_main_window);
    g_main_window = nullptr;
    unsetenv("SORVELIN_SPEECH_LOG");
    fs::remove_all(root);
  }
  // Starts the engine and plays `seconds` of tone through the effects chain.
  void play_tone(double seconds) {
    ASSERT_TRUE(audio_init(g_main_window));
    const fs::path file = root / "tone.wav";
    std::ofstream(file, std::ios::binary) << tone_wav(seconds);
    g_playlist = {file.wstring()};
    g_current_index = -1;
    play_index(0, true);
    ASSERT_NE(g_output_stream, 0u);
  }
  void stop_engine() {
    release_audio_entry(true);
    destroy_tempo_processor();
    audio_shutdown();
  }
  fs::path root;
};

// Counts the blocks the mixing thread runs through the stages. Relaxed: watching it
// orders nothing between the threads, so every unguarded access stays visible.
std::atomic<int> g_blocks{0};
void CALLBACK count_block(HDSP, DWORD, void*, DWORD, void*) { g_blocks.fetch_add(1, std::memory_order_relaxed); }

// Waits for the mixer to run `blocks` more blocks without touching anything it locks.
bool wait_blocks(int blocks) {
  const int target = g_blocks.load(std::memory_order_relaxed) + blocks;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_blocks.load(std::memory_order_relaxed) < target) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST_F(SharedStateTest, TheMixerRunsTheVolumeAndWidthStagesWhileTheUiThreadChangesThem) {
  set_effect_group_enabled(GROUP_STEREO_WIDTH, true);
  play_tone(60);
  ASSERT_NE(BASS_ChannelSetDSP(g_output_stream, count_block, nullptr, -1000), 0u);
  // Each round changes everything the stages read, then lets the mixer run them.
  for (int round = 0; round < 40; ++round) {
    set_volume(0.2f + 0.02f * (round % 10));
    toggle_mute();
    set_effect_param(PARAM_STEREO_WIDTH, 50.0f + round);
    g_legacy_volume = round % 3 == 0;
    ASSERT_TRUE(wait_blocks(2)) << "round " << round;
  }
  g_legacy_volume = false;
  if (g_muted) toggle_mute();
  set_effect_group_enabled(GROUP_STEREO_WIDTH, false);
  stop_engine();
}

TEST_F(SharedStateTest, TheEndOfAnEntryReadsThePlayFlagsWhileTheUiThreadChangesThem) {
  g_replay_on_end = true;
  play_tone(0.15);
  int round = 0;
  ASSERT_TRUE(win32_test::pump_until(
      [&] {
        g_auto_advance = round % 2 == 0;
        g_repeat_mode = round % 3;
        ++round;
        return g_next_notices.load() >= 6;
      },
      60000));
  g_replay_on_end = false;
  g_auto_advance = true;
  g_repeat_mode = 0;
  stop_engine();
}

TEST_F(SharedStateTest, SpeechFromOtherThreadsIsSaidOnTheUiThreadAndDroppedAfterTheShutdown) {
  // A server that answers, so the kit's speech thread talks to it meanwhile.
  fake_ssip::Server server(fake_ssip::Form::Good);
  ASSERT_TRUE(server.start(root / "speechd.sock"));
  setenv("SPEECHD_ADDRESS", server.address().c_str(), 1);
  ASSERT_TRUE(speech_queue_init());
  constexpr int kThreads = 4, kTexts = 50;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([t] {
      for (int i = 0; i < kTexts; ++i) speak_text("t" + std::to_string(t) + "-" + std::to_string(i), false);
    });
  for (std::thread& p : producers) p.join();
  // Everything queued is said, in a few utterances.
  const fs::path log = root / "speech.log";
  ASSERT_TRUE(win32_test::pump_until([&] { return read_text(log).find("t3-49") != std::string::npos; }, 20000));
  const std::string said = read_text(log);
  for (int t = 0; t < kThreads; ++t) EXPECT_NE(said.find("t" + std::to_string(t) + "-49"), std::string::npos);

  // Producers still running while the UI thread shuts the queue down.
  producers.clear();
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([] {
      for (int i = 0; i < 500; ++i) speak_text("late", false);
    });
  ASSERT_TRUE(win32_test::pump_until([&] { return read_text(log).find("late") != std::string::npos; }, 20000));
  speech_queue_shutdown();
  for (std::thread& p : producers) p.join();
  const size_t length = read_text(log).size();
  win32_test::pump();
  EXPECT_EQ(read_text(log).size(), length) << "nothing is said after the shutdown";
  EXPECT_FALSE(server.heard().empty());
  server.stop();
}

BOOL WINAPI count_signal(DWORD) {
  PostMessageW(g_main_window, WM_APP, 0, 0);
  return TRUE;
}

TEST_F(SharedStateTest, PostsSendsAndSignalsFromOtherThreadsReachTheUiThread) {
  constexpr int kThreads = 4, kPosts = 200;
  g_posted_seen = 0;
  SetConsoleCtrlHandler(count_signal, TRUE);
  std::atomic<int> sent{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&sent, t] {
      HWND window = g_main_window;
      for (int i = 0; i < kPosts; ++i) {
        PostMessageW(window, WM_APP, 0, 0);
        if (i % 50 == 0) sent += SendMessageW(window, WM_NULL, 0, 0) == 0 ? 1 : 0;
      }
      if (t == 0) raise(SIGTERM);
    });
  // The UI thread meanwhile waits in its queue, as the main loop does.
  ASSERT_TRUE(win32_test::pump_until([&] { return g_posted_seen.load() == kThreads * kPosts + 1; }, 30000))
      << g_posted_seen.load();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(sent.load(), kThreads * (kPosts / 50));
  SetConsoleCtrlHandler(count_signal, FALSE);
}

// Two batches queued from two threads, the UI thread's own and another one's, with
// nothing between them that orders one after the other (a relaxed flag only says the
// other one is done), so that ThreadSanitizer sees every access the queue makes
// unguarded. Each is taken whole, then the UI thread retires the transfers (each
// refused at once) and the run ends with one announcement.
TEST_F(SharedStateTest, DownloadBatchesQueuedFromTwoThreadsAreEachTakenWhole) {
  ASSERT_TRUE(speech_queue_init());
  constexpr int kEach = 8;
  const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(test_http::closed_port()) + L"/ep/";
  auto batch = [&](const std::wstring& name) {
    std::vector<DownloadRequest> requests;
    for (int i = 0; i < kEach; ++i) {
      const std::wstring file = name + std::to_wstring(i) + L".mp3";
      requests.push_back({(root / file).wstring(), base + file});
    }
    return requests;
  };
  const std::vector<DownloadRequest> first = batch(L"a"), second = batch(L"b");
  DownloadManager& manager = DownloadManager::instance();
  std::atomic<bool> queued{false};
  std::thread other([&] {
    manager.enqueue_batch(second);
    queued.store(true, std::memory_order_relaxed);
  });
  while (!queued.load(std::memory_order_relaxed)) std::this_thread::yield();
  manager.enqueue_batch(first);
  // Nothing was retired yet: that happens on the UI thread, from its queue.
  EXPECT_EQ(manager.active_count(), 3u);
  EXPECT_EQ(manager.pending_count(), size_t(2 * kEach - 3));
  ASSERT_TRUE(win32_test::pump_until([&] { return manager.active_count() == 0 && manager.pending_count() == 0; },
                                     60000))
      << manager.active_count() << " running, " << manager.pending_count() << " waiting";
  other.join();
  const fs::path log = root / "speech.log";
  ASSERT_TRUE(win32_test::pump_until([&] { return read_text(log).find("failed") != std::string::npos; }, 20000));
  EXPECT_NE(read_text(log).find("0 complete, 16 failed"), std::string::npos) << read_text(log);
  manager.shutdown();
  speech_queue_shutdown();
}

}  // namespace
