#include "TarnKit/System/TarnProcessCancellation.hpp"

#include <csignal>
#include <cstdint>
#include <unistd.h>

namespace tarnkit {
namespace {

void wake(int fd) {
  if (fd < 0) return;
  std::uint64_t one = 1;
  // An eventfd only fails to take the write when its counter is full, which still
  // leaves it readable: the runner wakes either way.
  [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
}

}  // namespace

bool TarnProcessCancellation::isCancelled() const {
  std::lock_guard guard(lock_);
  return cancelled_;
}

void TarnProcessCancellation::cancel() {
  std::lock_guard guard(lock_);
  cancelled_ = true;
  if (processGroup_ > 0) ::kill(-processGroup_, SIGTERM);
  wake(wakeFd_);
}

void TarnProcessCancellation::attach(pid_t processGroup, int wakeFd) {
  std::lock_guard guard(lock_);
  processGroup_ = processGroup;
  wakeFd_ = wakeFd;
  if (cancelled_) {
    ::kill(-processGroup_, SIGTERM);
    wake(wakeFd_);
  }
}

void TarnProcessCancellation::detach(pid_t processGroup) {
  std::lock_guard guard(lock_);
  // Another run may have attached since; leave its child alone.
  if (processGroup_ != processGroup) return;
  processGroup_ = 0;
  wakeFd_ = -1;
}

}  // namespace tarnkit
