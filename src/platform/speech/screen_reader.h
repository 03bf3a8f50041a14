// The screen-reader kit: hands announcements to the desktop's speech server.
// Callers only queue: a speech thread of the kit talks to the server, each exchange
// within a short limit, so a server that stalls never holds the caller.
#pragma once

#include <string>

// Speaks the text after what is queued; with `interrupt`, whatever is being spoken and
// queued is cancelled first. The speech log is written at the call. False when the kit
// knows no server is there just now (the text is then only logged).
bool screen_reader_say(const std::string& utf8_text, bool interrupt);
bool screen_reader_say(const wchar_t* text, bool interrupt);

// Silences speech now, queued speech included.
bool screen_reader_stop();

// The client name the speech server knows the caller by (its per-client settings go by
// it). Counts for the next connection; without it the process's name is used.
void screen_reader_set_client_name(const std::string& name);

// The language texts said from now on are in ("en", "fr"), so the server reads them
// with a voice of that language. Until it is set the server's own default holds.
void screen_reader_set_language(const std::string& code);

// Ends the speech thread within `ms`, after telling the server to be silent if it
// answers in time. Speaking again starts it anew.
constexpr unsigned kScreenReaderShutdownMs = 350;
void screen_reader_shutdown(unsigned ms = kScreenReaderShutdownMs);
