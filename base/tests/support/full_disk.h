// A disk that takes no more bytes, for a test's length: every write of
// this process past `room` bytes into a file fails with EFBIG, as writes
// to a full disk fail with ENOSPC, while creating, renaming and removing
// files still work. Made with the process's file-size limit, so it needs
// no mount and no privilege; the limit and SIGXFSZ's handling are put
// back when it goes. Sockets and pipes aren't files: they go on working.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace test_support {

class FullDisk {
 public:
  explicit FullDisk(rlim_t room = 0) {
    getrlimit(RLIMIT_FSIZE, &before_);
    old_signal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = room;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, old_signal_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // The words a store says its write failed with.
  static std::string said() { return std::strerror(EFBIG); }

 private:
  rlimit before_{};
  sighandler_t old_signal_ = SIG_DFL;
};

}  // namespace test_support
