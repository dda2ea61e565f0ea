/*
 * Turns a suite command, or a caller's own arguments, into a blocking run of a sibling's tool and
 * one result. runCLI and runRawCLI look the tool up and hand over to runExecutable, which runs it
 * under a TarnDeadline, trims both outputs and has extractSummary choose the line for the user.
 * Exceptions derived from std::exception that the runner throws become failed results, so callers
 * read succeeded and exitCode. No state is kept between calls, and the data-changed notice is
 * independent of the runs.
 */
#include "TarnKit/System/TarnSuiteCLIBridge.hpp"

#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/System/TarnDeadline.hpp"
#include "TarnKit/System/TarnProcessError.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Runtime/DistributedNotificationCenter.hpp"
#include "Platform/Text/Text.hpp"

#include <chrono>
#include <cmath>

namespace tarnkit {

namespace fs = std::filesystem;

namespace {

// Longer limits than this are no limit at all (they would outlast any run).
constexpr double kUnlimitedSeconds = 1e9;

// The bridge's limit rule: at least a second, and none at all from a billion
// seconds on.
std::chrono::milliseconds toolTimeLimit(double seconds) {
  if (seconds >= kUnlimitedSeconds) return TarnDeadline::unlimited;
  // The floor keeps a timeout of 0 or 0.2 seconds from cancelling the tool almost at once; both
  // become 1000 ms.
  return std::max(TarnDeadline::limitFromSeconds(seconds), std::chrono::milliseconds(1000));
}

// Splits at every Unicode line break: LF, CR, CR LF, VT, FF, NEL, LS and PS.
std::vector<std::string> nonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  // Empty lines are dropped, which is why CR LF needs no case of its own: CR ends the line and LF
  // then ends an empty one.
  auto flush = [&] {
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed, and a negative value would match neither 0xC2 nor 0xE2.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      flush();
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      flush();
      // Steps over the second byte of NEL (C2 85 in UTF-8), which would otherwise open the next
      // line.
      i += 1;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      flush();
      i += 2;
    } else {
      line += static_cast<char>(c);
    }
  }
  flush();
  return lines;
}

std::optional<std::string> summaryFromJSON(const std::string& stdout, const std::string& binaryName) {
  platform::Json json;
  try {
    json = platform::parseJson(stdout);
  } catch (const platform::JsonDecodeError&) {
    // Plain text from a tool is no failure: extractSummary goes on to read it line by line.
    return std::nullopt;
  }
  if (json.is_array()) return binaryName + ": " + std::to_string(json.size()) + " item(s)";
  if (!json.is_object()) return std::nullopt;
  for (const char* key : {"summary", "message", "error"}) {
    auto it = json.find(key);
    // An empty or non-string member passes the turn to the next key: {"summary": "", "error":
    // "disk full"} gives "disk full".
    if (it != json.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  return std::nullopt;
}

// For a run that ended in an exception and so has no exit code; -1 marks that, and the transport
// still names the tool because one was found.
TarnSuiteCommandResult runFailure(const std::string& description, const std::string& binaryName) {
  return TarnSuiteCommandResult{
      .succeeded = false,
      .exitCode = -1,
      .stdout = {},
      .stderr = description,
      .transport = TarnSuiteCommandTransport::cli(binaryName),
      .summary = description,
  };
}

}  // namespace

std::optional<TarnSuiteCLIInvocation> TarnSuiteCLIBridge::invocation(const TarnSuiteCommandEnvelope& command) {
  return TarnSuiteCLIInvocation::forCommand(command);
}

std::optional<TarnSuiteCommandResult> TarnSuiteCLIBridge::runCLI(const TarnSuiteCommandEnvelope& command,
                                                                 const std::vector<std::string>& extraSearchDirectories,
                                                                 double timeoutSeconds) {
  auto call = invocation(command);
  if (!call) return std::nullopt;
  auto tool = cliExecutableURL(call->targetApp, extraSearchDirectories);
  if (!tool) return std::nullopt;
  return runExecutable(*tool, call->arguments, timeoutSeconds);
}

TarnSuiteCommandResult TarnSuiteCLIBridge::runRawCLI(TarnSuiteApp app, const std::vector<std::string>& arguments,
                                                     const std::vector<std::string>& extraSearchDirectories,
                                                     double timeoutSeconds) {
  if (auto tool = cliExecutableURL(app, extraSearchDirectories)) return runExecutable(*tool, arguments, timeoutSeconds);
  const std::string raw(platform::rawValue(app));
  // 127 is the code a shell gives for a command it cannot find. The transport is unavailable,
  // since no tool was run.
  return TarnSuiteCommandResult{
      .succeeded = false,
      .exitCode = 127,
      .stdout = {},
      .stderr = raw + " CLI binary not found.",
      .transport = TarnSuiteCommandTransport::unavailable(),
      .summary = tarnText(raw + " CLI is not installed.", raw + " CLI aracı kurulu değil."),
  };
}

TarnSuiteCommandResult TarnSuiteCLIBridge::runExecutable(const fs::path& executable,
                                                         const std::vector<std::string>& arguments,
                                                         double timeoutSeconds, std::stop_token stop) {
  const std::string binaryName = executable.filename().string();
  TarnDeadline deadline(toolTimeLimit(timeoutSeconds), std::move(stop));
  try {
    // Standard output is captured in full because extractSummary parses it as one JSON document,
    // and a shortened one would not parse.
    TarnProcessResult run = TarnProcessRunner::run(TarnProcessRunOptions{
        .executable = executable,
        .arguments = arguments,
        .workingDirectory = std::nullopt,
        .environment = std::nullopt,
        .captureFullStdout = true,
        .stopToken = deadline.token(),
        .onOutput = nullptr,
    });
    std::string out = platform::text::trimmed(run.stdoutString());
    std::string err = platform::text::trimmed(run.stderrString());
    // Must precede the moves into the result below, after which out and err no longer hold the
    // text.
    std::string summary = extractSummary(out, err, binaryName, run.exitCode);
    return TarnSuiteCommandResult{
        .succeeded = run.exitCode == 0,
        .exitCode = run.exitCode,
        .stdout = std::move(out),
        .stderr = std::move(err),
        .transport = TarnSuiteCommandTransport::cli(binaryName),
        .summary = std::move(summary),
    };
  } catch (const TarnProcessError& e) {
    return runFailure(e.description(), binaryName);
  } catch (const std::exception& e) {
    return runFailure(e.what(), binaryName);
  }
}

std::string TarnSuiteCLIBridge::extractSummary(const std::string& stdout, const std::string& stderr,
                                               const std::string& binaryName, std::int32_t exitCode) {
  // JSON on standard output wins even after a failure: exit code 1 with {"error": "no such drive"}
  // gives "no such drive", whatever standard error holds.
  if (auto fromJSON = summaryFromJSON(stdout, binaryName)) return *fromJSON;
  const std::string& scanned = exitCode != 0 && !stderr.empty() ? stderr : stdout;
  for (const auto& line : nonEmptyLines(scanned)) {
    // runExecutable trims only the ends of the whole output, so a line within it can still be
    // blank or indented.
    std::string text = platform::text::trimmed(line);
    if (!text.empty()) return text;
  }
  // Fixed English in every interface language.
  if (exitCode != 0) return binaryName + " exited with code " + std::to_string(exitCode) + ".";
  return binaryName + " completed.";
}

std::string TarnSuiteCLIBridge::dataChangedNotificationName(TarnSuiteApp app) {
  return "com.tarnhouse.suite.datachanged." + lowercasedRawValue(app);
}

void TarnSuiteCLIBridge::postDataChanged(TarnSuiteApp app, std::stop_token stop) {
  // The app is told by the notice's name alone, such as "com.tarnhouse.suite.datachanged.tarnram";
  // the second argument stays empty.
  platform::DistributedNotificationCenter::defaultCenter().post(dataChangedNotificationName(app), {}, std::move(stop));
}

}  // namespace tarnkit
