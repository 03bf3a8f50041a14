// What is said when the download queue has run dry, held back while the user types.
#pragma once

#include <cstdint>
#include <string>

// "Download complete" / "Download failed" for a run of one (judged by that completion),
// else "%d downloads complete" or "%d complete, %d failed". English, untranslated.
std::string download_run_text(int32_t total, int32_t succeeded, int32_t failed, bool last_success);

// Says it with interrupt, unless a key went into an edit control within the last
// second: then it waits, on a main-window timer, until the typing pauses.
void announce_downloads(const std::string& text);
// Drops an announcement still waiting.
void cancel_download_announcement();
