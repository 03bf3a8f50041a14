// Servers on 127.0.0.1 for tests of the program's HTTP clients: an HTTP server that
// records every request it is sent, a bare TCP listener that takes connections and
// never answers, and one that answers every request with the same bytes. Ports are chosen by the system; nothing leaves the machine.
#pragma once

#include <httplib.h>

#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_http {

// What reached a server: the request target as sent (path and query) and the header
// lines in the order they came (names as httplib keeps them).
struct SeenRequest {
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;

  std::vector<std::string> values(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
      if (strcasecmp(n.c_str(), name.c_str()) == 0) out.push_back(v);
    return out;
  }
};

// cpp-httplib 0.18 keeps a request's header lines in an unordered multimap, where lines
// of one name come out in the reverse of the order they were put in (0.11's multimap
// kept it). Whether this build's container does so is asked of the container itself.
inline bool headers_reverse_one_name() {
  httplib::Headers headers;
  headers.emplace("X-Order", "1");
  headers.emplace("X-Order", "2");
  return headers.equal_range("X-Order").first->second == "2";
}

// The header lines of a request, those of one name in the order they came.
inline std::vector<std::pair<std::string, std::string>> lines_in_order(const httplib::Headers& headers) {
  std::vector<std::pair<std::string, std::string>> lines(headers.begin(), headers.end());
  static const bool reversed = headers_reverse_one_name();
  if (!reversed) return lines;
  for (size_t i = 0; i < lines.size();) {
    size_t end = i + 1;
    while (end < lines.size() && strcasecmp(lines[end].first.c_str(), lines[i].first.c_str()) == 0) ++end;
    std::reverse(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  return lines;
}

// What a client sends for Basic authentication, after "Basic ".
inline std::string base64(const std::string& in) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const unsigned char c : in) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) out += table[(bits >> (count -= 6)) & 63];
  }
  if (count > 0) out += table[(bits << (6 - count)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

class Server {
 public:
  Server() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      SeenRequest seen;
      seen.target = req.target;
      seen.headers = lines_in_order(req.headers);
      std::lock_guard<std::mutex> g(lock_);
      seen_.push_back(std::move(seen));
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~Server() { stop(); }

  httplib::Server& http() { return server_; }

  // Starts listening once the handlers are in.
  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    server_.stop();
    thread_.join();
  }

  // Handlers that wait for something check this, so that stopping never hangs.
  bool stopping() const { return stopping_; }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::wstring wbase() const {
    const std::string b = base();
    return std::wstring(b.begin(), b.end());
  }

  std::vector<SeenRequest> seen() const {
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const SeenRequest& r : seen()) out.push_back(r.target);
    return out;
  }
  void forget() {
    std::lock_guard<std::mutex> g(lock_);
    seen_.clear();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex lock_;
  std::vector<SeenRequest> seen_;
};

// Accepts every connection, keeps the first bytes the first one sent, and never
// answers; with `hang_up` it closes each connection once it has sent something.
class SilentServer {
 public:
  explicit SilentServer(bool hang_up = false) : hang_up_(hang_up) {
    fd_ = loopback_socket(&port_);
    listen(fd_, 16);
    thread_ = std::thread([this] { run(); });
  }
  ~SilentServer() {
    stop_ = true;
    thread_.join();
    for (int c : clients_) close(c);
    close(fd_);
  }

  int port() const { return port_; }
  std::wstring wbase() const {
    const std::string b = "http://127.0.0.1:" + std::to_string(port_);
    return std::wstring(b.begin(), b.end());
  }
  int connections() const { return connections_; }
  // The first bytes the first connection sent.
  std::string first_bytes() const {
    std::lock_guard<std::mutex> g(lock_);
    return first_bytes_;
  }

 private:
  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      for (int c : clients_) fds.push_back({c, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          if (connections_++ == 0) first_fd_ = c;
          clients_.push_back(c);
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0 && fds[i].fd == first_fd_) {
          std::lock_guard<std::mutex> g(lock_);
          if (first_bytes_.size() < 4096) first_bytes_.append(buffer, size_t(n));
        }
        if (n <= 0 || hang_up_) {
          if (fds[i].fd == first_fd_) first_fd_ = -2;  // its number may come back
          close(fds[i].fd);
          clients_.erase(std::find(clients_.begin(), clients_.end(), fds[i].fd));
        }
      }
    }
  }

  bool hang_up_;
  int fd_ = -1;
  int first_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::vector<int> clients_;
  mutable std::mutex lock_;
  std::string first_bytes_;
};

// Answers every connection, once its request head is in, with the same bytes as they
// stand (a status line, headers and body of the test's making, true or not) and closes it.
class CannedServer {
 public:
  explicit CannedServer(std::string answer) : answer_(std::move(answer)) {
    fd_ = loopback_socket(&port_);
    listen(fd_, 16);
    thread_ = std::thread([this] { run(); });
  }
  ~CannedServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::wstring wbase() const {
    const std::string b = base();
    return std::wstring(b.begin(), b.end());
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 20) <= 0) continue;
        const ssize_t n = read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, size_t(n));
      }
      for (size_t sent = 0; sent < answer_.size();) {
        const ssize_t n = send(c, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      shutdown(c, SHUT_WR);
      close(c);
    }
  }

  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// Milliseconds since `start`.
inline long long ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace test_http
