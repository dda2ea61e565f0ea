// The outside work of the webhook, notification, open and clipboard steps, once the
// engine has rendered their fields: an HTTP request, a desktop notification, a URL,
// file or application opened, text put on the clipboard. The default step services
// call these for real runs only; dry runs never reach them.
#pragma once

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Workspace/Workspace.hpp"
#include "ZivuZoveCore/Engine/FlowStepServices.hpp"

#include <stop_token>
#include <string>

namespace zivuzove {

class FlowOutsideEffects {
 public:
  // How long a webhook request may wait for the server, on top of which the step's
  // own time limit runs.
  static constexpr auto webhookRequestTimeout = std::chrono::seconds(30);

  // Sends the request through `session` and returns the step's output: the trimmed
  // reply cut to 4,096 characters, or "HTTP <code> OK" for an empty one. Throws
  // FlowExecutionError::invalidWebhookURL before sending anything when the URL is
  // not http or https, FlowExecutionError::webhookHTTPStatus for any status outside
  // 200 to 299, and the HTTP client's HttpError (cancelled when `stop` is
  // requested) unchanged.
  static std::string executeWebhook(const platform::HttpClient& session, const FlowWebhookRequest& request,
                                    const FlowExecutionContext& context, std::stop_token stop = {});

  // Posts a desktop notification with a new "com.tarnhouse.zivuzove.step." id when
  // `hostAllowsNotifications` (a host application's choice; the command line never
  // allows it). Never fails: a missing or refusing notification service is ignored.
  static void postSystemNotification(const std::string& title, const std::string& body, bool hostAllowsNotifications,
                                     const std::string& appName);
  static std::string newNotificationIdentifier();

  // Opens `target`: a URL (a scheme of two or more characters), else an existing
  // file or folder ("~" expanded), else an application by name. `source` says
  // whether outside input could have chosen a URL's scheme. False when nothing
  // was opened.
  static bool openURLOrApplication(const std::string& target, platform::Workspace::URLSource source);

  // Where an open step's target came from: its author wrote the URL's scheme when
  // the template itself begins with it; otherwise a placeholder (a file name, the
  // clipboard, an earlier output) supplied it.
  static platform::Workspace::URLSource urlSourceOf(const std::string& targetTemplate, const std::string& target);

  // Replaces the clipboard's content with plain text. Throws FlowClipboardError
  // when there is no display to hold it.
  static void copyToClipboard(const std::string& text);
};

}  // namespace zivuzove
