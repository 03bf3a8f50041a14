// A private X server for one test, on a display number of its own choosing. It never
// resets: a server that resets when its last client leaves (the test's xwininfo, say)
// drops a connection that comes in meanwhile, and the program then cannot connect.
#pragma once

#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace private_x {

// Starts Xvfb with its output in `folder`; its display (":N") goes to `display`, empty
// when it did not come up within 30 s.
inline pid_t start(const std::filesystem::path& folder, const std::string& screen, std::string& display) {
  display.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = child_process::start({"/usr/bin/Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp",
                                          "-screen", "0", screen},
                                         folder / "xvfb.out", folder / "xvfb.err", nullptr, fds[1]);
  close(fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display = ":" + number;
  return pid;
}

}  // namespace private_x
