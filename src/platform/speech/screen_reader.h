// The screen-reader kit: hands announcements to the desktop's speech server.
#pragma once

#include <string>

// Speaks the text; with `interrupt`, whatever is being spoken is cancelled first.
// True when a speech server took the text. Without one the text is dropped quietly.
bool screen_reader_say(const std::string& utf8_text, bool interrupt);
bool screen_reader_say(const wchar_t* text, bool interrupt);

// Silences speech now, queued speech included. True when a speech server was told.
bool screen_reader_stop();

// The client name the speech server knows the caller by (its per-client settings go by
// it). Counts only before the first say or stop; without it the process's name is used.
void screen_reader_set_client_name(const std::string& name);
