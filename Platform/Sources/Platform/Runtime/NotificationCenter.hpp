// In-process notifications: observers register for a name and are called for
// every post of it. Posting is synchronous on the posting thread unless the
// observer asked for delivery on the main queue.
#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Runtime/Mutex.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct Notification {
  std::string name;
  std::string object;  // optional sender or subject, "" when none
  Json userInfo = Json::object();
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using Token = std::uint64_t;

  static NotificationCenter& defaultCenter();

  Token addObserver(std::string name, Observer observer, bool onMainQueue = false);
  void removeObserver(Token token);
  void post(const Notification& notification);
  void post(const std::string& name, std::string object = {}) { post(Notification{name, std::move(object)}); }

 private:
  struct Entry {
    Token token;
    std::string name;
    std::shared_ptr<Observer> observer;
    bool onMainQueue;
    // Cleared on removal, so a delivery already copied or queued is dropped.
    std::shared_ptr<std::atomic<bool>> active;
  };
  // Guards the observer list and the next token; observers run outside it.
  Mutex mutex_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);
  Token next_ GUARDED_BY(mutex_) = 1;
};

}  // namespace platform
