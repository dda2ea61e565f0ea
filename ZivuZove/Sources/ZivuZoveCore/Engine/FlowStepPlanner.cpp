#include "ZivuZoveCore/Engine/FlowStepPlanner.hpp"

#include "Platform/Files/ItemPlace.hpp"
#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/System/TarnBinaryLocator.hpp"
#include "TarnKit/System/TarnDeadline.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowFileActions.hpp"
#include "ZivuZoveCore/Engine/FlowJSONBody.hpp"
#include "ZivuZoveCore/Engine/FlowNamedFolder.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"
#include "ZivuZoveCore/Engine/FlowShellValueChannel.hpp"
#include "ZivuZoveCore/Engine/FlowSystemText.hpp"
#include "ZivuZoveCore/Engine/FlowTaskCancelled.hpp"
#include "ZivuZoveCore/Engine/FlowURLTemplate.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <system_error>

namespace zivuzove {
namespace {

using Kind = FlowActionKind;

// Limits past a year are clamped rather than refused: a stored step may carry any
// number, and a year is as good as forever for one run.
constexpr double maximumLimitSeconds = 365.0 * 24 * 60 * 60;

std::chrono::milliseconds wholeMilliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0));
}

std::string prefix(std::string_view text, std::size_t characters) {
  return platform::text::prefixGraphemes(text, characters);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool equalsASCIIIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isWebURL(const std::string& url) {
  auto scheme = platform::Workspace::urlScheme(url);
  if (!scheme || !(equalsASCIIIgnoringCase(*scheme, "http") || equalsASCIIIgnoringCase(*scheme, "https"))) {
    return false;
  }
  return platform::isValidURL(url);
}

// A rendered value may carry line breaks from outside input (a file name, the
// clipboard); sent as they are they would end the header and start another.
std::string singleLine(std::string value) {
  for (char& c : value) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return value;
}

// Later headers replace earlier ones of the same field, whose names compare
// without regard to case.
void setHeader(std::vector<platform::HttpHeader>& headers, const std::string& name, std::string value) {
  for (auto& header : headers) {
    if (equalsASCIIIgnoringCase(header.name, name)) {
      header = {name, std::move(value)};
      return;
    }
  }
  headers.push_back({name, std::move(value)});
}

// The step's shell as stored, or the default one when it is left blank.
std::string shellPathOf(const Kind::ShellScript& shell) {
  return platform::text::trimmed(shell.shellPath).empty() ? "/bin/zsh" : shell.shellPath;
}

// The program a shell path starts. A name without a folder is looked up on PATH,
// as a shell finds a command, never in the current folder, where a file of that
// name may be anyone's; none when PATH has no such program.
std::optional<std::filesystem::path> launchableShell(const std::string& shellPath) {
  if (shellPath.find('/') != std::string::npos) return std::filesystem::path(shellPath);
  return tarnkit::TarnBinaryLocator::locateOnPath(shellPath);
}

// A step's deadline keeps the environment's time, as the run's delays do.
tarnkit::TarnDeadline::Clock clockOf(FlowEnvironment& environment) {
  return {.now = [&environment] { return environment.steadyNow(); },
          .sleep = [&environment](std::chrono::milliseconds duration,
                                  std::stop_token stop) { return environment.sleep(duration, std::move(stop)); }};
}

// Runs `work` under `deadline` and tells how it ended: its output, the step's time
// out, or the run's cancellation. The work is awaited either way, so nothing of the
// step outlives it.
std::string underDeadline(tarnkit::TarnDeadline& deadline, double limit, const std::function<std::string()>& work) {
  std::optional<std::string> output;
  std::exception_ptr error;
  try {
    output = work();
  } catch (...) {
    error = std::current_exception();
  }
  switch (deadline.finish()) {
    case tarnkit::TarnDeadline::Outcome::finished:
      if (error) std::rethrow_exception(error);
      return std::move(*output);
    case tarnkit::TarnDeadline::Outcome::expired: throw FlowExecutionError::stepTimedOut(limit);
    case tarnkit::TarnDeadline::Outcome::stopped: break;
  }
  throw FlowTaskCancelled();
}

// The plan's work under the step's time limit: the work watches the deadline's
// token, which the limit or the run's cancellation stops.
FlowStepPlan timed(FlowStepPlan plan, double seconds) {
  plan.apply = [work = std::move(plan.apply), seconds](FlowEnvironment& environment, FlowExecutionContext& context,
                                                       std::stop_token run) {
    const double limit = effectiveTimeLimit(seconds);
    tarnkit::TarnDeadline deadline(wholeMilliseconds(limit), std::move(run), tarnkit::TarnDeadline::Timer::ownThread,
                                   clockOf(environment));
    return underDeadline(deadline, limit, [&] { return work(environment, context, deadline.token()); });
  };
  return plan;
}

// Work that keeps its time limit itself: it waits at most until the deadline's
// due() and then calls expireIfDue(), as a child process run does in the runner's
// own wait, so the step starts no timer thread.
using TimeKeepingWork =
    std::function<std::string(FlowEnvironment& environment, FlowExecutionContext& context, tarnkit::TarnDeadline&)>;

// As timed(), for work that keeps the time itself.
FlowStepPlan timedByWork(std::string description, TimeKeepingWork work, double seconds) {
  return {.description = std::move(description),
          .plannedFile = std::nullopt,
          .apply = [work = std::move(work), seconds](FlowEnvironment& environment, FlowExecutionContext& context,
                                                     std::stop_token run) {
            const double limit = effectiveTimeLimit(seconds);
            tarnkit::TarnDeadline deadline(wholeMilliseconds(limit), std::move(run),
                                           tarnkit::TarnDeadline::Timer::keptByWork, clockOf(environment));
            return underDeadline(deadline, limit, [&] { return work(environment, context, deadline); });
          }};
}

std::map<std::string, std::string> shellEnvironment(const Kind::ShellScript& shell, const FlowRenderer& renderer) {
  const FlowExecutionContext& context = renderer.context();
  std::map<std::string, std::string> environment{
      {"ZIVUZOVE_WORKFLOW_ID", context.workflowID.string()}, {"ZIVUZOVE_WORKFLOW_NAME", context.workflowName},
      {"ZIVUZOVE_PREV_OUTPUT", context.previousOutput},      {"ZIVUZOVE_AI_OUTPUT", context.aiOutput},
      {"ZIVUZOVE_CLIPBOARD", context.clipboardText},
  };
  if (context.file) {
    environment["ZIVUZOVE_FILE_PATH"] = context.file->path;
    environment["ZIVUZOVE_FILE_NAME"] = context.file->name;
    environment["ZIVUZOVE_FILE_PARENT"] = context.file->parentPath;
  }
  for (const auto& [name, value] : shell.environment) environment[name] = renderer.render(value);
  return environment;
}

// Every name and value the child's environment is given goes to the kernel as one
// "NAME=value" C string.
void requireSystemVariables(const std::map<std::string, std::string>& variables, const Kind::ShellScript& shell) {
  for (const auto& [name, value] : variables) {
    const std::string field = shell.environment.contains(name) ? "environment." + name : name;
    requireSystemText(name, field);
    requireSystemText(value, field);
  }
}

// One function per action kind.
struct Planner {
  const FlowActionStep& step;
  const FlowRenderer& renderer;
  FlowEnvironment& environment;
  const FlowAISettings& ai;

  std::string render(std::string_view templateText) const { return renderer.render(templateText); }

  // ---- file steps ----
  FlowStepPlan operator()(const Kind::FileMove& k) const {
    return FlowFileActions::planTransfer(
        {.isCopy = false, .destinationFolderTemplate = k.destinationFolder, .conflictPolicy = k.conflictPolicy},
        renderer, environment);
  }
  FlowStepPlan operator()(const Kind::FileCopy& k) const {
    return FlowFileActions::planTransfer(
        {.isCopy = true, .destinationFolderTemplate = k.destinationFolder, .conflictPolicy = k.conflictPolicy},
        renderer, environment);
  }
  FlowStepPlan operator()(const Kind::FileRename& k) const {
    return FlowFileActions::planRename(k.template_, renderer, environment);
  }
  FlowStepPlan operator()(const Kind::FileMoveToTrash&) const {
    return FlowFileActions::planMoveToTrash(renderer, environment);
  }
  FlowStepPlan operator()(const Kind::FileCreateSubfolder& k) const {
    return FlowFileActions::planCreateSubfolder(k.pathTemplate, renderer, environment);
  }
  FlowStepPlan operator()(const Kind::FileSetFinderTag& k) const {
    return FlowFileActions::planSetFinderTag(k.tagName, k.append, renderer, environment);
  }
  FlowStepPlan operator()(const Kind::FileZipArchive& k) const {
    return timed(FlowFileActions::planZipArchive(k.destinationPathTemplate, renderer, environment),
                 step.timeoutSeconds);
  }
  FlowStepPlan operator()(const Kind::FileRevealInFinder&) const {
    return FlowFileActions::planRevealInFinder(renderer);
  }

  // ---- suite command ----
  FlowStepPlan operator()(const Kind::SuiteIPC& k) const {
    std::optional<std::string> targetName;
    std::optional<std::string> payload;
    if (k.targetName) targetName = systemText(render(*k.targetName), "targetName");
    if (k.payloadTemplate) payload = systemText(render(*k.payloadTemplate), "payloadTemplate");
    const bool headless = tarnkit::isHeadlessFeature(k.command);
    const std::string command(platform::rawValue(k.command));
    const std::string app(platform::rawValue(k.targetApp));
    std::string description =
        "[DRY RUN] Would run " + std::string(headless ? "CLI" : "Suite IPC") + " " + command + " -> " + app;
    if (payload) description += " payload='" + *payload + "'";
    tarnkit::TarnSuiteExecuteOptions options{.delivery = {.targetPID = std::nullopt,
                                                          .targetName = targetName,
                                                          .payload = payload,
                                                          .launchIfNeeded = headless ? false : k.launchIfNeeded,
                                                          .bringToFront = headless ? false : k.bringToFront},
                                             .extraCLISearchDirectories = {},
                                             .timeoutSeconds = step.timeoutSeconds};
    return {.description = std::move(description),
            .plannedFile = std::nullopt,
            .apply = [k, options, command, app](FlowEnvironment& environment, FlowExecutionContext&, std::stop_token) {
              auto outcome =
                  environment.executeSuiteCommand(k.command, tarnkit::TarnSuiteApp::zivuZove, k.targetApp, options);
              if (!outcome.succeeded) throw FlowExecutionError::suiteIPCRejected(k.targetApp, k.command);
              if (!outcome.stdout.empty()) return outcome.stdout;
              if (!outcome.summary.empty()) return outcome.summary;
              return "Executed " + command + " -> " + app;
            }};
  }

  // ---- shell ----
  FlowStepPlan operator()(const Kind::ShellScript& k) const {
    const std::string shellPath = shellPathOf(k);
    const std::optional<std::filesystem::path> shell = launchableShell(shellPath);
    // A POSIX shell gets the placeholders' values as variables, never as script
    // text; any other interpreter gets the plainly rendered script. Binding here
    // refuses, in a dry run too, what the real run would refuse before starting.
    const auto family = flowShellFamily(shell ? shell->string() : shellPath);
    FlowShellTemplate::Bound script;
    if (family) {
      script = FlowShellTemplate::bind(k.script, renderer.context(), renderer.timeZone(), *family, k.environment);
    } else {
      script.script = render(k.script);
    }
    requireSystemText(shellPath, "shellPath");
    requireSystemText(script.script, "script");
    std::optional<std::filesystem::path> workingDirectory;
    if (k.workingDirectory) {
      std::string folder = FlowNamedFolder::resolvedPath(*k.workingDirectory, renderer, "workingDirectory");
      if (!folder.empty()) workingDirectory = folder;
    }
    std::map<std::string, std::string> variables = shellEnvironment(k, renderer);
    requireSystemVariables(variables, k);
    // Set last, so that no step variable can change what the script refers to.
    for (auto& [name, value] : script.variables) variables[name] = systemText(std::move(value), "script");

    // A POSIX shell is shown the script with each value quoted as the run
    // will take it, on one line where " ; " reads the same; any other
    // interpreter, which is not read here, the plain rendering with each line
    // break as " ; ". A cut says so.
    const std::string shown = platform::text::trimmed(family ? script.shown : replaceAll(script.script, "\n", " ; "));
    std::string excerpt = prefix(shown, 180);
    if (excerpt.size() < shown.size()) excerpt += "\u2026";
    return timedByWork(
        "[DRY RUN] Would run " + k.shellPath + ": " + excerpt,
        [shellPath, shell, posix = family.has_value(), script = std::move(script.script),
         variables = std::move(variables), workingDirectory, stepVariables = k.environment](
            FlowEnvironment& environment, FlowExecutionContext& context, tarnkit::TarnDeadline& deadline) mutable {
          if (!shell) throw std::system_error(ENOENT, std::generic_category(), "Could not launch " + shellPath);
          // Values past the kernel's limits reach a POSIX shell through files,
          // which the channel removes when the child has run.
          FlowShellValueChannel channel;
          const FlowShellValueChannel::Prepared child =
              posix ? channel.forPOSIXShell(script, std::move(variables))
                    : FlowShellValueChannel::forInterpreter(script, std::move(variables), stepVariables);
          auto result = environment.runProcess({.executable = *shell,
                                                .arguments = {"-c", child.script},
                                                .workingDirectory = workingDirectory,
                                                .environment = child.environment,
                                                .captureFullStdout = true,
                                                .maxStdoutBytes = shellOutputLimit,
                                                .stopToken = deadline.token(),
                                                .onOutput = nullptr,
                                                .expiresAt = deadline.due(),
                                                .onExpiry = [&deadline] { deadline.expireIfDue(); }});
          if (result.exitCode != 0) throw FlowExecutionError::shellFailed(result.exitCode, result.stderrString());
          // The workflow's own script may have written the run's file anew
          // (`sed -i`, a converter that replaces it): the file steps after it
          // take the file now at its path.
          if (context.file) {
            context.file->identity = platform::fileops::ItemPlace::atPath(context.file->path).identityNow();
          }
          return platform::text::trimmed(result.stdoutString());
        },
        step.timeoutSeconds);
  }

  // ---- webhook ----
  FlowStepPlan operator()(const Kind::HttpWebhook& k) const {
    FlowWebhookRequest request{.method = k.method,
                               .urlString = renderURLTemplate(k.urlTemplate, renderer),
                               .headers = {},
                               .body = std::nullopt};
    requireURLAuthorityKept(k.urlTemplate, request.urlString);
    for (const auto& [name, valueTemplate] : k.headers)
      request.headers[systemText(name, "headers")] = render(valueTemplate);
    if (k.bodyTemplate) request.body = renderWebhookBody(*k.bodyTemplate, request.headers, renderer);
    std::string description =
        "[DRY RUN] Would send HTTP " + std::string(platform::rawValue(k.method)) + " " + request.urlString;
    if (request.body) description += " body=" + prefix(*request.body, 120);
    return timed(
        {.description = std::move(description),
         .plannedFile = std::nullopt,
         .apply = [request](FlowEnvironment& environment, FlowExecutionContext&,
                            std::stop_token stop) { return sendWebhook(environment, request, std::move(stop)); }},
        step.timeoutSeconds);
  }

  // ---- AI ----
  FlowStepPlan operator()(const Kind::LocalAI& k) const {
    tarnkit::TarnAIConfig config = ai.config;
    if (k.modelOverride) {
      std::string override = platform::text::trimmed(*k.modelOverride);
      if (!override.empty()) config.model = override;
    }
    std::optional<std::string> key;
    if (config.provider != tarnkit::TarnAIProvider::ollamaLocal && ai.apiKey) {
      std::string trimmed = platform::text::trimmed(*ai.apiKey);
      if (!trimmed.empty()) key = trimmed;
    }
    tarnkit::TarnAICompletionRequest request{.systemPrompt = render(k.systemPrompt),
                                             .userPrompt = render(k.userPromptTemplate),
                                             .config = config,
                                             .apiKey = key,
                                             .stopToken = {}};
    std::string description = "[DRY RUN] Would query " + std::string(platform::rawValue(config.provider)) + " (" +
                              config.model + "): " + prefix(request.userPrompt, 120);
    return timed({.description = std::move(description),
                  .plannedFile = std::nullopt,
                  .apply =
                      [request](FlowEnvironment& environment, FlowExecutionContext&, std::stop_token stop) mutable {
                        request.stopToken = std::move(stop);
                        return environment.completeAI(request);
                      }},
                 step.timeoutSeconds);
  }

  // ---- notification, clipboard, open ----
  FlowStepPlan operator()(const Kind::SendNotification& k) const {
    std::string title = render(k.titleTemplate);
    std::string body = render(k.bodyTemplate);
    return {.description = "[DRY RUN] Would notify '" + title + "': " + body,
            .plannedFile = std::nullopt,
            .apply = [title, body](FlowEnvironment& environment, FlowExecutionContext&, std::stop_token) {
              environment.postNotification(title, body);
              return title + ": " + body;
            }};
  }
  FlowStepPlan operator()(const Kind::CopyToClipboard& k) const {
    std::string text = render(k.textTemplate);
    return {.description =
                "[DRY RUN] Would copy " + std::to_string(platform::text::graphemeCount(text)) + " chars to Clipboard",
            .plannedFile = std::nullopt,
            .apply = [text](FlowEnvironment& environment, FlowExecutionContext&, std::stop_token) {
              environment.copyToClipboard(text);
              return text;
            }};
  }
  FlowStepPlan operator()(const Kind::OpenURLOrApp& k) const {
    std::string target = systemText(platform::text::trimmed(render(k.targetTemplate)), "targetTemplate");
    auto scheme = platform::Workspace::urlScheme(target);
    if (scheme && scheme->size() >= 2) requireURLAuthorityKept(k.targetTemplate, target);
    const std::optional<std::string> opened =
        FlowNamedFolder::requireOpenTargetInside(k.targetTemplate, target, renderer, environment);
    // A scheme the author wrote is trusted; one that a placeholder supplied is
    // outside input and limited to http, https and file.
    const auto source = urlSourceOf(k.targetTemplate, target);
    return {.description = "[DRY RUN] Would open '" + target + "'",
            .plannedFile = std::nullopt,
            .apply = [target, opened, source](FlowEnvironment& environment, FlowExecutionContext&, std::stop_token) {
              if (!opened || !environment.open(*opened, source)) throw FlowExecutionError::openTargetFailed(target);
              return "Opened " + target;
            }};
  }

  // ---- delay ----
  FlowStepPlan operator()(const Kind::Delay& k) const {
    double wait = std::isnan(k.seconds) ? 0.0 : k.seconds;
    if (step.timeoutSeconds < wait) wait = step.timeoutSeconds;
    wait = std::clamp(wait, 0.0, maximumLimitSeconds);
    return {.description = "[DRY RUN] Would wait " + detail::oneDecimal(wait) + "s",
            .plannedFile = std::nullopt,
            .apply = [wait](FlowEnvironment& environment, FlowExecutionContext&, std::stop_token stop) {
              if (!environment.sleep(wholeMilliseconds(wait), std::move(stop))) throw FlowTaskCancelled();
              return "Waited " + detail::oneDecimal(wait) + "s";
            }};
  }
};

}  // namespace

FlowStepPlan planStep(const FlowActionStep& step, const FlowRenderer& renderer, FlowEnvironment& environment,
                      const FlowAISettings& ai) {
  try {
    return std::visit(Planner{step, renderer, environment, ai}, step.kind.value);
  } catch (const FlowNULInSystemText& refused) {
    throw FlowExecutionError::valueHoldsNUL(step.name, refused.field());
  }
}

double effectiveTimeLimit(double seconds) {
  if (std::isnan(seconds)) return 1.0;
  return std::clamp(seconds, 1.0, maximumLimitSeconds);
}

std::string sendWebhook(FlowEnvironment& environment, const FlowWebhookRequest& request, std::stop_token stop) {
  if (!isWebURL(request.urlString)) throw FlowExecutionError::invalidWebhookURL(request.urlString);

  platform::HttpRequest http;
  http.method = std::string(platform::rawValue(request.method));
  http.url = request.urlString;
  http.timeouts = {.connect = webhookRequestTimeout, .idle = webhookRequestTimeout, .total = {}};
  for (const auto& [name, value] : request.headers) setHeader(http.headers, name, singleLine(value));
  if (request.body && request.method != FlowHTTPMethod::get) http.body = *request.body;
  http.maxBodyBytes = webhookReplyLimit;

  platform::HttpResponse response = environment.sendHTTP(http, std::move(stop));
  std::string_view received = response.body;
  if (response.bodyTruncated) received = platform::text::droppingCutCharacter(received);
  std::string text = platform::text::isValidUTF8(received) ? std::string(received) : std::string();
  if (!response.isSuccess()) throw FlowExecutionError::webhookHTTPStatus(response.statusCode, text);
  std::string trimmed = platform::text::trimmed(text);
  if (trimmed.empty()) return "HTTP " + std::to_string(response.statusCode) + " OK";
  return platform::text::prefixGraphemes(trimmed, 4096);
}

platform::Workspace::URLSource urlSourceOf(const std::string& targetTemplate, const std::string& target) {
  auto scheme = platform::Workspace::urlScheme(target);
  if (!scheme) return platform::Workspace::URLSource::outsideInput;
  std::string written = platform::text::trimmed(targetTemplate);
  std::string prefix = *scheme + ":";
  bool authorWroteScheme = written.size() >= prefix.size() &&
                           equalsASCIIIgnoringCase(std::string_view(written).substr(0, prefix.size()), prefix);
  return authorWroteScheme ? platform::Workspace::URLSource::trusted : platform::Workspace::URLSource::outsideInput;
}

}  // namespace zivuzove
