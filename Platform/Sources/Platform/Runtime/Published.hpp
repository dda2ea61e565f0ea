// Observable values for the stores behind the views, the stand-in for observable
// objects with published properties: an object owns one ChangePublisher, each of
// its observable fields is a Published<T> tied to it, and views subscribe to the
// publisher. Every assignment announces a change, even of an equal value; the
// observers are called on the main queue afterwards, once per assignment, and so
// read the new values.
//
// Owners, assignments and subscriptions belong to the main thread.
#pragma once

#include "Platform/Runtime/MainQueue.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class ChangePublisher {
 public:
  using Observer = std::function<void()>;

  // Ends its observer's calls when destroyed or reset, even calls already posted.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
      reset();
      observers_ = std::move(other.observers_);
      id_ = other.id_;
      return *this;
    }
    ~Subscription() { reset(); }
    void reset() {
      if (auto observers = observers_.lock()) observers->erase(id_);
      observers_.reset();
    }

   private:
    friend class ChangePublisher;
    Subscription(std::weak_ptr<std::map<std::uint64_t, Observer>> observers, std::uint64_t id)
        : observers_(std::move(observers)), id_(id) {}
    std::weak_ptr<std::map<std::uint64_t, Observer>> observers_;
    std::uint64_t id_ = 0;
  };

  [[nodiscard]] Subscription subscribe(Observer observer) {
    const std::uint64_t id = nextId_++;
    observers_->emplace(id, std::move(observer));
    return Subscription(observers_, id);
  }

  // Posts one call of every observer to the main queue. A publisher or an
  // observer that is gone by then is skipped.
  void announce() {
    MainQueue::post([weak = std::weak_ptr(observers_)] {
      auto observers = weak.lock();
      if (!observers) return;
      std::vector<std::uint64_t> ids;
      for (const auto& entry : *observers) ids.push_back(entry.first);
      for (auto id : ids) {
        auto it = observers->find(id);  // an observer may unsubscribe another
        if (it == observers->end()) continue;
        Observer call = it->second;
        call();
      }
    });
  }

 private:
  std::shared_ptr<std::map<std::uint64_t, Observer>> observers_ = std::make_shared<std::map<std::uint64_t, Observer>>();
  std::uint64_t nextId_ = 1;
};

template <class T>
class Published {
 public:
  explicit Published(ChangePublisher& publisher, T initial = T{}) : publisher_(publisher), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }
  operator const T&() const { return value_; }

  // Announces the change, then stores the value.
  Published& operator=(T value) {
    publisher_.announce();
    value_ = std::move(value);
    return *this;
  }

 private:
  ChangePublisher& publisher_;
  T value_;
};

}  // namespace platform
