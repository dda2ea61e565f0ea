// Notifications between processes of the same user: a name and an optional
// object text, broadcast as a D-Bus signal on the session bus. The suite command
// bus wakes a sibling app with one, and a tool or app tells its siblings that its
// data changed with another. Every process that observes the name receives it,
// the posting one included.
//
// Without a session bus posting does nothing and never fails, and observers are
// registered but never called. Observers are called on the main queue.
#pragma once

#include "Platform/Runtime/Mutex.hpp"
#include "Platform/Runtime/NotificationCenter.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <string>

namespace platform {

class DistributedNotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using Token = std::uint64_t;

  // The signal that carries a notification: (name, object) as two strings.
  static constexpr const char* signalInterface = "platform.DistributedNotificationCenter";
  static constexpr const char* signalMember = "Posted";
  static constexpr const char* signalPath = "/platform/DistributedNotificationCenter";

  static DistributedNotificationCenter& defaultCenter();

  // Sends the notification and waits until it has left this process, so that a
  // program may exit right after posting. A bus that does not answer within
  // busAnswerLimit (BusSignalPost.hpp) takes nothing; `stop` ends the wait sooner.
  void post(const std::string& name, const std::string& object = {}, std::stop_token stop = {});

  // Calls `observer` on the main queue for every notification of `name`.
  Token addObserver(const std::string& name, Observer observer);
  // Stops calls for the token; unknown tokens are ignored.
  void removeObserver(Token token);

 private:
  // Guards the subscriptions and the next token.
  Mutex mutex_;
  std::map<Token, unsigned> subscriptions_ GUARDED_BY(mutex_);  // token -> D-Bus subscription id (0: none)
  Token next_ GUARDED_BY(mutex_) = 1;
};

}  // namespace platform
