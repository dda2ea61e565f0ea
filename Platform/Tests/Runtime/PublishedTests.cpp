#include "Platform/Runtime/Published.hpp"

#include "Platform/Runtime/MainQueue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Store {
  platform::ChangePublisher publisher;
  platform::Published<std::string> name{publisher, "initial"};
};

TEST(Published, ObserversHearEachAssignmentOnTheMainQueueAndReadTheNewValue) {
  Store store;
  std::vector<std::string> seen;
  auto subscription = store.publisher.subscribe([&] { seen.push_back(store.name); });
  store.name = "a";
  store.name = "a";           // an equal value is announced too
  EXPECT_TRUE(seen.empty());  // nothing runs before the main queue does
  EXPECT_EQ(store.name.get(), "a");
  platform::MainQueue::drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a"}));
}

TEST(Published, AnEndedSubscriptionOrAGonePublisherCallsNothing) {
  int calls = 0;
  {
    auto store = std::make_unique<Store>();
    auto kept = store->publisher.subscribe([&] { ++calls; });
    auto ended = store->publisher.subscribe([&] { calls += 100; });
    store->name = "x";
    ended.reset();  // after the announcement was posted
    platform::MainQueue::drain();
    EXPECT_EQ(calls, 1);
    store->name = "y";
    store.reset();  // the publisher goes before the queue runs
  }
  platform::MainQueue::drain();
  EXPECT_EQ(calls, 1);
}

}  // namespace
