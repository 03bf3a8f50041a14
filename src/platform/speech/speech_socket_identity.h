// Which file a speech server's Unix socket is: a server started anew makes a new one, so a
// server that failed can be told from one that took its place.
#pragma once

#include "platform/speech/ssip_connection.h"

#include <sys/types.h>

#include <ctime>

struct SocketIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  bool operator==(const SocketIdentity& other) const;
};

// Nothing (equal to any other nothing) for a TCP address or a socket that is not there.
SocketIdentity socket_identity(const SpeechServerAddress& address);
