// The outside work of the steps that the execution engine hands on: webhook
// requests, system notifications, opening a URL, file or application, writing the
// clipboard and the eight file actions. The engine renders each step's own fields,
// composes the dry-run texts of the webhook, notification, clipboard and open
// steps, and races the step's time limit; a service only does the work itself.
//
// The engine owns one FlowStepServices and calls its members from the run's
// thread, one step at a time. A member that needs the main thread (clipboard,
// open, reveal) hops there itself through platform::MainQueue and waits.
//
// `unavailable()` is what an engine gets when nobody installs real services: every
// member fails with FlowStepServiceUnavailable, so a run can never report such a
// step as done when nothing was done.
#pragma once

#include "Platform/Net/HttpClient.hpp"
#include "TarnKit/System/TarnProcessCancellation.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"
#include "ZivuZoveCore/Models/FlowActionKind.hpp"
#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace zivuzove {

// A webhook request as the engine has prepared it: the URL rendered and trimmed,
// the body rendered (not trimmed), the header values still templates (the service
// renders them with the context it is given).
struct FlowWebhookRequest {
  FlowHTTPMethod method = FlowHTTPMethod::get;
  std::string urlString;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
};

struct FlowStepServices {
  // Sends a webhook request of a real run through the engine's HTTP session and
  // returns the step's output. Throws FlowExecutionError (invalidWebhookURL,
  // webhookHTTPStatus) or the HTTP client's transport error. `stop` is requested
  // when the step's time limit passes or the run is cancelled; the request must
  // then end promptly.
  std::function<std::string(const platform::HttpClient& session, const FlowWebhookRequest& request,
                            const FlowExecutionContext& context, std::stop_token stop)>
      executeWebhook;

  // Posts a system notification; never fails (a refusal is ignored).
  std::function<void(const std::string& title, const std::string& body)> postSystemNotification;

  // Opens a URL, an existing path or an application by name (target already
  // rendered and trimmed); true when it was opened. The template as the author
  // wrote it tells whether the URL's scheme came from the workflow itself or from
  // a placeholder's value.
  std::function<bool(const std::string& target, const std::string& targetTemplate)> openURLOrApplication;

  // Replaces the clipboard's content with plain text.
  std::function<void(const std::string& text)> copyToClipboard;

  // The file actions. Each renders its own templates, returns the step's output
  // (in a dry run its "[DRY RUN] " description) and throws FlowFileActionError or
  // the file system's error. Those taking the context by non-const reference may
  // replace its `file`.
  std::function<std::string(const std::string& destinationFolderTemplate, FlowFileConflictPolicy conflictPolicy,
                            FlowExecutionContext& context, bool dryRun)>
      moveFile;
  std::function<std::string(const std::string& destinationFolderTemplate, FlowFileConflictPolicy conflictPolicy,
                            FlowExecutionContext& context, bool dryRun)>
      copyFile;
  std::function<std::string(const std::string& nameTemplate, FlowExecutionContext& context, bool dryRun)>
      renameFile;
  std::function<std::string(FlowExecutionContext& context, bool dryRun)> moveToTrash;
  std::function<std::string(const std::string& pathTemplate, const FlowExecutionContext& context, bool dryRun)>
      createSubfolder;
  std::function<std::string(const std::string& tagNameTemplate, bool append, FlowExecutionContext& context,
                            bool dryRun)>
      setFinderTag;
  // Runs the archiver as a child process attached to `cancellation`; the engine
  // cancels the token when the step's time limit passes first.
  std::function<std::string(const std::string& destinationPathTemplate, const FlowExecutionContext& context,
                            bool dryRun, std::shared_ptr<tarnkit::TarnProcessCancellation> cancellation)>
      zipArchive;
  std::function<std::string(const FlowExecutionContext& context, bool dryRun)> revealInFinder;

  // Every member fails with FlowStepServiceUnavailable naming its step kind.
  static FlowStepServices unavailable();
};

// A step whose outside work has no service installed in this engine.
class FlowStepServiceUnavailable : public tarnkit::LocalizedError {
 public:
  // `actionKind` is the action kind's case name ("httpWebhook", "fileMove" …).
  explicit FlowStepServiceUnavailable(std::string actionKind) : actionKind_(std::move(actionKind)) {}
  const std::string& actionKind() const { return actionKind_; }
  std::string description() const override;

 private:
  std::string actionKind_;
};

}  // namespace zivuzove
