// Episode downloads in the background: a first-in first-out queue, at most three
// transfers at once, each on a thread of its own that reports to the main window
// (WM_DOWNLOAD_FINISHED), and one announcement when the queue has run dry.
#pragma once

#include "platform/win32/win32_threads.h"
#include "podcasts/episode_files.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What each transfer may take. Tests shorten them.
struct DownloadLimits {
  uint32_t connect_ms = 60000;
  uint32_t stall_ms = 60000;
};
extern DownloadLimits g_download_limits;

struct DownloadItem {
  int32_t id = 0;
  std::wstring url;
  std::wstring dest_path;
  HANDLE thread = nullptr;
  std::shared_ptr<std::atomic<LONG>> cancel;
};

// What a transfer thread owns and frees.
struct DownloadThreadArgs {
  int32_t id = 0;
  std::wstring url;
  std::wstring dest_path;
  std::shared_ptr<std::atomic<LONG>> cancel;
};

class DownloadManager {
 public:
  static DownloadManager& instance();
  // The manager, when something made it; null otherwise (nothing to shut down).
  static DownloadManager* existing();

  // Any thread. A URL or destination already queued or running, or a destination that
  // exists, is not queued. Counters of a finished run start again; while items are queued or running,
  // new ones join the run and its final announcement.
  void enqueue(const std::wstring& url, const std::wstring& dest_path);
  void enqueue_batch(const std::vector<DownloadRequest>& requests);
  // A completion message: retires the item, counts it, and once nothing is left says
  // how the run went; then starts what waits.
  void on_download_finished(int32_t id, bool success);
  void pump();
  // At exit, UI thread: every transfer is told to stop (each deletes its temporary
  // file) and waited for, up to `ms` for all of them; what waits is dropped.
  void shutdown(DWORD ms = kShutdownWaitMs);
  static constexpr DWORD kShutdownWaitMs = 1000;

  // For tests: how many items wait and run.
  size_t pending_count();
  size_t active_count();

  ~DownloadManager();

 private:
  DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  bool known_locked(const std::wstring& url, const std::wstring& dest_path) const;
  void add_locked(const std::wstring& url, const std::wstring& dest_path);
  void start_download(DownloadItem& item);

  std::list<DownloadItem> pending_;
  std::map<int32_t, DownloadItem> active_;
  int32_t next_id_ = 1;
  int32_t max_concurrent_ = 3;
  CRITICAL_SECTION lock_;
  int32_t batch_total_ = 0;
  int32_t batch_succeeded_ = 0;
  int32_t batch_failed_ = 0;
};

// The transfer: a 2xx answer read to its end into the temporary file beside the
// destination, then renamed to it. Anything else leaves no file under either name.
DWORD WINAPI download_thread_proc(LPVOID args);
