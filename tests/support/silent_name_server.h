// A name server of the test's own that takes every question and never answers, as one
// behind a dead link does: the calling thread, and the processes it starts from now on,
// look names up through it (an /etc/resolv.conf of its own is mounted over the system's
// in a private mount namespace), and every name not in /etc/hosts is looked up for as
// long as the resolver tries: half a minute. Needs the right to mount (root in CI).
#pragma once

#include "support/private_mounts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace test_dns {

class SilentNameServer {
 public:
  SilentNameServer() = default;
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;
  ~SilentNameServer() { stop(); }

  // Empty once names are looked up through it (its resolv.conf written into `folder`);
  // else why not.
  std::string start(const std::filesystem::path& folder) {
    // Port 53 on an address of the loopback range of its own, so that two tests never meet.
    for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(53);
      address.sin_addr.s_addr = htonl((127u << 24) | (53u << 16) | ((::getpid() + attempt * 7919u) % 65000u + 1));
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        fd_ = fd;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        address_ = text;
      } else {
        ::close(fd);
      }
    }
    if (fd_ < 0) return std::string("no name server socket: ") + std::strerror(errno);
    if (!test_fs::private_mount_namespace()) return std::string("no private mount namespace: ") + std::strerror(errno);
    const std::filesystem::path conf = folder / "resolv.conf";
    std::ofstream(conf) << "nameserver " << address_ << "\noptions timeout:30 attempts:1\n";
    if (::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
      return std::string("cannot mount a resolv.conf: ") + std::strerror(errno);
    mounted_ = true;
    thread_ = std::thread([this] { run(); });
    return std::string();
  }

  // Whether a question for `name` has come.
  bool asked(const std::string& name) const { return lookups(name) > 0; }
  // How many lookups asked for `name`: each asks from a socket of its own.
  int lookups(const std::string& name) const {
    std::lock_guard<std::mutex> g(lock_);
    std::set<int> ports;
    for (const Question& question : questions_)
      if (question.name == name) ports.insert(question.port);
    return static_cast<int>(ports.size());
  }

  // Every question that came, for a failure's message.
  std::string questions() const {
    std::lock_guard<std::mutex> g(lock_);
    std::string all;
    for (const Question& question : questions_) all += question.name + "\n";
    return all;
  }

  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (mounted_) ::umount2("/etc/resolv.conf", MNT_DETACH);
    mounted_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void run() {
    while (!stopping_) {
      pollfd fds{fd_, POLLIN, 0};
      if (::poll(&fds, 1, 20) <= 0) continue;
      unsigned char packet[512];
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      const ssize_t n = ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
      if (n <= 12) continue;
      std::lock_guard<std::mutex> g(lock_);
      questions_.push_back({name_in(packet, static_cast<size_t>(n)), ntohs(from.sin_port)});
    }
  }
  // The name of the question after the 12 bytes of the header, its labels joined by dots.
  static std::string name_in(const unsigned char* packet, size_t size) {
    std::string name;
    for (size_t at = 12; at < size && packet[at] != 0 && at + 1 + packet[at] <= size; at += 1 + packet[at]) {
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(packet + at + 1), packet[at]);
    }
    return name;
  }

  int fd_ = -1;
  std::string address_;
  bool mounted_ = false;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  struct Question {
    std::string name;
    int port;  // the asking socket's
  };
  mutable std::mutex lock_;
  std::vector<Question> questions_;
};

}  // namespace test_dns
