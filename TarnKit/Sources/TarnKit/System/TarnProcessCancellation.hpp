// A thread-safe stop switch for one or more runs of TarnProcessRunner. The task
// that runs the child passes it in; any other task (a step time-out, a watchdog)
// calls cancel(). The switch only ever goes from not cancelled to cancelled.
//
// Cancelling sends SIGTERM to the running child's whole process group, so shells
// and the commands they started stop together; the runner follows up with SIGKILL
// when the group is still there after a short grace.
#pragma once

#include <memory>
#include <mutex>
#include <sys/types.h>

namespace tarnkit {

class TarnProcessCancellation {
 public:
  TarnProcessCancellation() = default;
  TarnProcessCancellation(const TarnProcessCancellation&) = delete;
  TarnProcessCancellation& operator=(const TarnProcessCancellation&) = delete;

  static std::shared_ptr<TarnProcessCancellation> make() {
    return std::make_shared<TarnProcessCancellation>();
  }

  bool isCancelled() const;

  // Marks the token cancelled and terminates the attached child, if one is still
  // running. Safe from any thread, at any time, any number of times.
  void cancel();

  // Called by TarnProcessRunner only. The runner remembers its child (by process
  // group, which is the child's pid) only while that child is unreaped, so a stale
  // id is never signalled. `wakeFd` is written to on cancel so the runner stops
  // waiting at once. If the token is already cancelled, the group is terminated
  // right away.
  void attach(pid_t processGroup, int wakeFd);
  void detach(pid_t processGroup);

 private:
  mutable std::mutex lock_;
  bool cancelled_ = false;
  pid_t processGroup_ = 0;  // 0: no child attached
  int wakeFd_ = -1;
};

}  // namespace tarnkit
