// Detached programs over a double fork: the middle process ends at once, so the
// program is adopted by init and the caller waits for nothing.
#include "platform/win32/win32_detached.h"

#include "platform/win32/win32_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

DetachedStart start_detached(const std::vector<std::string>& arguments, const std::string& folder) {
  // Everything the children need is made before fork: after it only async-safe calls.
  std::vector<std::string> texts = arguments;
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  DetachedStart outcome;
  if (texts.empty()) {
    outcome.error = EINVAL;
    return outcome;
  }

  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int report[2];
  if (null_fd < 0 || pipe2(report, O_CLOEXEC) != 0) {
    outcome.error = errno;
    if (null_fd >= 0) close(null_fd);
    return outcome;
  }
  const pid_t middle = fork();
  if (middle < 0) {
    outcome.error = errno;
    close(null_fd);
    close(report[0]);
    close(report[1]);
    return outcome;
  }
  if (middle == 0) {
    // The middle process leaves at once, so the program is nobody's child here and no
    // zombie is left behind.
    const pid_t program = fork();
    if (program != 0) _exit(program < 0 ? 1 : 0);
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int signal_number : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaction(signal_number, &plain, nullptr);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    int error = 0;
    if (!folder.empty() && chdir(folder.c_str()) != 0) error = errno;
    if (!error) {
      syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
      execv(argv[0], argv.data());
      error = errno;
    }
    (void)!write(report[1], &error, sizeof(error));
    _exit(127);
  }
  close(null_fd);
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; an errno arrives when it failed.
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof(error));
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    outcome.error = EAGAIN;  // the program's own process could not be made
  } else if (n == static_cast<ssize_t>(sizeof(error))) {
    outcome.exec_failed = true;
    outcome.error = error;
  } else {
    outcome.started = true;
  }
  return outcome;
}

bool start_detached_process(const std::wstring& program, const std::vector<std::wstring>& arguments,
                            const std::wstring& folder) {
  std::vector<std::string> argv;
  argv.push_back(wstring_to_utf8(program));
  for (const std::wstring& argument : arguments) argv.push_back(wstring_to_utf8(argument));
  const DetachedStart outcome = start_detached(argv, wstring_to_utf8(folder));
  if (!outcome.started) set_last_error_from_errno(outcome.error);
  return outcome.started;
}

}  // namespace win32
