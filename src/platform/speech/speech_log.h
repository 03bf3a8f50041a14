// The record of what the kit was asked to say, for tests and bug reports.
#pragma once

#include <string>

// Appends one line to the file named by SORVELIN_SPEECH_LOG, when it is set:
// "say" or "say!" (interrupt), a tab and the text; or "stop".
void speech_log_say(const std::string& utf8_text, bool interrupt);
void speech_log_stop();
