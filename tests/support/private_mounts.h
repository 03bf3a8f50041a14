// A mount namespace of the calling thread's own, for mounts that nothing outside the
// test sees: they go with the process at the latest, and the processes the thread
// starts see them too. Needs the right to mount (root in CI).
#pragma once

#include <sched.h>
#include <sys/mount.h>

namespace test_fs {

// True once the calling thread (the first to ask) is in a namespace of its own.
inline bool private_mount_namespace() {
  static const bool done = [] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Mounts made here do not travel back to the namespace we came from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return done;
}

}  // namespace test_fs
