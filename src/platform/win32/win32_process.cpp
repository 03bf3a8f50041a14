// Child processes over fork and exec, with a pipe for their output. Each child leads a
// process group of its own, so that ending it ends what it started too.
#include "platform/win32/win32_process.h"

#include "platform/win32/win32_console.h"
#include "platform/win32/win32_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace win32 {

struct ChildProcess {
  pid_t pid = -1;
  int output = -1;
  bool ended = false;
  int exit_code = -1;  // once ended: its code, -1 when a signal ended it
};

namespace {

std::mutex g_left_lock;
std::vector<pid_t> g_left_running;  // children let go while still running

// Collects the ends of children that were left running, without waiting.
void collect_left_children() {
  std::lock_guard<std::mutex> guard(g_left_lock);
  for (size_t i = 0; i < g_left_running.size();) {
    int status = 0;
    const pid_t done = waitpid(g_left_running[i], &status, WNOHANG);
    if (done == g_left_running[i] || (done < 0 && errno == ECHILD)) {
      g_left_running.erase(g_left_running.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

// A wait on the UI thread looks this often whether a close signal calls it away.
constexpr int kWaitSliceMs = 50;

// SIGKILL to the child's group, and to the child itself should it have left it.
void kill_group(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

bool reap(ChildProcess* child, int options) {
  int status = 0;
  pid_t done;
  do {
    done = waitpid(child->pid, &status, options);
  } while (done < 0 && errno == EINTR);
  if (done == child->pid && WIFEXITED(status)) child->exit_code = WEXITSTATUS(status);
  if (done == child->pid || (done < 0 && errno == ECHILD)) child->ended = true;
  return child->ended;
}

}  // namespace

ChildProcess* start_child_process(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  collect_left_children();
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Everything the child needs is made before fork: after it only async-safe calls.
  std::vector<std::string> texts;
  texts.reserve(arguments.size() + 1);
  texts.push_back(wstring_to_utf8(program));
  for (const std::wstring& argument : arguments) texts.push_back(wstring_to_utf8(argument));
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  int output[2];
  int report[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    set_last_error_from_errno(errno);
    return nullptr;
  }
  const int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_input < 0 || pipe2(report, O_CLOEXEC) != 0) {
    set_last_error_from_errno(errno);
    if (null_input >= 0) close(null_input);
    close(output[0]);
    close(output[1]);
    return nullptr;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    set_last_error_from_errno(errno);
    close(null_input);
    close(output[0]);
    close(output[1]);
    close(report[0]);
    close(report[1]);
    return nullptr;
  }
  if (pid == 0) {
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &plain, nullptr);
    dup2(null_input, 0);
    dup2(output[1], 1);
    dup2(output[1], 2);
    // Everything above the three standard ones closes at exec; the report pipe too,
    // which is how the parent learns that exec worked.
    syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
    execv(argv[0], argv.data());
    const int error = errno;
    (void)!write(report[1], &error, sizeof(error));
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so the group stands before anyone signals it
  close(null_input);
  close(output[1]);
  close(report[1]);
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof(error));
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  auto* child = new ChildProcess;
  child->pid = pid;
  child->output = output[0];
  if (n == static_cast<ssize_t>(sizeof(error))) {
    reap(child, 0);
    close(child->output);
    delete child;
    set_last_error_from_errno(error);
    return nullptr;
  }
  return child;
}

long read_child_output(ChildProcess* child, void* buffer, size_t size) {
  if (!child || child->output < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  ssize_t n;
  do {
    n = read(child->output, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) set_last_error_from_errno(errno);
  return static_cast<long>(n);
}

int wait_child_output(ChildProcess* child, DWORD ms) {
  if (!child || child->output < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    if (ui_wait_interrupted()) {
      SetLastError(ERROR_OPERATION_ABORTED);
      return -1;
    }
    const ULONGLONG now = GetTickCount64();
    const int left = now >= deadline ? 0 : static_cast<int>(std::min<ULONGLONG>(deadline - now, kWaitSliceMs));
    pollfd watch{child->output, POLLIN, 0};
    const int ready = poll(&watch, 1, left);
    if (ready > 0) return 1;  // data, or the end (POLLHUP): a read does not block
    if (ready < 0 && errno != EINTR) {
      set_last_error_from_errno(errno);
      return -1;
    }
    if (ready == 0 && left == 0) return 0;
  }
}

bool wait_child_exit(ChildProcess* child, DWORD ms) {
  if (!child) return false;
  if (child->output >= 0) {
    close(child->output);
    child->output = -1;
  }
  if (child->ended || reap(child, WNOHANG)) return true;
  // A descriptor for the process wakes the wait the moment it ends; without one
  // (an old kernel) the wait looks again every few milliseconds.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child->pid, 0));
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    if (reap(child, WNOHANG)) break;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    if (ui_wait_interrupted()) break;
    const int left = static_cast<int>(std::min<ULONGLONG>(deadline - now, pidfd >= 0 ? kWaitSliceMs : 5));
    if (pidfd >= 0) {
      pollfd watch{pidfd, POLLIN, 0};
      poll(&watch, 1, left);
    } else {
      usleep(static_cast<useconds_t>(left) * 1000);
    }
  }
  if (pidfd >= 0) close(pidfd);
  return child->ended;
}

void kill_child_process(ChildProcess* child) {
  if (!child || child->ended) return;
  if (child->output >= 0) {
    close(child->output);
    child->output = -1;
  }
  kill_group(child->pid);
  // SIGKILL ends it at once unless the kernel holds it; then its end is collected later.
  for (int tries = 0; tries < 100 && !reap(child, WNOHANG); ++tries) usleep(2000);
}

int child_exit_code(const ChildProcess* child) { return child && child->ended ? child->exit_code : -1; }

void close_child_process(ChildProcess* child) {
  if (!child) return;
  if (child->output >= 0) close(child->output);
  if (!child->ended && !reap(child, WNOHANG)) {
    std::lock_guard<std::mutex> guard(g_left_lock);
    g_left_running.push_back(child->pid);
  }
  delete child;
}

void end_left_children(DWORD ms) {
  std::vector<pid_t> left;
  {
    std::lock_guard<std::mutex> guard(g_left_lock);
    left = g_left_running;
  }
  // Not collected yet, so no pid here can have gone to another process.
  for (pid_t pid : left) kill_group(pid);
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    collect_left_children();
    {
      std::lock_guard<std::mutex> guard(g_left_lock);
      if (g_left_running.empty()) break;
    }
    if (GetTickCount64() >= deadline) break;
    usleep(2000);
  }
}

}  // namespace win32
