/*
 * Captures the socket file's device, inode and change time through stat. Two identities match when
 * both are absent or all three fields agree, so a socket file recreated at the same path compares
 * unequal.
 */
#include "platform/speech/speech_socket_identity.h"

#include <sys/stat.h>

bool SocketIdentity::operator==(const SocketIdentity& other) const {
  if (exists != other.exists) return false;
  if (!exists) return true;
  return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
         changed.tv_nsec == other.changed.tv_nsec;
}

SocketIdentity socket_identity(const SpeechServerAddress& address) {
  SocketIdentity identity;
  struct stat found {};
  if (!address.unix_socket || address.path.empty() || ::stat(address.path.c_str(), &found) != 0) return identity;
  identity.exists = true;
  identity.device = found.st_dev;
  identity.inode = found.st_ino;
  identity.changed = found.st_ctim;
  return identity;
}
