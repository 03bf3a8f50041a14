#include "platform/speech/ssip_connection.h"

#include <libspeechd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A reply longer than this is not from a speech server.
constexpr size_t kMaxReply = 64 * 1024;

int remaining_ms(SsipConnection::Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SsipConnection::Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}

std::string user_name() {
  if (const char* name = std::getenv("USER"); name && *name) return name;
  if (const passwd* entry = getpwuid(getuid())) return entry->pw_name;
  return "unknown";
}

// A client name is one field of "user:client:connection": no separators, no line breaks.
std::string name_field(std::string text) {
  for (char& c : text)
    if (c == ':' || c == '\r' || c == '\n' || c == ' ') c = '_';
  return text.empty() ? "unknown" : text;
}

// The text block of SPEAK: CRLF lines, a leading dot doubled, ended by a lone dot.
std::string speak_block(const std::string& text) {
  std::string block;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '.') block += '.';
    block += line;
    block += "\r\n";
    start = end + 1;
  }
  block += ".\r\n";
  return block;
}

}  // namespace

SpeechServerAddress speech_server_address() {
  SpeechServerAddress address;
  const char* given = std::getenv("SPEECHD_ADDRESS");
  address.given = given && *given;
  char* error = nullptr;
  SPDConnectionAddress* found = spd_get_default_address(&error);
  std::free(error);
  if (!found) {
    // An address that cannot be read names no server: nothing is spoken.
    address.path.clear();
    return address;
  }
  if (found->method == SPD_METHOD_INET_SOCKET) {
    address.unix_socket = false;
    if (found->inet_socket_host) address.host = found->inet_socket_host;
    address.port = found->inet_socket_port;
  } else if (found->unix_socket_name) {
    address.path = found->unix_socket_name;
  }
  SPDConnectionAddress__free(found);
  return address;
}

bool SsipConnection::wait_for(short events, Clock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{fd_, events, 0}, {wake_fd_, POLLIN, 0}};
    const int count = wake_fd_ >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (count == 2 && (fds[1].revents & POLLIN)) return false;
    return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

SsipConnection::Result SsipConnection::open(const SpeechServerAddress& address, const std::string& client_name,
                                            Clock::time_point deadline) {
  close();
  int connected = -1;
  if (address.unix_socket) {
    sockaddr_un where{};
    if (address.path.empty() || address.path.size() >= sizeof where.sun_path) return Result::refused;
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, address.path.c_str(), address.path.size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return Result::failed;
    connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where);
    if (connected != 0 && (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR)) {
      close();
      return Result::refused;
    }
    // EAGAIN: the server's backlog is full, it does not take connections.
    if (connected != 0) {
      close();
      return Result::failed;
    }
  } else {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    // Only numeric hosts: a name lookup could wait on the network without limit.
    if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0 || !found)
      return Result::refused;
    fd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ >= 0) connected = ::connect(fd_, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    if (fd_ < 0) return Result::failed;
    if (connected != 0 && errno == ECONNREFUSED) {
      close();
      return Result::refused;
    }
    if (connected != 0 && errno != EINPROGRESS) {
      close();
      return Result::failed;
    }
    if (connected != 0) {
      int error = 0;
      socklen_t size = sizeof error;
      if (!wait_for(POLLOUT, deadline) || getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        const bool refused = error == ECONNREFUSED;
        close();
        return refused ? Result::refused : Result::failed;
      }
    }
  }
  const std::string name = name_field(user_name()) + ":" + name_field(client_name) + ":main";
  // A server that refuses the name is not one to talk to either. Priority "message" queues
  // each text behind the one being spoken; "text" would drop all but the newest.
  if (command("SET self CLIENT_NAME " + name, deadline) / 100 != 2 ||
      command("SET self PRIORITY message", deadline) / 100 != 2) {
    close();
    return Result::failed;
  }
  return Result::ok;
}

bool SsipConnection::send_all(const std::string& bytes, Clock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(POLLOUT, deadline)) continue;
    return false;
  }
  return true;
}

int ssip_take_reply(std::string& pending) {
  size_t end;
  while ((end = pending.find("\r\n")) != std::string::npos) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 2);
    // "NNN-..." goes on; "NNN ..." ends the reply. 7xx are event notices, not replies.
    if (line.size() < 4 || line[0] == '7') continue;
    if (line[3] == '-') continue;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
      if (line[i] < '0' || line[i] > '9') return -1;
      code = code * 10 + (line[i] - '0');
    }
    return code;
  }
  return -2;
}

int SsipConnection::read_reply(Clock::time_point deadline) {
  for (;;) {
    const int code = ssip_take_reply(pending_);
    if (code != -2) return code;
    if (pending_.size() > kMaxReply) return -1;
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      pending_.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return -1;  // closed in the middle
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(POLLIN, deadline)) continue;
    return -1;
  }
}

int SsipConnection::command(const std::string& line, Clock::time_point deadline) {
  if (!is_open() || !send_all(line + "\r\n", deadline)) return -1;
  return read_reply(deadline);
}

bool SsipConnection::speak(const std::string& utf8_text, const std::string& language, Clock::time_point deadline) {
  if (!language.empty() && language != language_) {
    const int set = command("SET self LANGUAGE " + language, deadline);
    if (set < 0) return false;
    // A server without that language still speaks; it is not asked again for every text.
    language_ = language;
  }
  const int code = command("SPEAK", deadline);
  if (code < 0) return false;
  // 230: the server takes the text; anything else refuses this one message.
  if (code != 230) return true;
  return send_all(speak_block(utf8_text), deadline) && read_reply(deadline) >= 0;
}

bool SsipConnection::cancel(Clock::time_point deadline) { return command("CANCEL self", deadline) >= 0; }

void SsipConnection::quit(Clock::time_point deadline) {
  if (is_open()) command("QUIT", deadline);
  close();
}

void SsipConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
  language_.clear();
}
