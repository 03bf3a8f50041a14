// The screen-reader kit: hands announcements to the desktop's speech server.
#pragma once

#include <string>

// Speaks the text; with `interrupt`, whatever is being spoken is cancelled first.
// True when a speech server took the text. Without one the text is dropped quietly.
bool screen_reader_say(const std::string& utf8_text, bool interrupt);
bool screen_reader_say(const wchar_t* text, bool interrupt);

// Silences speech now, queued speech included. True when a speech server was told.
bool screen_reader_stop();
