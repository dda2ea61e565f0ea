// The main queue on the GLib default main context. Posted work goes into one FIFO
// served by a single idle source, one piece per dispatch, so work runs in the
// order it was posted and runUntil can check its condition between pieces.
// Delayed work uses one timeout source per piece. g_source_attach wakes the
// context, so posting from another thread interrupts a blocked iteration.
//
// Which thread owns the queue (holds an OwnershipScope) is kept here, not in
// GLib's ownership of the context, so that taking the queue does not load GLib;
// the threads serving it are counted, so that a scope is refused to one thread
// while another serves and serving is refused to all but the owner.
#include "Platform/Runtime/MainQueue.hpp"

#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/Mutex.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <thread>

namespace platform::MainQueue {
namespace {

struct Queue {
  // Guards the pending work, whether an idle source is attached, the owner and
  // the count of serving turns.
  Mutex mutex;
  std::deque<std::function<void()>> pending GUARDED_BY(mutex);
  bool sourceAttached GUARDED_BY(mutex) = false;
  std::atomic<bool> stopRequested{false};
  std::thread::id owner GUARDED_BY(mutex);   // the thread holding an OwnershipScope; none by default
  int servers GUARDED_BY(mutex) = 0;         // turns at serving taken and not yet given back, all threads
  std::condition_variable_any ownerChanged;  // the owner left, or a stop arrived
};

Queue& queue() {
  static Queue q;
  return q;
}

// Turns at serving the queue taken by the calling thread and not yet given back.
thread_local int servingHere = 0;

GMainContext* context() { return glib().g_main_context_default(); }

bool isFreeFor(const Queue& q, std::thread::id thread) REQUIRES(q.mutex) {
  return q.owner == std::thread::id() || q.owner == thread;
}

// A thread's turn at serving the queue, refused while another thread owns it.
// With `waitForOwner`, waits until the owner leaves, or a stop arrives (which
// the turn does not take).
class Serving {
 public:
  enum class Mode { noWait, waitForOwner };

  explicit Serving(Mode mode) {
    auto& q = queue();
    const auto self = std::this_thread::get_id();
    MutexLock lock(q.mutex);
    if (mode == Mode::waitForOwner) {
      q.ownerChanged.wait(lock, [&] {
        q.mutex.assertHeld();  // the wait calls its predicate with the lock held
        return isFreeFor(q, self) || q.stopRequested.load();
      });
    }
    taken_ = isFreeFor(q, self);
    if (!taken_) return;
    ++q.servers;
    ++servingHere;
  }

  ~Serving() {
    if (!taken_) return;
    auto& q = queue();
    MutexLock lock(q.mutex);
    --q.servers;
    --servingHere;
  }

  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

  explicit operator bool() const { return taken_; }

 private:
  bool taken_ = false;
};

bool isOwnedByCallingThread() {
  auto& q = queue();
  MutexLock lock(q.mutex);
  return q.owner == std::this_thread::get_id();
}

void runWork(const std::function<void()>& work) noexcept { runFromMainContext("main queue", work); }

gboolean dispatchOne(gpointer) {
  auto& q = queue();
  std::function<void()> work;
  gboolean again;
  {
    MutexLock lock(q.mutex);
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
  const Glib& g = glib();
  auto& q = queue();
  MutexLock lock(q.mutex);
  q.pending.push_back(std::move(work));
  if (q.sourceAttached) return;
  GSource* source = g.g_idle_source_new();
  g.g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g.g_source_set_callback(source, dispatchOne, nullptr, nullptr);
  g.g_source_attach(source, context());
  g.g_source_unref(source);
  q.sourceAttached = true;
}

void postAfter(std::chrono::milliseconds delay, std::function<void()> work) {
  const Glib& g = glib();
  const auto ms = delay.count() < 0 ? 0 : delay.count();
  GSource* source = g.g_timeout_source_new(static_cast<guint>(std::min<long long>(ms, G_MAXUINT)));
  g.g_source_set_callback(source, dispatchDelayed, new std::function<void()>(std::move(work)), deleteDelayed);
  g.g_source_attach(source, context());
  g.g_source_unref(source);
}

bool runUntil(const std::function<bool()>& done) {
  if (done()) return true;
  auto& q = queue();
  const Serving serving(Serving::Mode::waitForOwner);
  for (;;) {
    if (q.stopRequested.exchange(false) || !serving) return false;
    glib().g_main_context_iteration(context(), TRUE);
    if (done()) return true;
  }
}

void run() {
  runUntil([] { return false; });
}

void stop() {
  auto& q = queue();
  {
    MutexLock lock(q.mutex);
    q.stopRequested.store(true);
  }
  q.ownerChanged.notify_all();
  glib().g_main_context_wakeup(context());
}

void drain() {
  const Serving serving(Serving::Mode::noWait);
  if (!serving) return;
  const Glib& g = glib();
  while (g.g_main_context_iteration(context(), FALSE)) {
  }
}

void runOnMain(const std::function<void()>& work) {
  if (isOwnedByCallingThread()) return work();
  const Glib& g = glib();
  GMainContext* main = context();
  // Inside an iteration of the context: work posted now would wait for this one.
  if (g.g_main_context_is_owner(main)) return work();
  // Shared with the posted work: the task may still be finishing on the main
  // thread after this one has seen it done and returned.
  auto task = std::make_shared<std::packaged_task<void()>>([&work] { work(); });
  std::future<void> done = task->get_future();
  post([task] { (*task)(); });
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    const Serving serving(Serving::Mode::noWait);
    if (!serving || !g.g_main_context_acquire(main)) continue;  // someone else serves it
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           g.g_main_context_iteration(main, FALSE)) {
    }
    g.g_main_context_release(main);
  }
  done.get();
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

OwnershipScope::OwnershipScope() {
  auto& q = queue();
  MutexLock lock(q.mutex);
  // Serving turns of this thread's own (work running from the queue) do not stand
  // in the way; another thread's do.
  owned_ = q.owner == std::thread::id() && q.servers == servingHere;
  if (owned_) q.owner = std::this_thread::get_id();
}

OwnershipScope::~OwnershipScope() {
  if (!owned_) return;
  auto& q = queue();
  {
    MutexLock lock(q.mutex);
    q.owner = std::thread::id();
  }
  q.ownerChanged.notify_all();
}

}  // namespace platform::MainQueue
