// A second client of a speech-dispatcher that keeps it speaking, as a screen reader's
// key echo does: a short text ("echo N") every `every`, at message priority, on its own
// connection.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace ssip_test {

class KeyEcho {
 public:
  ~KeyEcho() { stop(); }

  bool start(const std::filesystem::path& socket, std::chrono::milliseconds every) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    if (command("SET self CLIENT_NAME test:echo:main") / 100 != 2) return false;
    if (command("SET self PRIORITY message") / 100 != 2) return false;
    thread_ = std::thread([this, every] {
      for (int n = 0; !stop_; ++n) {
        const auto next = std::chrono::steady_clock::now() + every;
        if (command("SPEAK") == 230) command("echo " + std::to_string(n) + "\r\n.");
        ++spoken_;
        std::this_thread::sleep_until(next);
      }
    });
    return true;
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int sent() const { return spoken_; }
  double slowest_reply_ms() const { return slowest_ms_; }

 private:
  // The code of the reply's last line, or -1.
  int command(const std::string& line) {
    const std::string out = line + "\r\n";
    const auto start = std::chrono::steady_clock::now();
    if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return -1;
    for (;;) {
      const size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        const std::string reply = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        if (reply.size() >= 4 && reply[3] == ' ') {
          slowest_ms_ = std::max(slowest_ms_.load(), std::chrono::duration<double, std::milli>(
                                                  std::chrono::steady_clock::now() - start).count());
          return std::atoi(reply.c_str());
        }
        continue;
      }
      pollfd in{fd_, POLLIN, 0};
      if (::poll(&in, 1, 10000) <= 0) return -1;
      char chunk[512];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return -1;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  int fd_ = -1;
  std::string buffer_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> spoken_{0};
  std::atomic<double> slowest_ms_{0};
};

}  // namespace ssip_test
