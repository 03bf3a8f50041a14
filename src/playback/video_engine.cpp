#include "playback/video_engine.h"

#include "core/app_messages.h"
#include "core/main_window_handles.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "ids/command_ids.h"
#include "platform/win32/win32.h"
#include "playback/libmpv_loader.h"
#include "playback/play_entry.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

mpv_handle* g_mpv = nullptr;
HANDLE g_video_event_thread = nullptr;
std::atomic<double> g_video_time_pos{0.0};
std::atomic<double> g_video_duration{0.0};
std::atomic<bool> g_video_paused{true};
std::atomic<bool> g_video_idle{true};
std::atomic<bool> g_video_eof{false};

namespace {

// One player and what ends it. Shared by the UI thread and the thread that ends it, so
// that a player left to end by itself keeps all it uses.
struct Player {
  mpv_handle* mpv = nullptr;
  std::atomic<bool> events_running{true};
  HANDLE event_thread = nullptr;
  std::mutex lock;
  std::condition_variable ended_changed;
  bool ended = false;
};

// The one g_mpv is; the UI thread's. Never destroyed: an exit that skips the main
// window's end finds its event thread still running.
std::shared_ptr<Player>& g_player = *new std::shared_ptr<Player>;

// Tests play videos with no display and no sound card: SORVELIN_VIDEO_TEST_OUTPUTS=null
// gives the player null video and audio outputs. Read here and nowhere else.
bool test_null_outputs() {
  const char* outputs = std::getenv("SORVELIN_VIDEO_TEST_OUTPUTS");
  return outputs && std::strcmp(outputs, "null") == 0;
}

void set_option(mpv_handle* mpv, const char* name, const char* value) {
  g_mpv_api.set_option_string(mpv, name, value);
}

void set_options(mpv_handle* mpv, HWND host) {
  int64_t wid = win32::native_window_id(host);
  if (wid) g_mpv_api.set_option(mpv, "wid", MPV_FORMAT_INT64, &wid);
  const bool null_outputs = test_null_outputs();
  set_option(mpv, "vo", null_outputs ? "null" : "gpu");
  if (null_outputs) set_option(mpv, "ao", "null");
  // A machine with no hardware renderer (a virtual machine, a plain X server) still
  // shows the video, drawn in software.
  set_option(mpv, "gpu-sw", "yes");
  // Newer releases' default scalers and dithering come out black from Mesa 25's software
  // renderer (llvmpipe, as on Debian 13); their "fast" set, the defaults of older
  // releases, is drawn right there. Older releases lack the profile, refuse it and keep
  // their own defaults.
  set_option(mpv, "profile", "fast");
  set_option(mpv, "hwdec", "auto");
  set_option(mpv, "keep-open", "yes");
  set_option(mpv, "input-default-bindings", "no");
  set_option(mpv, "input-vo-keyboard", "no");
  // The pointer is the main window's: clicks on the video reach it, and it alone hides
  // the pointer in full screen.
  set_option(mpv, "input-cursor", "no");
  set_option(mpv, "cursor-autohide", "no");
  set_option(mpv, "osd-level", "1");
  set_option(mpv, "ytdl", "yes");
  if (!g_ytdlp_path.empty()) {
    std::string path = wide_to_utf8(g_ytdlp_path);
    std::replace(path.begin(), path.end(), '\\', '/');
    set_option(mpv, "script-opts", ("ytdl_hook-ytdl_path=" + path).c_str());
  }
  set_option(mpv, "cache", "yes");
  set_option(mpv, "demuxer-max-bytes", "150MiB");
  set_option(mpv, "sub-auto", "fuzzy");
  // The transport's amplified range goes up to 400 %; the player's own limit is lower.
  set_option(mpv, "volume-max", "400");
}

void post_next_entry() {
  PostMessageW(g_main_window.load(std::memory_order_relaxed), WM_COMMAND, IDM_NEXT, 0);
}

void mirror_property(const mpv_event_property* change) {
  if (!change || !change->name || !change->data) return;
  const std::string name = change->name;
  if (change->format == MPV_FORMAT_DOUBLE) {
    const double value = *static_cast<const double*>(change->data);
    if (name == "time-pos") g_video_time_pos.exchange(value);
    else if (name == "duration") g_video_duration.exchange(value);
  } else if (change->format == MPV_FORMAT_FLAG) {
    const bool value = *static_cast<const int*>(change->data) != 0;
    if (name == "pause") g_video_paused.exchange(value);
    else if (name == "idle-active") g_video_idle.exchange(value);
    else if (name == "eof-reached" && !g_video_eof.exchange(value) && value) post_next_entry();
  }
}

DWORD WINAPI video_event_thread(LPVOID parameter) {
  Player& player = *static_cast<Player*>(parameter);
  while (player.events_running.load()) {
    const mpv_event* event = g_mpv_api.wait_event(player.mpv, 0.1);
    if (!event) continue;
    switch (event->event_id) {
      case MPV_EVENT_SHUTDOWN:
        player.events_running.exchange(false);
        break;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event->data);
        if (end && end->reason == MPV_END_FILE_REASON_EOF) post_next_entry();
        break;
      }
      case MPV_EVENT_FILE_LOADED:
        // The title is read from the file only now; the window shows it.
        PostMessageW(g_main_window.load(std::memory_order_relaxed), WM_VIDEO_FILE_LOADED, 0, 0);
        break;
      case MPV_EVENT_PROPERTY_CHANGE:
        mirror_property(static_cast<const mpv_event_property*>(event->data));
        break;
      default:
        break;
    }
  }
  return 0;
}

// The event thread first, then the core, whose end waits for what the player is doing
// (an open, a script); the player's memory goes with its last owner.
void end_player(std::shared_ptr<Player> player) {
  if (player->event_thread) {
    WaitForSingleObject(player->event_thread, INFINITE);
    CloseHandle(player->event_thread);
    player->event_thread = nullptr;
  }
  g_mpv_api.terminate_destroy(player->mpv);
  std::lock_guard<std::mutex> g(player->lock);
  player->ended = true;
  player->ended_changed.notify_all();
}

}  // namespace

// The extension first: an audio file never loads the library.
bool is_video_file(const std::wstring& path) { return is_video_extension(path) && video_engine_available(); }

bool video_create(HWND host) {
  if (g_mpv) return true;
  if (!load_libmpv()) return false;
  mpv_handle* mpv = g_mpv_api.create();
  if (!mpv) return false;
  set_options(mpv, host);
  if (g_mpv_api.initialize(mpv) < 0) {
    g_mpv_api.destroy(mpv);
    return false;
  }
  g_mpv_api.observe_property(mpv, 0, "time-pos", MPV_FORMAT_DOUBLE);
  g_mpv_api.observe_property(mpv, 0, "duration", MPV_FORMAT_DOUBLE);
  g_mpv_api.observe_property(mpv, 0, "pause", MPV_FORMAT_FLAG);
  g_mpv_api.observe_property(mpv, 0, "idle-active", MPV_FORMAT_FLAG);
  g_mpv_api.observe_property(mpv, 0, "eof-reached", MPV_FORMAT_FLAG);
  auto player = std::make_shared<Player>();
  player->mpv = mpv;
  player->event_thread = CreateThread(nullptr, 0, video_event_thread, player.get(), 0, nullptr);
  if (!player->event_thread) {
    // No thread to hear the player: no player either, and the next video tries again.
    g_mpv_api.terminate_destroy(mpv);
    return false;
  }
  g_player = std::move(player);
  g_mpv = mpv;
  g_video_event_thread = g_player->event_thread;
  return true;
}

bool video_active() { return g_mpv != nullptr; }

bool video_load(const std::wstring& path) {
  if (!g_mpv) return false;
  const std::string utf8 = wide_to_utf8(path);
  g_video_eof.exchange(false);
  g_video_idle.exchange(false);
  // Nothing of the previous video shows while the new one opens.
  g_video_time_pos.exchange(0.0);
  g_video_duration.exchange(0.0);
  const char* command[] = {"loadfile", utf8.c_str(), nullptr};
  return g_mpv_api.command(g_mpv, command) == 0;
}

bool video_load_url(const std::wstring& url) { return video_load(url); }

void video_stop() {
  if (g_mpv) {
    const char* command[] = {"stop", nullptr};
    g_mpv_api.command(g_mpv, command);
  }
  g_video_time_pos.exchange(0.0);
  g_video_duration.exchange(0.0);
  g_video_idle.exchange(true);
}

void video_destroy(DWORD ms) {
  if (!g_player) return;
  const std::shared_ptr<Player> player = std::move(g_player);
  g_mpv = nullptr;
  g_video_event_thread = nullptr;
  player->events_running.exchange(false);
  std::thread ender(end_player, player);
  bool ended = false;
  {
    std::unique_lock<std::mutex> g(player->lock);
    ended = player->ended_changed.wait_for(g, std::chrono::milliseconds(ms), [&] { return player->ended; });
  }
  if (ended) ender.join();
  else ender.detach();
  g_video_time_pos.exchange(0.0);
  g_video_duration.exchange(0.0);
  g_video_paused.exchange(true);
  g_video_idle.exchange(true);
  g_video_eof.exchange(false);
}

double video_position() { return g_video_time_pos.load(); }
double video_duration() { return g_video_duration.load(); }
bool video_is_paused() { return g_mpv && g_video_paused.load() && !g_video_idle.load(); }
bool video_is_playing() { return g_mpv && !g_video_paused.load() && !g_video_idle.load(); }

std::wstring video_media_title() {
  if (!g_mpv) return {};
  char* title = g_mpv_api.get_property_string(g_mpv, "media-title");
  if (!title) return {};
  const std::wstring text = utf8_to_wide(title);
  g_mpv_api.free(title);
  return text;
}
