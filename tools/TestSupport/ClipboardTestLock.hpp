// Desktop tests run in parallel on one X display, and the clipboard is one per
// display: a test that writes it and reads it back holds this lock meanwhile, so
// that no other such test writes in between.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

class ClipboardTestLock {
 public:
  ClipboardTestLock() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("DISPLAY");
    std::string path = std::string(runtime != nullptr ? runtime : "/tmp") + "/zz-clipboard-test" +
                       (display != nullptr ? display : "") + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ClipboardTestLock() {
    if (fd_ >= 0) close(fd_);
  }
  ClipboardTestLock(const ClipboardTestLock&) = delete;
  ClipboardTestLock& operator=(const ClipboardTestLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace testsupport
