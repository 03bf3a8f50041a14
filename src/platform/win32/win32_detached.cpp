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

bool start_detached_process(const std::wstring& program, const std::vector<std::wstring>& arguments,
                            const std::wstring& folder) {
  // Everything the children need is made before fork: after it only async-safe calls.
  std::vector<std::string> texts;
  texts.push_back(wstring_to_utf8(program));
  for (const std::wstring& argument : arguments) texts.push_back(wstring_to_utf8(argument));
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const std::string directory = wstring_to_utf8(folder);

  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int report[2];
  if (null_fd < 0 || pipe2(report, O_CLOEXEC) != 0) {
    set_last_error_from_errno(errno);
    if (null_fd >= 0) close(null_fd);
    return false;
  }
  const pid_t middle = fork();
  if (middle < 0) {
    set_last_error_from_errno(errno);
    close(null_fd);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (middle == 0) {
    if (fork() != 0) _exit(0);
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
    if (!directory.empty() && chdir(directory.c_str()) != 0) error = errno;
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
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof(error));
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof(error))) {
    set_last_error_from_errno(error);
    return false;
  }
  return true;
}

}  // namespace win32
