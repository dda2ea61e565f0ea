// In-process notifications: observers register for a name and are called for
// every post of it. Posting is synchronous on the posting thread unless the
// observer asked for delivery on the main queue.
#pragma once

#include "Platform/Json/Json.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
  std::string name;
  std::string object;     // optional sender or subject, "" when none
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
  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
};

}  // namespace platform
