// Named mutexes. Across processes a named mutex is an flock on <name>.lock in the
// private folder, held while this process has a handle to it, so the lock goes
// with the process however it ends. Within the process it is a recursive mutex
// owned by one thread at a time, shared by every handle of the name.
#include "platform/win32/win32_ipc.h"

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_kernel_object.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_threads.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace win32 {
namespace {

struct MutexState {
  std::mutex lock;
  std::condition_variable released;
  std::thread::id owner;
  unsigned count = 0;
  int lock_fd = -1;  // named: the flock, when this process got it

  ~MutexState() {
    if (lock_fd >= 0) close(lock_fd);
  }
};

// Named states by name. The last handle of a name lets go of its state (and so of the
// flock) under this lock, so a CreateMutexW of the name never sees it half gone.
std::mutex g_names_lock;
std::map<std::wstring, std::weak_ptr<MutexState>>& names() {
  static auto* map = new std::map<std::wstring, std::weak_ptr<MutexState>>;
  return *map;
}

struct MutexObject : KernelObject {
  std::shared_ptr<MutexState> state;
  bool named = false;
  std::wstring key;

  ~MutexObject() override {
    if (!named) return;
    std::lock_guard<std::mutex> guard(g_names_lock);
    state.reset();
    auto it = names().find(key);
    if (it != names().end() && it->second.expired()) names().erase(it);
  }

  DWORD wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(state->lock);
    const auto me = std::this_thread::get_id();
    if (state->count > 0 && state->owner == me) {
      ++state->count;
      return WAIT_OBJECT_0;
    }
    auto free = [this] { return state->count == 0; };
    if (ms == INFINITE) {
      state->released.wait(lock, free);
    } else if (!state->released.wait_for(lock, std::chrono::milliseconds(ms), free)) {
      return WAIT_TIMEOUT;
    }
    state->owner = me;
    state->count = 1;
    return WAIT_OBJECT_0;
  }
};

void take_ownership(MutexState& state) {
  std::lock_guard<std::mutex> lock(state.lock);
  state.owner = std::this_thread::get_id();
  state.count = 1;
}

// Opens the lock file of a name and tries its flock. Returns the descriptor holding
// the lock, -1 when another process holds it (`busy`) or on failure.
int try_lock_file(const std::wstring& name, bool* busy) {
  *busy = false;
  const std::string folder = ipc_private_folder();
  if (folder.empty()) return -1;
  const std::string path = folder + "/" + ipc_safe_name(name, false, 160) + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  *busy = errno == EWOULDBLOCK;
  close(fd);
  return -1;
}

std::wstring mutex_key(LPCWSTR name) {
  std::wstring key = name;
  for (const wchar_t* prefix : {L"Global\\", L"Local\\"}) {
    const std::wstring p = prefix;
    if (key.compare(0, p.size(), p) == 0) return key.substr(p.size());
  }
  return key;
}

}  // namespace
}  // namespace win32

using namespace win32;

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name) {
  auto* object = new MutexObject;
  if (!name || !*name) {
    object->state = std::make_shared<MutexState>();
    if (initial_owner) take_ownership(*object->state);
    SetLastError(ERROR_SUCCESS);
    return make_handle(object);
  }
  const std::wstring key = mutex_key(name);
  std::lock_guard<std::mutex> guard(g_names_lock);
  object->named = true;
  object->key = key;
  std::weak_ptr<MutexState>& entry = names()[key];
  if (auto existing = entry.lock()) {
    // Ours already. If another process held the lock when we first asked and has
    // since gone, the lock is ours from now on.
    if (existing->lock_fd < 0) {
      bool busy = false;
      existing->lock_fd = try_lock_file(key, &busy);
    }
    object->state = existing;
    SetLastError(ERROR_ALREADY_EXISTS);
    return make_handle(object);
  }
  bool busy = false;
  const int fd = try_lock_file(key, &busy);
  if (fd < 0 && !busy) {
    names().erase(key);
    object->named = false;  // nothing to let go of, and the names lock is held
    delete object;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  object->state = std::make_shared<MutexState>();
  object->state->lock_fd = fd;
  entry = object->state;
  if (busy) {
    SetLastError(ERROR_ALREADY_EXISTS);
  } else {
    if (initial_owner) take_ownership(*object->state);
    SetLastError(ERROR_SUCCESS);
  }
  return make_handle(object);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto* object = dynamic_cast<MutexObject*>(object_from_handle(mutex));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  MutexState& state = *object->state;
  std::lock_guard<std::mutex> lock(state.lock);
  if (state.count == 0 || state.owner != std::this_thread::get_id()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--state.count == 0) {
    state.owner = std::thread::id();
    state.released.notify_one();
  }
  return TRUE;
}
