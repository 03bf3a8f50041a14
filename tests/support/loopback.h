// Sockets on 127.0.0.1 for the tests' own servers and for addresses nothing answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_http {

// A TCP socket bound to a port of the system's choosing on 127.0.0.1; `port` gets it.
inline int loopback_socket(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// A port on 127.0.0.1 where nothing listens (taken from the system, then let go).
inline int closed_port() {
  int port = 0;
  close(loopback_socket(&port));
  return port;
}

}  // namespace test_http
