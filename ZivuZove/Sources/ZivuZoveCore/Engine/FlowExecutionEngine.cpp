#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TarnKit/System/TarnSuiteCommandBus.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"
#include "ZivuZoveCore/Engine/FlowConditionEvaluator.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"
#include "ZivuZoveCore/Engine/FlowShellValueChannel.hpp"
#include "ZivuZoveCore/Engine/FlowTaskCancelled.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"
#include "ZivuZoveCore/Engine/FlowTimeoutRace.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace zivuzove {
namespace {

using Kind = FlowActionKind;
using SteadyClock = std::chrono::steady_clock;

std::int64_t elapsedMilliseconds(SteadyClock::time_point start) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
  return std::max<std::int64_t>(ms, 0);
}

std::string oneDecimal(double value) { return detail::fixedDecimals(value, 1); }

std::string prefix(std::string_view text, std::size_t characters) {
  return platform::text::prefixGraphemes(text, characters);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The message a failed step records: the localized description of our own
// errors, the text of any other.
std::string messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const tarnkit::LocalizedError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// The step's shell as stored, or the default one when it is left blank.
std::string shellPathOf(const FlowActionKind::ShellScript& shell) {
  return platform::text::trimmed(shell.shellPath).empty() ? "/bin/zsh" : shell.shellPath;
}

}  // namespace

FlowExecutionEngine::FlowExecutionEngine(std::shared_ptr<const tarnkit::TarnAIClient> aiClient,
                                         std::shared_ptr<const platform::HttpClient> urlSession,
                                         FlowStepServices services)
    : aiClient_(std::move(aiClient)), urlSession_(std::move(urlSession)), services_(std::move(services)) {}

FlowRunRecord FlowExecutionEngine::execute(const ExecuteOptions& run) const {
  const platform::Date startedAt = platform::now();
  const FlowWorkflow& workflow = run.workflow;
  FlowExecutionContext context = run.initialContext;
  context.workflowID = workflow.id;
  context.workflowName = workflow.name;
  std::optional<std::string> targetFilePath;
  if (context.file) targetFilePath = context.file->path;

  auto finish = [&](FlowRunStatus status, FlowConditionEvaluationResult evaluation,
                    std::vector<FlowStepResult> results) {
    return FlowRunRecord::make({.id = platform::UUID(),
                                .workflowID = workflow.id,
                                .workflowName = workflow.name,
                                .triggerSource = context.triggerSource,
                                .isDryRun = run.dryRun,
                                .startedAt = startedAt,
                                .finishedAt = platform::now(),
                                .status = status,
                                .targetFilePath = targetFilePath,
                                .conditionEvaluation = std::move(evaluation),
                                .stepResults = std::move(results)});
  };
  auto notify = [&](const FlowActionStep& step, FlowStepExecutionState state) {
    if (run.onStepStateChange) run.onStepStateChange(step.id, state);
  };

  FlowConditionEvaluationResult evaluation{.matched = true, .checks = {}};
  if (!run.bypassConditions) {
    auto timeZone = currentTimeZone();
    evaluation = FlowConditionEvaluator::evaluate(workflow.conditionGroup, context, *timeZone);
    if (!evaluation.matched) return finish(FlowRunStatus::skippedConditions, std::move(evaluation), {});
  }

  std::vector<FlowStepResult> results;
  bool hadFailure = false;
  bool hadSuccess = false;
  std::optional<FlowRunStatus> stopped;

  auto result = [&](const FlowActionStep& step, bool succeeded, bool skipped, std::int64_t ms, std::string output,
                    std::optional<std::string> error) {
    results.push_back(FlowStepResult::make({.id = platform::UUID(),
                                            .stepID = step.id,
                                            .stepName = step.name,
                                            .actionSymbol = step.kind.symbolName(),
                                            .succeeded = succeeded,
                                            .skipped = skipped,
                                            .isDryRun = run.dryRun,
                                            .durationMs = ms,
                                            .output = std::move(output),
                                            .errorMessage = std::move(error)}));
  };

  for (std::size_t index = 0; index < workflow.steps.size() && !stopped; ++index) {
    const FlowActionStep& step = workflow.steps[index];
    if (run.cancellation.stop_requested()) {
      stopped = FlowRunStatus::cancelled;
      break;
    }
    if (!step.isEnabled) {
      notify(step, FlowStepExecutionState::Skipped{});
      result(step, true, true, 0, "Skipped (disabled)", std::nullopt);
      continue;
    }

    notify(step, FlowStepExecutionState::Running{});
    const auto stepStart = SteadyClock::now();
    std::exception_ptr error;
    std::string output;
    try {
      output = executeStep(step, context, run);
    } catch (...) {
      error = std::current_exception();
    }
    const std::int64_t ms = elapsedMilliseconds(stepStart);

    if (!error) {
      context.previousOutput = output;
      context.stepOutputs[step.id.string()] = output;
      if (step.stepKey) {
        std::string key = platform::text::trimmed(*step.stepKey);
        if (!key.empty()) context.stepOutputs[key] = output;
      }
      if (step.kind.as<Kind::LocalAI>()) context.aiOutput = output;
      std::string preview = prefix(output, 160);
      if (run.dryRun) {
        notify(step, FlowStepExecutionState::DryRun{ms, std::move(preview)});
      } else {
        notify(step, FlowStepExecutionState::Succeeded{ms, std::move(preview)});
      }
      result(step, true, false, ms, std::move(output), std::nullopt);
      hadSuccess = true;
      continue;
    }

    bool cancelled = false;
    try {
      std::rethrow_exception(error);
    } catch (const FlowTaskCancelled&) {
      cancelled = true;
    } catch (...) {
    }
    if (cancelled) {
      notify(step, FlowStepExecutionState::Failed{ms, "Cancelled"});
      result(step, false, false, ms, "", "Cancelled");
      stopped = FlowRunStatus::cancelled;
      break;
    }

    std::string message = messageOf(error);
    notify(step, FlowStepExecutionState::Failed{ms, message});
    result(step, false, false, ms, "", message);
    if (step.continueOnError && index + 1 < workflow.steps.size()) {
      hadFailure = true;
      continue;
    }
    stopped = hadSuccess ? FlowRunStatus::partialSuccess : FlowRunStatus::failed;
  }

  FlowRunStatus status;
  if (stopped) {
    status = *stopped;
  } else if (hadFailure) {
    status = hadSuccess ? FlowRunStatus::partialSuccess : FlowRunStatus::failed;
  } else {
    status = run.dryRun ? FlowRunStatus::dryRunCompleted : FlowRunStatus::succeeded;
  }
  return finish(status, std::move(evaluation), std::move(results));
}

std::string FlowExecutionEngine::executeStep(const FlowActionStep& step, FlowExecutionContext& context,
                                             const ExecuteOptions& run) const {
  const bool dryRun = run.dryRun;
  const double timeout = step.timeoutSeconds;
  auto timeZone = currentTimeZone();
  auto render = [&](std::string_view templateText) {
    return FlowTemplateEngine::render(templateText, context, *timeZone);
  };
  auto raced = [&](const std::function<std::string(std::stop_token)>& work) {
    return runWithTimeout<std::string>(timeout, nullptr, work, run.cancellation);
  };

  // ---- file steps: the file actions describe their own dry runs ----
  if (auto* k = step.kind.as<Kind::FileMove>()) {
    return services_.moveFile(k->destinationFolder, k->conflictPolicy, context, dryRun);
  }
  if (auto* k = step.kind.as<Kind::FileCopy>()) {
    return services_.copyFile(k->destinationFolder, k->conflictPolicy, context, dryRun);
  }
  if (auto* k = step.kind.as<Kind::FileRename>()) return services_.renameFile(k->template_, context, dryRun);
  if (step.kind.as<Kind::FileMoveToTrash>()) return services_.moveToTrash(context, dryRun);
  if (auto* k = step.kind.as<Kind::FileCreateSubfolder>()) {
    return services_.createSubfolder(k->pathTemplate, context, dryRun);
  }
  if (auto* k = step.kind.as<Kind::FileSetFinderTag>()) {
    return services_.setFinderTag(k->tagName, k->append, context, dryRun);
  }
  if (step.kind.as<Kind::FileRevealInFinder>()) return services_.revealInFinder(context, dryRun);
  if (auto* k = step.kind.as<Kind::FileZipArchive>()) {
    auto token = tarnkit::TarnProcessCancellation::make();
    const FlowExecutionContext snapshot = context;
    return raced([&](std::stop_token stop) {
      std::stop_callback onStop(stop, [token] { token->cancel(); });
      return services_.zipArchive(k->destinationPathTemplate, snapshot, dryRun, token);
    });
  }

  // ---- suite command ----
  if (auto* k = step.kind.as<Kind::SuiteIPC>()) {
    std::optional<std::string> targetName;
    std::optional<std::string> payload;
    if (k->targetName) targetName = render(*k->targetName);
    if (k->payloadTemplate) payload = render(*k->payloadTemplate);
    const bool headless = tarnkit::isHeadlessFeature(k->command);
    const std::string command(platform::rawValue(k->command));
    const std::string app(platform::rawValue(k->targetApp));
    if (dryRun) {
      std::string text = "[DRY RUN] Would run " + std::string(headless ? "CLI" : "Suite IPC") + " " + command +
                         " -> " + app;
      if (payload) text += " payload='" + *payload + "'";
      return text;
    }
    auto outcome = tarnkit::TarnSuiteCommandBus::shared().execute(
        k->command, tarnkit::TarnSuiteApp::zivuZove, k->targetApp,
        {.delivery = {.targetPID = std::nullopt,
                      .targetName = targetName,
                      .payload = payload,
                      .launchIfNeeded = headless ? false : k->launchIfNeeded,
                      .bringToFront = headless ? false : k->bringToFront},
         .extraCLISearchDirectories = {},
         .timeoutSeconds = timeout});
    if (!outcome.succeeded) throw FlowExecutionError::suiteIPCRejected(k->targetApp, k->command);
    if (!outcome.stdout.empty()) return outcome.stdout;
    if (!outcome.summary.empty()) return outcome.summary;
    return "Executed " + command + " -> " + app;
  }

  // ---- shell ----
  if (auto* k = step.kind.as<Kind::ShellScript>()) {
    if (dryRun) {
      // Refuse here what the real run would refuse before starting the shell.
      if (auto family = FlowShellTemplate::family(shellPathOf(*k))) {
        FlowShellTemplate::bind(k->script, context, *timeZone, *family);
      }
      std::string excerpt = prefix(platform::text::trimmed(replaceAll(render(k->script), "\n", " ; ")), 180);
      return "[DRY RUN] Would run " + k->shellPath + ": " + excerpt;
    }
    return runShellScript(*k, context, timeout, run.cancellation);
  }

  // ---- webhook ----
  if (auto* k = step.kind.as<Kind::HttpWebhook>()) {
    FlowWebhookRequest request{.method = k->method,
                               .urlString = platform::text::trimmed(render(k->urlTemplate)),
                               .headers = k->headers,
                               .body = std::nullopt};
    if (k->bodyTemplate) request.body = render(*k->bodyTemplate);
    if (dryRun) {
      std::string text = "[DRY RUN] Would send HTTP " + std::string(platform::rawValue(k->method)) + " " +
                         request.urlString;
      if (request.body) text += " body=" + prefix(*request.body, 120);
      return text;
    }
    // An engine built without an HTTP session cannot send; it says so instead of crashing.
    if (!urlSession_) throw FlowStepServiceUnavailable("httpWebhook");
    const FlowExecutionContext snapshot = context;
    return raced([&](std::stop_token stop) {
      return services_.executeWebhook(*urlSession_, request, snapshot, stop);
    });
  }

  // ---- AI ----
  if (auto* k = step.kind.as<Kind::LocalAI>()) {
    std::string systemPrompt = render(k->systemPrompt);
    std::string userPrompt = render(k->userPromptTemplate);
    tarnkit::TarnAIConfig config = run.aiConfig;
    if (k->modelOverride) {
      std::string override = platform::text::trimmed(*k->modelOverride);
      if (!override.empty()) config.model = override;
    }
    if (dryRun) {
      return "[DRY RUN] Would query " + std::string(platform::rawValue(config.provider)) + " (" + config.model +
             "): " + prefix(userPrompt, 120);
    }
    if (!aiClient_) throw FlowStepServiceUnavailable("localAI");
    std::optional<std::string> key;
    if (config.provider != tarnkit::TarnAIProvider::ollamaLocal && run.aiAPIKey) {
      std::string trimmed = platform::text::trimmed(*run.aiAPIKey);
      if (!trimmed.empty()) key = trimmed;
    }
    return raced([&](std::stop_token stop) {
      return aiClient_->complete({.systemPrompt = systemPrompt,
                                  .userPrompt = userPrompt,
                                  .config = config,
                                  .apiKey = key,
                                  .stopToken = stop});
    });
  }

  // ---- notification, clipboard, open ----
  if (auto* k = step.kind.as<Kind::SendNotification>()) {
    std::string title = render(k->titleTemplate);
    std::string body = render(k->bodyTemplate);
    if (dryRun) return "[DRY RUN] Would notify '" + title + "': " + body;
    if (run.notificationsEnabled) services_.postSystemNotification(title, body);
    return title + ": " + body;
  }
  if (auto* k = step.kind.as<Kind::CopyToClipboard>()) {
    std::string text = render(k->textTemplate);
    if (dryRun) {
      return "[DRY RUN] Would copy " + std::to_string(platform::text::graphemeCount(text)) + " chars to Clipboard";
    }
    services_.copyToClipboard(text);
    return text;
  }
  if (auto* k = step.kind.as<Kind::OpenURLOrApp>()) {
    std::string target = platform::text::trimmed(render(k->targetTemplate));
    if (dryRun) return "[DRY RUN] Would open '" + target + "'";
    if (!services_.openURLOrApplication(target, k->targetTemplate)) throw FlowExecutionError::openTargetFailed(target);
    return "Opened " + target;
  }

  // ---- delay ----
  if (auto* k = step.kind.as<Kind::Delay>()) {
    double wait = std::isnan(k->seconds) ? 0.0 : k->seconds;
    if (timeout < wait) wait = timeout;
    wait = std::clamp(wait, 0.0, 365.0 * 24 * 60 * 60);
    if (dryRun) return "[DRY RUN] Would wait " + oneDecimal(wait) + "s";
    sleepUnlessCancelled(std::chrono::milliseconds(static_cast<std::int64_t>(wait * 1000.0)), run.cancellation);
    return "Waited " + oneDecimal(wait) + "s";
  }

  throw FlowStepServiceUnavailable(std::string(step.kind.caseName()));
}

std::string FlowExecutionEngine::runShellScript(const FlowActionKind::ShellScript& shell,
                                                const FlowExecutionContext& context, double timeoutSeconds,
                                                std::stop_token cancellation) const {
  auto timeZone = currentTimeZone();
  const std::string shellPath = shellPathOf(shell);

  // A POSIX shell gets the placeholders' values as variables, never as script
  // text; any other interpreter gets the plainly rendered script.
  const auto family = FlowShellTemplate::family(shellPath);
  FlowShellTemplate::Bound script;
  if (family) {
    script = FlowShellTemplate::bind(shell.script, context, *timeZone, *family);
  } else {
    script.script = FlowTemplateEngine::render(shell.script, context, *timeZone);
  }

  std::optional<std::filesystem::path> workingDirectory;
  if (shell.workingDirectory) {
    std::string folder = FlowTemplateEngine::resolvePath(*shell.workingDirectory, context, *timeZone);
    if (!folder.empty()) workingDirectory = folder;
  }

  std::map<std::string, std::string> environment{
      {"ZIVUZOVE_WORKFLOW_ID", context.workflowID.string()},
      {"ZIVUZOVE_WORKFLOW_NAME", context.workflowName},
      {"ZIVUZOVE_PREV_OUTPUT", context.previousOutput},
      {"ZIVUZOVE_AI_OUTPUT", context.aiOutput},
      {"ZIVUZOVE_CLIPBOARD", context.clipboardText},
  };
  if (context.file) {
    environment["ZIVUZOVE_FILE_PATH"] = context.file->path;
    environment["ZIVUZOVE_FILE_NAME"] = context.file->name;
    environment["ZIVUZOVE_FILE_PARENT"] = context.file->parentPath;
  }
  for (const auto& [name, value] : shell.environment) {
    environment[name] = FlowTemplateEngine::render(value, context, *timeZone);
  }
  // Set last, so that no step variable can change what the script refers to.
  for (auto& [name, value] : script.variables) environment[name] = std::move(value);

  // Values past the kernel's limits reach a POSIX shell through files.
  FlowShellValueChannel channel;
  const FlowShellValueChannel::Prepared child =
      family ? channel.forPOSIXShell(script.script, std::move(environment))
             : FlowShellValueChannel::forInterpreter(script.script, std::move(environment), shell.environment);

  auto token = tarnkit::TarnProcessCancellation::make();
  return runWithTimeout<std::string>(
      timeoutSeconds, [token] { token->cancel(); },
      [&](std::stop_token stop) {
        std::stop_callback onStop(stop, [token] { token->cancel(); });
        auto result = tarnkit::TarnProcessRunner::run({.executable = shellPath,
                                                       .arguments = {"-c", child.script},
                                                       .workingDirectory = workingDirectory,
                                                       .environment = child.environment,
                                                       .captureFullStdout = true,
                                                       .cancellation = token,
                                                       .onOutput = nullptr});
        if (result.exitCode != 0) throw FlowExecutionError::shellFailed(result.exitCode, result.stderrString());
        return platform::text::trimmed(result.stdoutString());
      },
      cancellation);
}

}  // namespace zivuzove
