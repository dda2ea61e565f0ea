// The error of work that stopped because the run it belongs to was cancelled: a
// step's timed race, a delay, or the run loop between steps. The run loop records
// it as "Cancelled" and ends the run with the status `cancelled`.
#pragma once

#include <exception>

namespace zivuzove {

class FlowTaskCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Cancelled"; }
};

}  // namespace zivuzove
