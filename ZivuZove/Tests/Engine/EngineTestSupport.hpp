// Small builders shared by the engine's tests: steps of each kind, a workflow
// around them, an engine on a recording environment, and a run with its observer.
#pragma once

#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowDesktopEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zivuzove::enginetest {

inline FlowActionStep step(FlowActionKind kind, std::optional<std::string> key = std::nullopt, double timeout = 30) {
  return FlowActionStep::make({.stepKey = std::move(key), .kind = std::move(kind), .timeoutSeconds = timeout});
}

inline FlowActionStep shell(std::string script, std::optional<std::string> key = std::nullopt, double timeout = 30) {
  return step(FlowActionKind::ShellScript{.script = std::move(script), .shellPath = "/bin/sh"}, std::move(key),
              timeout);
}

inline FlowActionStep disabled(FlowActionStep s) {
  s.isEnabled = false;
  return s;
}

inline FlowActionStep continuing(FlowActionStep s) {
  s.continueOnError = true;
  return s;
}

inline FlowWorkflow workflow(std::vector<FlowActionStep> steps, std::string name = "Test Flow") {
  FlowWorkflow w;
  w.name = std::move(name);
  w.steps = std::move(steps);
  return w;
}

inline FlowExecutionContext cliContext() {
  FlowExecutionContext c;
  c.triggerSource = "cli";
  c.now = platform::now();
  c.runUUID = platform::UUID().string();
  return c;
}

// A context with fixed values, for tests that compare rendered texts.
inline FlowExecutionContext fixedContext(std::string workflowName) {
  FlowExecutionContext c;
  c.workflowName = std::move(workflowName);
  c.counter = 1;
  c.now = platform::now();
  c.runUUID = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
  return c;
}

using testsupport::commandOutput;

// The description of the `Error` that `action` throws, or a marker when it throws none.
template <class Error, class Action>
std::string errorDescription(Action action) {
  try {
    action();
  } catch (const Error& error) {
    return error.description();
  }
  return "<no error thrown>";
}

// What the recording environment was asked to do.
struct ServiceLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  bool openResult = true;
  void add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
};

// A clock that moves only when a test moves it. A sleep waits until the test has
// advanced the clock past its end, or until it is stopped; so a run's delays and
// time limits pass at the test's word, however long they are, and the test knows
// exactly how long the run waited.
class TestClock {
 public:
  platform::Date now() {
    std::lock_guard lock(mutex_);
    return wallStart_ + elapsed_;
  }
  std::chrono::steady_clock::time_point steadyNow() {
    std::lock_guard lock(mutex_);
    return steadyStart_ + elapsed_;
  }
  bool sleep(std::chrono::milliseconds duration, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const auto until = elapsed_ + duration;
    requested_.push_back(duration);
    ++sleepers_;
    changed_.notify_all();
    const bool reached = changed_.wait(lock, stop, [&] { return elapsed_ >= until; });
    --sleepers_;
    return reached;
  }
  // Waits until the clock reaches `time` on the steady scale.
  bool sleepUntil(std::chrono::steady_clock::time_point time, std::stop_token stop) {
    return sleep(std::chrono::ceil<std::chrono::milliseconds>(time - steadyNow()), std::move(stop));
  }

  void advance(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
    changed_.notify_all();
  }
  // Waits, in real time and at most a minute, until `count` sleeps are under way.
  bool waitForSleepers(int count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return sleepers_ >= count; });
  }
  // Every sleep asked for so far, in order.
  std::vector<std::chrono::milliseconds> requestedSleeps() {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  const platform::Date wallStart_ = platform::now();
  const std::chrono::steady_clock::time_point steadyStart_ = std::chrono::steady_clock::now();
  std::mutex mutex_;  // guards everything below
  std::condition_variable_any changed_;
  std::chrono::milliseconds elapsed_{0};
  int sleepers_ = 0;
  std::vector<std::chrono::milliseconds> requested_;
};

struct TestEnvironmentOptions {
  // Where notifications, clipboard copies and opens are recorded; without a log,
  // clipboard and open are unavailable.
  std::shared_ptr<ServiceLog> log = nullptr;
  // Whether notification steps post (into the log).
  bool notificationsAllowed = false;
  // The clock of the run; none keeps real time.
  std::shared_ptr<TestClock> clock = nullptr;
  // The HTTP client of webhook steps; none makes them unavailable.
  const platform::HttpClient* http = nullptr;
};

// The engine's test double: the desktop's file system, processes, suite bus and AI
// client (each test points the AI at its own loopback server), HTTP only when
// asked for, notifications, clipboard and open either recorded in a log or, without
// one, unavailable, and real time or a TestClock.
class TestEnvironment : public FlowDesktopEnvironment {
 public:
  using Options = TestEnvironmentOptions;

  explicit TestEnvironment(Options options = {})
      : FlowDesktopEnvironment({.http = options.http,
                                .aiClient = std::make_shared<tarnkit::TarnAIClient>(tarnkit::TarnAIClientOptions{}),
                                .notificationsAllowed = options.notificationsAllowed}),
        log_(std::move(options.log)),
        notificationsAllowed_(options.notificationsAllowed),
        clock_(std::move(options.clock)) {}

  platform::Date now() override { return clock_ ? clock_->now() : FlowDesktopEnvironment::now(); }
  std::chrono::steady_clock::time_point steadyNow() override {
    return clock_ ? clock_->steadyNow() : FlowDesktopEnvironment::steadyNow();
  }
  bool sleep(std::chrono::milliseconds duration, std::stop_token stop) override {
    return clock_ ? clock_->sleep(duration, std::move(stop)) : FlowDesktopEnvironment::sleep(duration, std::move(stop));
  }
  // The process runner keeps a limit on the steady clock; on a test clock the
  // limit is watched here instead, and the runner ends the process when its step's
  // deadline stops it.
  tarnkit::TarnProcessResult runProcess(const tarnkit::TarnProcessRunOptions& options) override {
    if (!clock_ || !options.expiresAt) return FlowDesktopEnvironment::runProcess(options);
    tarnkit::TarnProcessRunOptions untimed = options;
    untimed.expiresAt.reset();
    untimed.onExpiry = nullptr;
    std::jthread watcher([this, &options](std::stop_token stop) {
      if (clock_->sleepUntil(*options.expiresAt, stop) && options.onExpiry) options.onExpiry();
    });
    return FlowDesktopEnvironment::runProcess(untimed);
  }

  void postNotification(const std::string& title, const std::string& body) override {
    if (!notificationsAllowed_) return;
    if (!log_) throw FlowStepServiceUnavailable("sendNotification");
    log_->add("notify:" + title + "|" + body);
  }
  void copyToClipboard(const std::string& text) override {
    if (!log_) throw FlowStepServiceUnavailable("copyToClipboard");
    log_->add("copy:" + text);
  }
  bool open(const std::string& target, platform::Workspace::URLSource) override {
    if (!log_) throw FlowStepServiceUnavailable("openURLOrApp");
    log_->add("open:" + target);
    return log_->openResult;
  }

 private:
  std::shared_ptr<ServiceLog> log_;
  bool notificationsAllowed_;
  std::shared_ptr<TestClock> clock_;
};

// An engine together with the environment it was built on.
class TestEngine {
 public:
  explicit TestEngine(std::unique_ptr<FlowEnvironment> environment)
      : environment_(std::move(environment)), engine_(*environment_) {}
  FlowRunRecord execute(const FlowExecutionEngine::ExecuteOptions& options) const { return engine_.execute(options); }
  operator const FlowExecutionEngine&() const { return engine_; }

 private:
  std::unique_ptr<FlowEnvironment> environment_;
  FlowExecutionEngine engine_;
};

inline TestEngine engine(TestEnvironment::Options options = {}) {
  return TestEngine(std::make_unique<TestEnvironment>(std::move(options)));
}

inline TestEngine engine(std::unique_ptr<FlowEnvironment> environment) { return TestEngine(std::move(environment)); }

// Runs a workflow and keeps what the observer heard.
struct Run {
  FlowRunRecord record;
  std::vector<std::pair<platform::UUID, FlowStepExecutionState>> states;
};

// How a test runs its workflow; the defaults are a real, unforced run from the
// command line.
struct RunOptions {
  bool dryRun = false;
  FlowExecutionContext context = cliContext();
  bool bypassConditions = false;
  std::stop_token cancellation{};
};

inline Run run(const FlowExecutionEngine& e, FlowWorkflow w, RunOptions options = {}) {
  Run r;
  r.record =
      e.execute({.workflow = std::move(w),
                 .initialContext = std::move(options.context),
                 .dryRun = options.dryRun,
                 .bypassConditions = options.bypassConditions,
                 .onStepStateChange = [&r](const platform::UUID& id,
                                           const FlowStepExecutionState& state) { r.states.emplace_back(id, state); },
                 .cancellation = options.cancellation});
  return r;
}

// Runs the workflow on another thread, for a test that moves a TestClock or
// cancels the run meanwhile. The engine must outlive the run.
inline std::future<Run> runInBackground(const FlowExecutionEngine& e, FlowWorkflow w, RunOptions options = {}) {
  return std::async(std::launch::async, [&e, w = std::move(w), options = std::move(options)]() mutable {
    return run(e, std::move(w), std::move(options));
  });
}

}  // namespace zivuzove::enginetest
