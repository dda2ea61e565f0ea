// Observers are called outside the lock, from a copy of the list taken when the
// post begins: an observer may add or remove observers (itself included) while it
// runs, and one removed during a post is not called afterwards.
#include "Platform/Runtime/NotificationCenter.hpp"

#include "Platform/Runtime/MainQueue.hpp"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Observer observer, bool onMainQueue) {
  platform::MutexLock lock(mutex_);
  const Token token = next_++;
  entries_.push_back(Entry{token, std::move(name), std::make_shared<Observer>(std::move(observer)), onMainQueue,
                           std::make_shared<std::atomic<bool>>(true)});
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  platform::MutexLock lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; });
  if (it == entries_.end()) return;
  it->active->store(false);
  entries_.erase(it);
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<Entry> targets;
  {
    platform::MutexLock lock(mutex_);
    for (const auto& entry : entries_) {
      if (entry.name == notification.name) targets.push_back(entry);
    }
  }
  for (const auto& entry : targets) {
    if (!entry.active->load()) continue;
    if (entry.onMainQueue) {
      MainQueue::post([observer = entry.observer, active = entry.active, notification] {
        if (active->load()) (*observer)(notification);
      });
    } else {
      (*entry.observer)(notification);
    }
  }
}

}  // namespace platform
