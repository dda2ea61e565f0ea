// Observable state for the kit's stores, the stand-in for observable objects
// with published properties: a store owns one ObjectWillChange and declares each
// observable field as Published<T>; assigning a field announces the change to
// every subscriber just before the new value takes effect. Stores are confined
// to the main queue, so announcements arrive on it; views subscribe and read
// the store's fields when they redraw.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class ObjectWillChange {
 public:
  // Keeps the observer subscribed while it is held.
  using Subscription = std::shared_ptr<void>;

  Subscription subscribe(std::function<void()> observer) {
    auto held = std::make_shared<std::function<void()>>(std::move(observer));
    observers_.push_back(held);
    return held;
  }

  void send() {
    // Observers may subscribe or unsubscribe while being told.
    std::vector<std::shared_ptr<std::function<void()>>> live;
    for (const auto& weak : observers_)
      if (auto observer = weak.lock()) live.push_back(std::move(observer));
    observers_.clear();
    for (const auto& observer : live) observers_.push_back(observer);
    for (const auto& observer : live) (*observer)();
  }

 private:
  std::vector<std::weak_ptr<std::function<void()>>> observers_;
};

template <class T>
class Published {
 public:
  explicit Published(ObjectWillChange& owner, T initial = T{}) : owner_(owner), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }
  operator const T&() const { return value_; }

  // Announces, then stores; every assignment counts as a change.
  Published& operator=(T value) {
    owner_.send();
    value_ = std::move(value);
    return *this;
  }

 private:
  ObjectWillChange& owner_;
  T value_;
};

}  // namespace platform
