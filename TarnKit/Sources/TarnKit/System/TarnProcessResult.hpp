// What a finished child process left behind: its termination status and the kept
// part of each output stream. Returned by TarnProcessRunner::run; shell steps and
// the suite bridge read the texts.
#pragma once

#include <cstdint>
#include <string>

namespace tarnkit {

struct TarnProcessResult {
  // The exit status for a normal exit, the signal number for a child ended by a
  // signal.
  std::int32_t exitCode = 0;
  // Raw bytes as far as kept (the last 32,768 bytes unless the whole standard
  // output was asked for). glibc defines the stdio stream macros as themselves, so
  // these member names are safe to use.
  std::string stdout{};
  std::string stderr{};

  // The bytes as UTF-8, with every invalid sequence replaced by U+FFFD.
  std::string stdoutString() const;
  std::string stderrString() const;

  friend bool operator==(const TarnProcessResult&, const TarnProcessResult&) = default;
};

}  // namespace tarnkit
