// The main queue on the GLib default main context. Posted work goes into one FIFO
// served by a single idle source, one piece per dispatch, so work runs in the
// order it was posted and runUntil can check its condition between pieces.
// Delayed work uses one timeout source per piece. g_source_attach wakes the
// context, so posting from another thread interrupts a blocked iteration.
#include "Platform/Runtime/MainQueue.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>

namespace platform::MainQueue {
namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> pending;
  bool sourceAttached = false;
  std::atomic<bool> stopRequested{false};
};

Queue& queue() {
  static Queue q;
  return q;
}

GMainContext* context() { return g_main_context_default(); }

void runWork(const std::function<void()>& work) noexcept { runFromMainContext("main queue", work); }

gboolean dispatchOne(gpointer) {
  auto& q = queue();
  std::function<void()> work;
  gboolean again;
  {
    std::lock_guard lock(q.mutex);
    if (q.pending.empty()) {
      q.sourceAttached = false;
      return G_SOURCE_REMOVE;
    }
    work = std::move(q.pending.front());
    q.pending.pop_front();
    again = !q.pending.empty();
    if (!again) q.sourceAttached = false;
  }
  runWork(work);
  return again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean dispatchDelayed(gpointer data) {
  runWork(*static_cast<std::function<void()>*>(data));
  return G_SOURCE_REMOVE;
}

void deleteDelayed(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post(std::function<void()> work) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  q.pending.push_back(std::move(work));
  if (q.sourceAttached) return;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, dispatchOne, nullptr, nullptr);
  g_source_attach(source, context());
  g_source_unref(source);
  q.sourceAttached = true;
}

void postAfter(std::chrono::milliseconds delay, std::function<void()> work) {
  const auto ms = delay.count() < 0 ? 0 : delay.count();
  GSource* source = g_timeout_source_new(static_cast<guint>(std::min<long long>(ms, G_MAXUINT)));
  g_source_set_callback(source, dispatchDelayed, new std::function<void()>(std::move(work)),
                        deleteDelayed);
  g_source_attach(source, context());
  g_source_unref(source);
}

bool runUntil(const std::function<bool()>& done) {
  auto& q = queue();
  for (;;) {
    if (done()) return true;
    if (q.stopRequested.exchange(false)) return false;
    g_main_context_iteration(context(), TRUE);
  }
}

void run() {
  runUntil([] { return false; });
}

void stop() {
  queue().stopRequested.store(true);
  g_main_context_wakeup(context());
}

void runFromMainContext(const char* who, const std::function<void()>& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: uncaught exception: %s\n", who, e.what());
    std::terminate();
  } catch (...) {
    std::fprintf(stderr, "%s: uncaught exception\n", who);
    std::terminate();
  }
}

OwnershipScope::OwnershipScope() : owned_(g_main_context_acquire(context()) != FALSE) {}

OwnershipScope::~OwnershipScope() {
  if (owned_) g_main_context_release(context());
}

void drain() {
  while (g_main_context_iteration(context(), FALSE)) {
  }
}

}  // namespace platform::MainQueue
