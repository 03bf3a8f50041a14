// The release check: the newest release of the project's feed, whether it differs from
// the running build, and which archive this machine would download.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// The result of one check; texts are UTF-8 as received.
struct UpdateInfo {
  bool update_available = false;
  std::string version;      // without a leading v or V
  std::string commit;       // as found in the release's description; may be empty
  std::string archive_url;  // the archive for this machine; may be empty
  std::string error;        // when not empty, the rest is not used
};

// What the check thread posts to its owner as WM_UPDATE_CHECK_RESULT's lParam; the
// receiver frees it.
struct UpdateCheckRecord {
  UpdateInfo info;
  bool silent = false;
};

inline constexpr char kReleaseFeedPath[] = "/repos/Plimworth/Sorvelin/releases";

// The raw value of one string key: nothing unescaped; empty when a piece is missing.
std::string json_find_string(const std::string& json, const std::string& key);
// The text from the '{' at `open` through its matching '}' (or to the end), braces
// inside strings counted too.
std::string balanced_block(const std::string& text, size_t open, char open_char, char close_char);
// The archive URL for this machine's architecture ("x86_64" or "aarch64"), or empty.
std::string choose_release_asset(const std::string& release, const std::string& machine);
// The machine word of the running build.
std::string this_machine();
// What a feed body says against the running build's version and commit.
UpdateInfo read_release_feed(const std::string& body, const std::string& machine, const std::string& version,
                             const std::string& commit);

// One GET of the feed over https (the [Services] GitHubApi host); the body, empty on
// any failure.
std::string release_api_get(const std::wstring& base, const char* path);
UpdateInfo check_latest_release();

// A detached thread that checks and posts the record to `owner`.
void start_update_check(HWND owner, bool silent);
// Three seconds after start, when CheckForUpdates is on: a silent check for the main window.
void start_startup_update_check();
