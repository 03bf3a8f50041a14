// A full disk for this process while it lasts: a write that would take a file past
// `room` bytes fails (EFBIG, the signal it raises ignored), as one does when the disk
// fills up. Needs no mount; threads of the process meet it too.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace test_fs {

class FullDisk {
 public:
  explicit FullDisk(rlim_t room) {
    handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit small = before_;
    small.rlim_cur = room;
    in_force_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, handler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool in_force() const { return in_force_; }

 private:
  rlimit before_{};
  sighandler_t handler_ = SIG_DFL;
  bool in_force_ = false;
};

}  // namespace test_fs
