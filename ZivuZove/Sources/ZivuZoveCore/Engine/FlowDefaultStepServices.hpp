// The step services of a real desktop: webhooks over the engine's HTTP session,
// notifications through the session's notification service, opening and revealing
// through the desktop's default handlers, the X11 clipboard, and the file actions.
// The command line and host applications install these in the engine they build;
// tests build engines with other services.
#pragma once

#include "ZivuZoveCore/Engine/FlowStepServices.hpp"

#include <string>

namespace zivuzove {

struct FlowDefaultStepServicesOptions {
  // Whether notification steps may post: a host application decides, once it may
  // show notifications; a program run from a terminal never does.
  bool notificationsAllowed = false;
  // The sender the notification service shows.
  std::string notificationAppName = "ZivuZove";
};

struct FlowDefaultStepServices {
  using Options = FlowDefaultStepServicesOptions;

  // Clipboard, open and reveal run on the main thread when one is serving the main
  // queue, and on the calling thread otherwise.
  static FlowStepServices make(Options options = {});
};

}  // namespace zivuzove
