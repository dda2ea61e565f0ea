// The outcome of a suite command, whichever road it took: a tool's run, delivery
// to the running app, a launch, or nothing possible. Suite commands never fail
// with an error; every road ends in one of these, with a fixed exit code (0
// delivered, the tool's own status, -1 tool stopped or not started, 1 not
// delivered, 2 invalid process id, 127 nothing can carry it), a one-line summary
// in the interface language and English-only diagnostics in `stderr`. The
// command bus returns it from execute(); the workflow engine takes it as a suite
// step's outcome.
#pragma once

#include "TarnKit/System/TarnSuiteCommandTransport.hpp"

#include <cstdint>
#include <string>

namespace tarnkit {

struct TarnSuiteCommandResult {
  bool succeeded = false;
  std::int32_t exitCode = 0;
  // glibc defines the stdio stream macros as themselves, so these member names
  // are safe to use.
  std::string stdout;  // the tool's trimmed standard output; empty when no tool ran
  std::string stderr;  // the tool's trimmed standard error, or a fixed diagnostic
  TarnSuiteCommandTransport transport = TarnSuiteCommandTransport::unavailable();
  std::string summary;

  friend bool operator==(const TarnSuiteCommandResult&, const TarnSuiteCommandResult&) = default;
};

}  // namespace tarnkit
