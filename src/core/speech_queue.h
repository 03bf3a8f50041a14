// Spoken announcements: queued from any thread, handed to the screen-reader kit on the UI
// thread (which only queues them for its speech thread).
#pragma once

#include <string>

struct SpeechQueueItem {
  std::wstring text;
  bool interrupt = false;  // cut off the current speech before this item
};

// Producers, callable from any thread. Texts queued while the queue is off (before
// speech_queue_init, after speech_queue_shutdown, or with no main window) are lost.
void speak_text(const char* utf8, bool interrupt = true);
void speak_text(const std::string& utf8, bool interrupt = true);
void speak_wide(const std::wstring& text, bool interrupt = true);
void speak_wide(const wchar_t* text, bool interrupt = true);

// The main window turns the queue on when it is created.
bool speech_queue_init();
// The main window runs this on WM_SPEECH_QUEUED: everything queued so far is said as
// one utterance, joined with ", ".
void speech_queue_flush();
// The last step of the main window's destruction: speech stops within `ms` and what is
// still queued is dropped unspoken.
constexpr unsigned kSpeechShutdownMs = 350;
void speech_queue_shutdown(unsigned ms = kSpeechShutdownMs);
