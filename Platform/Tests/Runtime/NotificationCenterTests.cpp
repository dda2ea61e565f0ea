/*
 * Exercises the in-process notification center: matching by name, passing the payload, changes to
 * the observer list in the middle of a post, and delivery through the main queue. By default a
 * post calls its observers before it returns, so most results are checked straight after it.
 * Observers registered for the main queue are called later, when that queue is served, and are
 * checked again for removal at that point.
 */
#include "Platform/Runtime/NotificationCenter.hpp"

#include "Platform/Runtime/MainQueue.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace platform;

namespace {

TEST(NotificationCenterTest, DeliversToObserversOfThatNameOnly) {
  NotificationCenter center;
  std::vector<std::string> seen;
  center.addObserver("a", [&](const Notification& n) { seen.push_back("a:" + n.object); });
  center.addObserver("b", [&](const Notification& n) { seen.push_back("b:" + n.object); });
  center.post("a", "x");
  center.post(Notification{"b", "y", Json{{"k", 1}}});
  // A name without observers is simply ignored.
  center.post("c");
  EXPECT_EQ(seen, (std::vector<std::string>{"a:x", "b:y"}));
}

TEST(NotificationCenterTest, PassesUserInfo) {
  NotificationCenter center;
  Json got;
  center.addObserver("n", [&](const Notification& n) { got = n.userInfo; });
  center.post(Notification{"n", "", Json{{"count", 3}}});
  EXPECT_EQ(got, (Json{{"count", 3}}));
}

TEST(NotificationCenterTest, RemovedObserversAreNotCalled) {
  NotificationCenter center;
  int calls = 0;
  auto token = center.addObserver("n", [&](const Notification&) { ++calls; });
  center.post("n");
  center.removeObserver(token);
  center.removeObserver(token);  // twice is harmless
  center.post("n");
  EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, AnObserverMayRemoveItselfDuringAPost) {
  NotificationCenter center;
  int selfCalls = 0, otherCalls = 0;
  NotificationCenter::Token self = 0;
  // The handler captures self by reference because the token exists only once addObserver has
  // returned; it is read later, during the post.
  self = center.addObserver("n", [&](const Notification&) {
    ++selfCalls;
    center.removeObserver(self);
  });
  center.addObserver("n", [&](const Notification&) { ++otherCalls; });
  // The first post reaches both observers although one removes itself on the way; the second
  // reaches the remaining one, giving 1 and 2 calls.
  center.post("n");
  center.post("n");
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(otherCalls, 2);
}

TEST(NotificationCenterTest, AnObserverRemovedEarlierInThePostIsSkipped) {
  NotificationCenter center;
  int laterCalls = 0;
  NotificationCenter::Token later = 0;
  // Registered first and therefore called first, so the removal happens while the later observer
  // is still waiting for its turn in the same post.
  center.addObserver("n", [&](const Notification&) { center.removeObserver(later); });
  later = center.addObserver("n", [&](const Notification&) { ++laterCalls; });
  center.post("n");
  EXPECT_EQ(laterCalls, 0);
}

TEST(NotificationCenterTest, ObserversAddedDuringAPostWaitForTheNextOne) {
  NotificationCenter center;
  int addedCalls = 0;
  bool added = false;
  center.addObserver("n", [&](const Notification&) {
    // Limits the test to one added observer, however many posts follow.
    if (added) return;
    added = true;
    center.addObserver("n", [&](const Notification&) { ++addedCalls; });
  });
  center.post("n");
  EXPECT_EQ(addedCalls, 0);
  center.post("n");
  EXPECT_EQ(addedCalls, 1);
}

TEST(NotificationCenterTest, MainQueueObserversRunOnTheMainQueue) {
  NotificationCenter center;
  const auto mainThread = std::this_thread::get_id();
  std::thread::id deliveredOn;
  std::string object;
  center.addObserver(
      "n",
      [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        object = n.object;
      },
      /*onMainQueue=*/true);
  // The post has returned and its thread has ended before object is checked, so an empty value
  // means that delivery was put off, not that it was slow.
  std::jthread([&] { center.post("n", "from worker"); }).join();
  EXPECT_TRUE(object.empty());  // not delivered on the posting thread
  EXPECT_TRUE(MainQueue::runUntil([&] { return !object.empty(); }));
  EXPECT_EQ(object, "from worker");
  EXPECT_EQ(deliveredOn, mainThread);
}

TEST(NotificationCenterTest, QueuedDeliveryIsDroppedAfterRemoval) {
  NotificationCenter center;
  int calls = 0;
  auto token = center.addObserver(
      "n", [&](const Notification&) { ++calls; }, true);
  center.post("n");
  // The delivery is already queued here, so removal cannot rely on the observer list at posting
  // time; it has to be noticed when the queued work runs.
  center.removeObserver(token);
  bool flushed = false;
  // Queued behind the dropped delivery. Once this has run, the delivery has had its turn, and zero
  // calls is a real result.
  MainQueue::post([&] { flushed = true; });
  EXPECT_TRUE(MainQueue::runUntil([&] { return flushed; }));
  EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, DefaultCenterIsShared) {
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
