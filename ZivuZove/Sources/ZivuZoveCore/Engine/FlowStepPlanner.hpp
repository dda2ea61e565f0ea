// Plans one enabled step of a run: one small function per action kind, chosen by
// std::visit over the kind's variant, so a kind without a function fails the build.
// A plan renders the step's templates with the run's renderer, checks what a real
// run would refuse before it starts, writes the dry-run text and leaves the real
// work (through the environment only) to its `apply`. Steps with a time limit
// (shell, archive, webhook, AI) apply under a TarnDeadline on the environment's
// clock, and a delay waits through the environment's sleep.
//
// Pure functions; the engine calls them from the run's thread.
#pragma once

#include "Platform/Workspace/Workspace.hpp"
#include "TarnKit/Cloud/TarnAIConfig.hpp"
#include "ZivuZoveCore/Engine/FlowEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowStepPlan.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"
#include "ZivuZoveCore/Models/FlowActionKind.hpp"
#include "ZivuZoveCore/Models/FlowActionStep.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace zivuzove {

// What a run's AI steps are sent with.
struct FlowAISettings {
  tarnkit::TarnAIConfig config{};
  std::optional<std::string> apiKey{};
};

FlowStepPlan planStep(const FlowActionStep& step, const FlowRenderer& renderer, FlowEnvironment& environment,
                      const FlowAISettings& ai);

// A webhook request with every field rendered (the URL also trimmed).
struct FlowWebhookRequest {
  FlowHTTPMethod method = FlowHTTPMethod::get;
  std::string urlString;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
};

// How long a webhook request may wait for the server, on top of which the step's
// own time limit runs.
inline constexpr auto webhookRequestTimeout = std::chrono::seconds(30);

// The most reply bytes a webhook step reads: room for the 4,096 characters it
// keeps, at 256 bytes each, and for blank lines before them. The transfer stops
// there, status and headers kept, whatever size the server announces or sends.
inline constexpr std::size_t webhookReplyLimit = 1024 * 1024;

// The most bytes of a shell step's standard output that become its output (cut
// between characters): far more than the history keeps of a step, and a value
// that later placeholders and the next shell's variables can still carry. The
// rest is read and dropped, so a script that prints without end costs no more.
inline constexpr std::size_t shellOutputLimit = 1024 * 1024;

// Sends the request and returns the step's output: the trimmed reply (its first
// webhookReplyLimit bytes) cut to 4,096 characters, or "HTTP <code> OK" for an
// empty one. Throws
// FlowExecutionError::invalidWebhookURL before sending anything when the URL is
// not http or https, FlowExecutionError::webhookHTTPStatus for any status outside
// 200 to 299, and the HTTP client's HttpError (cancelled when `stop` is
// requested) unchanged. A header value's line breaks become spaces.
std::string sendWebhook(FlowEnvironment& environment, const FlowWebhookRequest& request, std::stop_token stop = {});

// Where an open step's target came from: its author wrote the URL's scheme when
// the template itself begins with it; otherwise a placeholder (a file name, the
// clipboard, an earlier output) supplied it.
platform::Workspace::URLSource urlSourceOf(const std::string& targetTemplate, const std::string& target);

// The limit a timed step gets for its requested number of seconds: at least 1
// (also for zero, negative and not-a-number requests), at most one year.
double effectiveTimeLimit(double seconds);

}  // namespace zivuzove
