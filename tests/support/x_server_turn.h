#pragma once
// Tests that start an X server take turns, across the test programs CTest runs
// at once: `xvfb-run -a` looks for a free display number and then starts its
// server, so another server started in between can take that number first.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qf::test {

class XServerTurn {
 public:
  XServerTurn() : fd_(open("/tmp/quickfive-tests-x-server.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~XServerTurn() {
    if (fd_ >= 0) close(fd_);  // and with it the lock
  }
  XServerTurn(const XServerTurn&) = delete;
  XServerTurn& operator=(const XServerTurn&) = delete;

 private:
  int fd_;
};

}  // namespace qf::test
