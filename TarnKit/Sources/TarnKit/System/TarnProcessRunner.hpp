// Runs an external program as a child process and waits for it: arguments go to
// the program as they are (never through a shell), standard input reads from
// /dev/null, and both output streams are drained concurrently and kept to a
// bounded tail. Shell and archive steps of the workflow engine and the suite
// bridge's tool calls run through here; run() blocks its calling thread, and
// starts no thread of its own.
//
// The run ends with the child: what it wrote is read once it has exited, within
// exitGrace, but processes it left running in the background are not waited for,
// even while they keep its output pipes open (they are left running, and find the
// pipes closed when they next write).
#pragma once

#include "TarnKit/System/TarnProcessResult.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

// Every member has a default, so callers name only what they set:
//   TarnProcessRunner::run({.executable = "/bin/zsh", .arguments = {"-c", script}});
struct TarnProcessRunOptions {
  std::filesystem::path executable{};    // the program itself, not looked up on PATH
  std::vector<std::string> arguments{};  // argv[1...]
  // The child's current folder; none keeps the caller's.
  std::optional<std::filesystem::path> workingDirectory{};
  // Extra variables laid over the runner's own environment (a given value replaces
  // an inherited one); none passes the runner's environment unchanged.
  std::optional<std::map<std::string, std::string>> environment{};
  // Keep standard output from its start instead of its last 32,768 bytes.
  // Standard error is always cut to its tail.
  bool captureFullStdout = false;
  // With captureFullStdout, the most bytes of standard output kept, from the start
  // and cut between UTF-8 characters; the rest is still read, so the child never
  // blocks on a full pipe, and dropped. 0 keeps everything.
  std::size_t maxStdoutBytes = 0;
  // Stops the run: a stop requested before the start never starts the child; one
  // requested while it runs sends SIGTERM to the child's whole process group (so
  // shells and the commands they started stop together), then SIGKILL when the
  // group is still there after cancellationGrace. Either way run() throws
  // TarnProcessError::cancelled(). One token may serve several runs.
  std::stop_token stopToken{};
  // Called with each chunk of output that is valid UTF-8 by itself, from the
  // running thread, never under a lock.
  std::function<void(std::string_view)> onOutput{};
  // A time limit that the runner keeps in its own wait, for a caller with no timer
  // of its own (a TarnDeadline kept by the work): once `expiresAt` has passed,
  // onExpiry is called once, from the running thread, and is to stop stopToken;
  // the run then ends as a cancelled one.
  std::optional<std::chrono::steady_clock::time_point> expiresAt{};
  std::function<void()> onExpiry{};
};

class TarnProcessRunner {
 public:
  static constexpr std::size_t tailLimit = 32'768;
  // How long a cancelled child's process group gets between SIGTERM and SIGKILL,
  // and how long the runner then still waits for the pipes to close.
  static constexpr std::chrono::milliseconds cancellationGrace{1000};
  // How long, once the child has exited, the runner goes on reading what is
  // already in its pipes while something it left behind keeps writing there.
  static constexpr std::chrono::milliseconds exitGrace{250};

  // Throws TarnProcessError (cancelled only) or std::system_error with the
  // platform's launch error (no such file, no permission, bad working folder).
  // A non-zero exit status is a normal result.
  static TarnProcessResult run(const TarnProcessRunOptions& options);
};

}  // namespace tarnkit
