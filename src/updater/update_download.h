// Downloading the update: the shared progress record, the temporary file's name, and
// one complete https download with its own redirect following.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Shared by the UI thread (the progress dialog) and the download thread of one
// download; each holds a reference, so the record lives until both are done with it.
struct UpdateProgress {
  HWND dialog = nullptr;  // UI thread only, like the two controls
  HWND progress_bar = nullptr;
  HWND status_text = nullptr;
  std::atomic<LONG> cancel{0};  // also the request's cancel flag
  std::atomic<uint64_t> total_bytes{0};
  std::atomic<uint64_t> done_bytes{0};
};

// The record of the download the UI thread shows now, if any (UI thread only).
extern std::shared_ptr<UpdateProgress> g_update_progress;

// Bytes done and total (0 when unknown); false asks the download to stop.
using DownloadProgress = std::function<bool(uint64_t done, uint64_t total)>;

// "%llx%x" of the 64-bit tick count and the process id.
std::wstring temp_name_token();
// The layer's private temporary folder + "Sorvelin-update-" + token + the archive's
// own suffix (.tar.gz, .tar.xz or .zip, from the URL).
std::wstring archive_temp_path(const std::wstring& token, const std::string& url);

// Where a redirect's Location leads from the URL it answered: absolute as it stands, a
// path on the same server, or "//host/..." over https.
std::string redirect_target(const std::string& location, const std::string& from);

// Downloads `url` to `target` over https only, following at most `redirects_left`
// redirects (each to https). True only for a complete body: status 200, as many bytes
// as a Content-Length said, no read error, at least one byte. Otherwise no file is left
// at `target` (nor beside it). `cancel` non-zero stops it.
bool download_to_file(const std::string& url, const std::wstring& target, const DownloadProgress& progress,
                      int redirects_left, const std::atomic<LONG>* cancel);
