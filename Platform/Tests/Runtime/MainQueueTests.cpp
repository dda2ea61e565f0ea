/*
 * Exercises the shared main queue: immediate and delayed posts, the calls that serve it (run,
 * runUntil, drain), stop, and runOnMain, which hands work over and waits for it. Without an owner,
 * whichever thread makes a serving call runs the work. While an OwnershipScope is alive on one
 * thread, other threads can post but not serve, so their hops wait for the owner. Handlers that
 * run on the test's own thread use plain locals; values shared across threads are atomic or read
 * after a join.
 */
#include "Platform/Runtime/MainQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Leaves nothing queued for the next test in the same process.
class MainQueueTest : public testing::Test {
 protected:
  void TearDown() override { MainQueue::drain(); }
};

TEST_F(MainQueueTest, PostedWorkRunsInOrderOnTheRunningThread) {
  std::vector<int> order;
  for (int i = 0; i < 100; ++i) MainQueue::post([&order, i] { order.push_back(i); });
  EXPECT_TRUE(MainQueue::runUntil([&] { return order.size() == 100; }));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(order[i], i);
}

TEST_F(MainQueueTest, WorkPostedFromOtherThreadsRunsOnTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  std::atomic<int> ran{0};
  std::atomic<bool> allOnMain{true};
  {
    // Leaving this block joins the four posters, so 4 x 25 = 100 pieces of work are queued before
    // the queue is served.
    std::vector<std::jthread> posters;
    for (int t = 0; t < 4; ++t) {
      posters.emplace_back([&] {
        for (int i = 0; i < 25; ++i) {
          MainQueue::post([&] {
            if (std::this_thread::get_id() != mainThread) allOnMain = false;
            ++ran;
          });
        }
      });
    }
  }
  EXPECT_TRUE(MainQueue::runUntil([&] { return ran == 100; }));
  EXPECT_TRUE(allOnMain);
}

TEST_F(MainQueueTest, OneThreadsPostsKeepTheirOrder) {
  std::vector<int> order;
  std::jthread poster([&] {
    for (int i = 0; i < 200; ++i) {
      MainQueue::post([&order, i] { order.push_back(i); });
      // Pauses after posts 0, 50, 100 and 150, so that posting overlaps with serving and the queue
      // may run empty in between.
      if (i % 50 == 0) std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_TRUE(MainQueue::runUntil([&] { return order.size() == 200; }));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
}

TEST_F(MainQueueTest, RunUntilBlocksUntilWorkArrivesFromAnotherThread) {
  bool done = false;
  const auto start = std::chrono::steady_clock::now();
  std::jthread poster([] {
    std::this_thread::sleep_for(100ms);
    // Empty work is enough to wake the blocked queue and have the condition checked again. As
    // start was taken before this thread began its sleep, at least 100 ms have passed by then and
    // the check succeeds.
    MainQueue::post([] {});
  });
  int checks = 0;
  EXPECT_TRUE(MainQueue::runUntil([&] {
    ++checks;
    if (std::chrono::steady_clock::now() - start >= 100ms) done = true;
    return done;
  }));
  // Blocking, not spinning: the condition is checked a handful of times only.
  EXPECT_LT(checks, 10);
}

TEST_F(MainQueueTest, PostAfterRunsInDeadlineOrder) {
  std::vector<std::string> order;
  const auto start = std::chrono::steady_clock::now();
  // Posted in the order 120, 20, 60 ms, so running in posting order would give a different list
  // from running by deadline.
  MainQueue::postAfter(120ms, [&] { order.push_back("late"); });
  MainQueue::postAfter(20ms, [&] { order.push_back("early"); });
  MainQueue::postAfter(60ms, [&] { order.push_back("middle"); });
  MainQueue::post([&] { order.push_back("now"); });
  EXPECT_TRUE(MainQueue::runUntil([&] { return order.size() == 4; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "middle", "late"}));
}

TEST_F(MainQueueTest, StopFromAnotherThreadEndsRun) {
  std::atomic<bool> ran{false};
  std::jthread worker([&] {
    MainQueue::post([&] {
      ran = true;
      // Wakes the worker blocked in the wait below; changing the value alone would not.
      ran.notify_one();
    });
    ran.wait(false);  // the queue is running: the stop reaches a run under way
    MainQueue::stop();
  });
  MainQueue::run();
  EXPECT_TRUE(ran);
}

TEST_F(MainQueueTest, StopBeforeRunIsNotLost) {
  // Joined before run is called, so the stop is certain to come first and must be remembered.
  std::jthread worker([] { MainQueue::stop(); });
  worker.join();
  MainQueue::run();  // returns at once instead of hanging
  // The stop was used up: the queue runs normally afterwards.
  bool ran = false;
  MainQueue::post([&] { ran = true; });
  EXPECT_TRUE(MainQueue::runUntil([&] { return ran; }));
}

TEST_F(MainQueueTest, RunUntilReportsAStop) {
  MainQueue::postAfter(20ms, [] { MainQueue::stop(); });
  // The condition can never hold, so the stop is the one way out, and false tells the caller that
  // the wait ended without it.
  EXPECT_FALSE(MainQueue::runUntil([] { return false; }));
}

TEST_F(MainQueueTest, WorkMayPostMoreWork) {
  std::vector<int> order;
  MainQueue::post([&] {
    order.push_back(1);
    // Queued while the first piece runs, when the piece that adds 2 is already waiting, so it goes
    // behind that one and the order is 1, 2, 3.
    MainQueue::post([&] { order.push_back(3); });
  });
  MainQueue::post([&] { order.push_back(2); });
  EXPECT_TRUE(MainQueue::runUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainQueueTest, DrainRunsReadyWorkWithoutBlocking) {
  auto ran = std::make_shared<int>(0);  // the delayed work may outlive the test
  MainQueue::post([ran] { ++*ran; });
  MainQueue::post([ran] { ++*ran; });
  // Not due for ten seconds. Had drain waited for it or run it early, the total would be 102
  // instead of 2.
  MainQueue::postAfter(10s, [ran] { *ran += 100; });
  MainQueue::drain();
  EXPECT_EQ(*ran, 2);
}

// ---- ownership and hops to the main queue

TEST_F(MainQueueTest, TheOwnersHopRunsInlineWithoutServingTheQueue) {
  const MainQueue::OwnershipScope owner;
  bool queued = false;
  MainQueue::post([&] { queued = true; });
  std::thread::id ranOn;
  // The caller owns the queue, so the work runs at once as a plain call. Work posted earlier stays
  // queued until the drain below.
  MainQueue::runOnMain([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(queued) << "the hop served the queue";
  MainQueue::drain();
  EXPECT_TRUE(queued);
}

TEST_F(MainQueueTest, AWorkersHopWaitsForTheOwnerToServeTheQueue) {
  const auto mainThread = std::this_thread::get_id();
  const MainQueue::OwnershipScope owner;
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  std::thread::id ranOn;
  std::jthread worker([&] {
    MainQueue::runOnMain([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
    returned = true;
  });
  // Long enough for several of the worker's turns at serving the queue itself.
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(ran) << "the worker served the queue while another thread owned it";
  EXPECT_TRUE(MainQueue::runUntil([&] { return ran.load(); }));
  // The wait above can end as soon as ran is set, while the worker is still on its way out of
  // runOnMain. Joining first makes returned and ranOn settled.
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(ranOn, mainThread);
}

TEST_F(MainQueueTest, AWorkersHopServesTheQueueItselfWhenNobodyOwnsOrRunsIt) {
  std::thread::id ranOn;
  std::thread::id workerThread;
  // The main thread only blocks in join and serves nothing, so the hop would hang if the worker
  // could not run the work itself.
  std::jthread worker([&] {
    workerThread = std::this_thread::get_id();
    MainQueue::runOnMain([&] { ranOn = std::this_thread::get_id(); });
  });
  worker.join();
  EXPECT_EQ(ranOn, workerThread);
}

TEST_F(MainQueueTest, AHopPassesOnWhatTheWorkThrows) {
  const auto hop = [] {
    try {
      MainQueue::runOnMain([] { throw std::runtime_error("refused"); });
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("nothing thrown");
  };
  {
    const MainQueue::OwnershipScope owner;
    EXPECT_EQ(hop(), "refused");  // inline
  }
  std::string fromWorker;
  // The scope above has ended, so this worker's hop finds no owner and the exception has to come
  // back through the queue to the caller.
  std::jthread([&] { fromWorker = hop(); }).join();  // posted
  EXPECT_EQ(fromWorker, "refused");
}

TEST_F(MainQueueTest, OtherThreadsCannotServeAnOwnedQueue) {
  std::atomic<bool> ran{false};
  std::atomic<bool> released{false};
  std::thread::id ranOn;
  // Declared outside the block so that the thread outlives the owner's scope; joining it inside
  // would wait for work that the scope holds back.
  std::jthread server;
  {
    const MainQueue::OwnershipScope owner;
    MainQueue::post([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
    // The drain has to return without running the work and without waiting for the owner, or this
    // join would never end.
    std::jthread([] { MainQueue::drain(); }).join();
    EXPECT_FALSE(ran) << "drain served a queue another thread owns";
    server = std::jthread([&] {
      EXPECT_TRUE(MainQueue::runUntil([&] { return ran.load(); }));
      EXPECT_TRUE(released) << "runUntil served the queue before its owner let go";
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ran);
    // Set before the scope ends at the brace, so the server, which can run the work only after
    // that, is bound to see true.
    released = true;
  }
  // Read before the join, since a joined thread no longer has an id to compare with.
  const auto serverThread = server.get_id();
  server.join();
  EXPECT_EQ(ranOn, serverThread);
}

TEST_F(MainQueueTest, AScopeOwnsNothingWhileAnotherThreadOwnsTheQueue) {
  const auto mainThread = std::this_thread::get_id();
  const MainQueue::OwnershipScope owner;
  std::atomic<bool> ran{false};
  std::thread::id ranOn;
  std::jthread worker([&] {
    // If this scope took ownership, the hop below would run inline on the worker and ranOn would
    // not be the main thread.
    const MainQueue::OwnershipScope second;  // refused: the main thread owns the queue
    MainQueue::runOnMain([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
  });
  EXPECT_TRUE(MainQueue::runUntil([&] { return ran.load(); }));
  worker.join();
  EXPECT_EQ(ranOn, mainThread);
}

}  // namespace
