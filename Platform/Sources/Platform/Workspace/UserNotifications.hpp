// Desktop notifications shown to the user, posted to the session's notification
// service (org.freedesktop.Notifications.Notify on the session bus). The workflow
// engine's notification step posts through it when its host allows notifications.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

struct UserNotificationRequest {
  std::string identifier;  // the poster's own id; sent as the hint "x-tarnhouse-identifier"
  std::string appName;     // shown by the service as the sender
  std::string title;
  std::string body;
  bool defaultSound = true;  // asks for the theme's message sound
};

class UserNotificationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Posts the notification at once and returns the service's number for it. Throws
// UserNotificationError when there is no session bus or the service refuses or does
// not answer within a few seconds.
std::uint32_t postUserNotification(const UserNotificationRequest& request);

}  // namespace platform
