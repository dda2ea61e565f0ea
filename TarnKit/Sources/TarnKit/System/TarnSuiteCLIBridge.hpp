// Runs a sibling app's command-line tool for a suite command: finds the tool,
// builds its arguments from the command, stops it when it outlives its time
// limit, and turns what it printed into a TarnSuiteCommandResult with a one-line
// summary. Also owns the data-changed notice by which a tool or app tells its
// siblings that its stored data changed. The command bus calls the runs; the
// command line posts the notice after saving a run; status views ask whether a
// tool exists (isCLIAvailable beside TarnSuiteApp).
//
// The runs block the calling thread until the tool has ended (at most the time
// limit plus the runner's grace), so callers use a worker thread.
#pragma once

#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnSuiteCLIInvocation.hpp"
#include "TarnKit/System/TarnSuiteCommandEnvelope.hpp"
#include "TarnKit/System/TarnSuiteCommandResult.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarnkit {

class TarnSuiteCLIBridge {
 public:
  // The tool run for a command (see TarnSuiteCLIInvocation::forCommand).
  static std::optional<TarnSuiteCLIInvocation> invocation(const TarnSuiteCommandEnvelope& command);

  // Runs the tool of the command's invocation; none when the kind has no
  // invocation for these inputs or the invocation's app has no tool.
  static std::optional<TarnSuiteCommandResult> runCLI(const TarnSuiteCommandEnvelope& command,
                                                      const std::vector<std::string>& extraSearchDirectories,
                                                      double timeoutSeconds);

  // Runs an app's tool with the caller's arguments; exit code 127 when it has none.
  static TarnSuiteCommandResult runRawCLI(TarnSuiteApp app, const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& extraSearchDirectories,
                                          double timeoutSeconds);

  // Runs one tool under a watchdog that cancels it after max(timeoutSeconds, 1)
  // seconds; a limit of a billion seconds or more (or not finite) sets none.
  // `stop` cancels the run as well, for an owner that shuts down first.
  static TarnSuiteCommandResult runExecutable(const std::filesystem::path& executable,
                                              const std::vector<std::string>& arguments, double timeoutSeconds,
                                              std::stop_token stop = {});

  // The one line for the user: a JSON object's "summary", "message" or "error";
  // a JSON array's element count; else the first non-blank line of standard error
  // (for a failed run that wrote one) or of standard output; else a fixed text.
  static std::string extractSummary(const std::string& stdout, const std::string& stderr, const std::string& binaryName,
                                    std::int32_t exitCode);

  // "com.tarnhouse.suite.datachanged." + the app's raw value lower-cased.
  static std::string dataChangedNotificationName(TarnSuiteApp app);
  // Tells every process of the user's session that the app's data changed. A
  // bus that does not answer within platform::busAnswerLimit takes nothing; `stop`
  // ends the wait for it sooner.
  static void postDataChanged(TarnSuiteApp app, std::stop_token stop = {});
};

}  // namespace tarnkit
