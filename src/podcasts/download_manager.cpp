/*
 * Queues episode downloads and runs each one on its own thread, at most max_concurrent_ at once,
 * with lock_ guarding the queues and the run counts. enqueue_batch skips requests already known or
 * already on disk, and pump moves pending items into active_ and starts their threads. Each thread
 * writes a temporary file beside the destination, renames it when the file is whole, and posts
 * WM_DOWNLOAD_FINISHED to the main window. on_download_finished closes that thread, counts the
 * result toward the run, announces the run once nothing is left and starts the next item.
 */
#include "podcasts/download_manager.h"

#include "core/app_messages.h"
#include "core/main_window_handles.h"
#include "core/text_utils.h"
#include "platform/net/net_internet.h"
#include "platform/win32/win32.h"
#include "podcasts/download_announcement.h"
#include "platform/win32/win32_owner_checks.h"

#include <cstdio>
#include <mutex>

// connect_ms and stall_ms become each session's connect and receive timeouts.
DownloadLimits g_download_limits;

namespace {

// Made once by instance() and not deleted here; existing() returns it, or null before that.
DownloadManager* g_manager = nullptr;

void post_finished(int32_t id, bool success) {
  if (HWND main = g_main_window) PostMessageW(main, WM_DOWNLOAD_FINISHED, static_cast<WPARAM>(id), success ? 1 : 0);
}

std::wstring parent_folder(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"/\\");
  // No separator, or one at index 0, gives an empty string and no folder is made; "C:\pod\a.mp3"
  // gives "C:\pod".
  return cut == std::wstring::npos || cut == 0 ? std::wstring() : path.substr(0, cut);
}

bool cancelled(const DownloadThreadArgs& args) { return args.cancel->load() != 0; }

// Streams the answer into `file`; true only for a 2xx answer read to its end (curl
// holds a body to its announced length: one cut short fails the last read).
bool receive(const DownloadThreadArgs& args, HINTERNET session, FILE* file) {
  HINTERNET request = InternetOpenUrlW(session, args.url.c_str(), nullptr, 0,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  if (!request) return false;
  DWORD status = 0;
  DWORD length = sizeof status;
  // Only a 2xx status goes on to read a body; a 404 skips the loop and fails.
  bool ok = HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr) &&
            status >= 200 && status < 300;
  char buffer[8192];
  while (ok) {
    DWORD n = 0;
    if (!InternetReadFile(request, buffer, sizeof buffer, &n)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // Cancel is checked after each chunk is read and before it is written.
    if (cancelled(args) || std::fwrite(buffer, 1, n, file) != n) {
      ok = false;
      break;
    }
  }
  InternetCloseHandle(request);
  return ok && !cancelled(args);
}

bool transfer(const DownloadThreadArgs& args) {
  const std::wstring folder = parent_folder(args.dest_path);
  // CreateDirectoryW makes only the last folder level; an existing folder is left as it is.
  if (!folder.empty()) CreateDirectoryW(folder.c_str(), nullptr);
  HINTERNET session = InternetOpenW(L"Sorvelin/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return false;
  const std::pair<DWORD, DWORD> limits[] = {
      {INTERNET_OPTION_CONNECT_TIMEOUT, g_download_limits.connect_ms},
      {INTERNET_OPTION_RECEIVE_TIMEOUT, g_download_limits.stall_ms},
      {INTERNET_OPTION_TOTAL_TIMEOUT, 0},  // an episode may take hours on a slow line
      {INTERNET_OPTION_MAX_RESPONSE_SIZE, 0xFFFFFFFFu},
  };
  for (auto [option, value] : limits) InternetSetOptionW(session, option, &value, sizeof value);
  // WinINet gets the address of this item's cancel flag, which shutdown sets to 1; args keeps that
  // flag alive for the life of the session.
  const std::atomic<LONG>* flag = args.cancel.get();
  InternetSetOptionW(session, INTERNET_OPTION_CANCEL_FLAG, &flag, sizeof flag);

  // Written beside the destination and named as it only when whole, so that a broken
  // transfer never passes for a downloaded episode.
  std::wstring partial;
  bool ok = false;
  if (std::FILE* file = win32::create_temporary_beside(args.dest_path, kPartialSuffix, &partial)) {
    ok = receive(args, session, file);
    // A failed close also fails the download. MoveFileExW with no flags will not replace a
    // destination that appeared in the meantime, and any failure deletes the temporary file.
    ok = std::fclose(file) == 0 && ok;
    ok = ok && MoveFileExW(partial.c_str(), args.dest_path.c_str(), 0);
    if (!ok) DeleteFileW(partial.c_str());
  }
  InternetCloseHandle(session);
  return ok;
}

}  // namespace

DWORD WINAPI download_thread_proc(LPVOID parameter) {
  std::unique_ptr<DownloadThreadArgs> args(static_cast<DownloadThreadArgs*>(parameter));
  const bool ok = transfer(*args);
  const int32_t id = args->id;
  // The arguments are freed before the post, so after it the thread only returns.
  args.reset();
  post_finished(id, ok);
  return ok ? 0 : 1;
}

DownloadManager& DownloadManager::instance() {
  static std::once_flag once;
  std::call_once(once, [] { g_manager = new DownloadManager(); });
  return *g_manager;
}

DownloadManager* DownloadManager::existing() { return g_manager; }

DownloadManager::DownloadManager() { InitializeCriticalSection(&lock_); }

DownloadManager::~DownloadManager() {
  shutdown();
  DeleteCriticalSection(&lock_);
}

// Two transfers into one file would write one temporary file together: a destination
// already queued counts as taken, as a URL does.
bool DownloadManager::known_locked(const std::wstring& url, const std::wstring& dest_path) const {
  SORVELIN_EXPECT_SECTION_HELD(&lock_);
  // Must run under lock_. pending_ already holds the earlier items of the same batch, so
  // duplicates within one batch are caught too.
  for (const DownloadItem& item : pending_)
    if (item.url == url || item.dest_path == dest_path) return true;
  for (const auto& [id, item] : active_)
    if (item.url == url || item.dest_path == dest_path) return true;
  return false;
}

void DownloadManager::add_locked(const std::wstring& url, const std::wstring& dest_path) {
  SORVELIN_EXPECT_SECTION_HELD(&lock_);
  DownloadItem item;
  item.id = next_id_++;
  item.url = url;
  item.dest_path = dest_path;
  // The cancel flag is shared with the thread's arguments, so it outlives the item's removal from
  // active_.
  item.cancel = std::make_shared<std::atomic<LONG>>(0);
  pending_.push_back(std::move(item));
}

void DownloadManager::enqueue(const std::wstring& url, const std::wstring& dest_path) {
  enqueue_batch({DownloadRequest{dest_path, url}});
}

void DownloadManager::enqueue_batch(const std::vector<DownloadRequest>& requests) {
  EnterCriticalSection(&lock_);
  // A run lasts until nothing is left; what is queued meanwhile joins its count.
  const bool idle = pending_.empty() && active_.empty();
  int32_t count = 0;
  for (const DownloadRequest& request : requests) {
    if (known_locked(request.url, request.dest_path) || GetFileAttributesW(request.dest_path.c_str()) != INVALID_FILE_ATTRIBUTES)
      continue;
    add_locked(request.url, request.dest_path);
    ++count;
  }
  if (count > 0) {
    if (idle) batch_total_ = batch_succeeded_ = batch_failed_ = 0;
    batch_total_ += count;
  }
  LeaveCriticalSection(&lock_);
  if (count > 0) pump();
}

void DownloadManager::pump() {
  EnterCriticalSection(&lock_);
  while (static_cast<int32_t>(active_.size()) < max_concurrent_ && !pending_.empty()) {
    DownloadItem item = std::move(pending_.front());
    pending_.pop_front();
    // If the thread cannot start, the failure is posted and the item still enters active_ with a
    // null thread, so the finished message removes it and counts one failure.
    start_download(item);
    const int32_t id = item.id;
    active_.emplace(id, std::move(item));
  }
  LeaveCriticalSection(&lock_);
}

void DownloadManager::start_download(DownloadItem& item) {
  auto* args = new DownloadThreadArgs{item.id, item.url, item.dest_path, item.cancel};
  item.thread = CreateThread(nullptr, 0, download_thread_proc, args, 0, nullptr);
  if (!item.thread) {
    delete args;
    post_finished(item.id, false);
  }
}

void DownloadManager::on_download_finished(int32_t id, bool success) {
  EnterCriticalSection(&lock_);
  const auto found = active_.find(id);
  if (found != active_.end()) {
    if (found->second.thread) {
      // The thread posted as its last act; it is gone or about to be.
      WaitForSingleObject(found->second.thread, 5000);
      CloseHandle(found->second.thread);
    }
    active_.erase(found);
  }
  // The result counts even for an id no longer in active_, as happens after shutdown.
  if (success) ++batch_succeeded_;
  else ++batch_failed_;
  const bool idle = active_.empty() && pending_.empty();
  const int32_t total = batch_total_, succeeded = batch_succeeded_, failed = batch_failed_;
  LeaveCriticalSection(&lock_);
  // The run is announced only once both queues are empty; for a run of one, the success of this
  // completion decides the text.
  if (idle && total > 0) announce_downloads(download_run_text(total, succeeded, failed, success));
  pump();
}

void DownloadManager::shutdown(DWORD ms) {
  SORVELIN_EXPECT_UI_THREAD();
  std::vector<HANDLE> threads;
  EnterCriticalSection(&lock_);
  // Each active item's cancel flag is set and its handle taken over here, nulled in the item so it
  // is closed only once; pending items are simply dropped.
  for (auto& [id, item] : active_) {
    item.cancel->exchange(1);
    if (item.thread) threads.push_back(item.thread);
    item.thread = nullptr;
  }
  pending_.clear();
  LeaveCriticalSection(&lock_);
  // One limit for all of them: each sees its cancel within a fraction of a second.
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (HANDLE thread : threads) {
    const ULONGLONG now = GetTickCount64();
    // All the waits share one deadline: with ms at 3000, a first wait that takes 2500 leaves 500
    // for the rest, and after that each wait is 0.
    WaitForSingleObject(thread, now >= deadline ? 0 : static_cast<DWORD>(deadline - now));
    CloseHandle(thread);
  }
  EnterCriticalSection(&lock_);
  // Cleared once every thread has ended or timed out; a thread still running keeps its own
  // arguments.
  active_.clear();
  LeaveCriticalSection(&lock_);
  cancel_download_announcement();
}

size_t DownloadManager::pending_count() {
  EnterCriticalSection(&lock_);
  const size_t n = pending_.size();
  LeaveCriticalSection(&lock_);
  return n;
}

size_t DownloadManager::active_count() {
  EnterCriticalSection(&lock_);
  const size_t n = active_.size();
  LeaveCriticalSection(&lock_);
  return n;
}
