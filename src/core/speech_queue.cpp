#include "core/speech_queue.h"

#include "core/app_messages.h"
#include "core/main_window_handles.h"
#include "core/text_utils.h"
#include "platform/speech/screen_reader.h"
#include "platform/win32/win32_threads.h"
#include "platform/win32/win32_window.h"

#include <atomic>
#include <deque>

namespace {

// Producers on other threads may still queue while the process exits: never destroyed.
std::deque<SpeechQueueItem>& pending_items() {
  static auto* items = new std::deque<SpeechQueueItem>;
  return *items;
}
CRITICAL_SECTION g_speech_lock;
bool g_speech_lock_ready = false;
// Producers on other threads read it without the lock.
std::atomic<bool> g_speech_enabled{false};

template <typename MakeText>
void queue_item(bool interrupt, MakeText make_text) {
  const HWND window = g_main_window.load(std::memory_order_relaxed);
  if (!g_speech_enabled || !window) return;
  EnterCriticalSection(&g_speech_lock);
  // Checked again under the lock: a text racing the shutdown is dropped, not kept.
  const bool enabled = g_speech_enabled;
  if (enabled) pending_items().push_back(SpeechQueueItem{make_text(), interrupt});
  LeaveCriticalSection(&g_speech_lock);
  // One message per item; a later one may find the queue already drained.
  if (enabled) PostMessageW(window, WM_SPEECH_QUEUED, 0, 0);
}

}  // namespace

void speak_text(const char* utf8, bool interrupt) {
  if (!utf8) return;
  queue_item(interrupt, [utf8] { return utf8_to_wide(utf8); });
}

void speak_text(const std::string& utf8, bool interrupt) { speak_text(utf8.c_str(), interrupt); }

void speak_wide(const std::wstring& text, bool interrupt) {
  queue_item(interrupt, [&text] { return text; });
}

void speak_wide(const wchar_t* text, bool interrupt) {
  if (!text) return;
  queue_item(interrupt, [text] { return std::wstring(text); });
}

bool speech_queue_init() {
  screen_reader_set_client_name("sorvelin");
  if (!g_speech_lock_ready) InitializeCriticalSection(&g_speech_lock);
  g_speech_lock_ready = true;
  g_speech_enabled = true;
  return true;
}

void speech_queue_flush() {
  if (!g_speech_enabled) return;
  std::wstring joined;
  EnterCriticalSection(&g_speech_lock);
  if (pending_items().empty()) {
    LeaveCriticalSection(&g_speech_lock);
    return;
  }
  // Only the oldest item decides whether the current speech is cut off.
  const bool interrupt = pending_items().front().interrupt;
  while (!pending_items().empty()) {
    if (!joined.empty()) joined += L", ";
    joined += pending_items().front().text;
    pending_items().pop_front();
  }
  LeaveCriticalSection(&g_speech_lock);
  if (joined.empty()) return;
  if (interrupt) screen_reader_stop();
  screen_reader_say(joined.c_str(), interrupt);
}

void speech_queue_shutdown(unsigned ms) {
  if (g_speech_enabled) {
    screen_reader_stop();
    screen_reader_shutdown(ms);
    g_speech_enabled = false;
  }
  if (g_speech_lock_ready) {
    EnterCriticalSection(&g_speech_lock);
    pending_items().clear();
    LeaveCriticalSection(&g_speech_lock);
    // The lock itself stays: a producer that passed the enabled check just before the
    // shutdown may still enter it.
  }
}
