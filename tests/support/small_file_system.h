// A tiny file system of a test's own (tmpfs), to be filled up or made read-only: the
// faults a full disk or a read-only folder give, also to root, whom permissions do not
// stop. It is mounted in a mount namespace that only the calling thread of this process
// sees, so nothing outside the test notices it, and it goes with the process at the
// latest. Needs the right to mount (root in CI).
#pragma once

#include "support/private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace test_fs {

class SmallFileSystem {
 public:
  SmallFileSystem() = default;
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem() { unmount(); }

  // Empty when `folder` (created) now holds a file system of `bytes`; else why not.
  std::string mount_at(const std::string& folder, size_t bytes = 256 * 1024) {
    std::filesystem::create_directories(folder);
    if (!private_mount_namespace()) return std::string("no private mount namespace: ") + std::strerror(errno);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
      return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    folder_ = folder;
    return std::string();
  }

  // Writes a filler file until no byte more fits.
  void fill() {
    const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(4096, 0);
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last partial block too.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }

  // Empty when nothing on it can be written from now on; else why not.
  std::string make_read_only() {
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
      return std::string("cannot make it read-only: ") + std::strerror(errno);
    return std::string();
  }

  void unmount() {
    if (folder_.empty()) return;
    ::umount2(folder_.c_str(), MNT_DETACH);
    folder_.clear();
  }

 private:
  std::string folder_;
};

}  // namespace test_fs
