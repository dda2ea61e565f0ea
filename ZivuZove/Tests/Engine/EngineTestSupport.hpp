// Small builders shared by the engine's tests: steps of each kind, a workflow
// around them, an engine on a recording environment, and a run with its observer.
#pragma once

#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowDesktopEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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

// The engine's test double: the desktop's file system, processes, suite bus and AI
// client (each test points the AI at its own loopback server), no HTTP client,
// and notifications, clipboard and open either recorded in a log or, without one,
// unavailable.
class TestEnvironment : public FlowDesktopEnvironment {
 public:
  explicit TestEnvironment(std::shared_ptr<ServiceLog> log = nullptr, bool notificationsAllowed = false)
      : FlowDesktopEnvironment({.http = nullptr,
                                .aiClient = std::make_shared<tarnkit::TarnAIClient>(tarnkit::TarnAIClientOptions{}),
                                .notificationsAllowed = notificationsAllowed}),
        log_(std::move(log)),
        notificationsAllowed_(notificationsAllowed) {}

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

inline TestEngine engine(std::shared_ptr<ServiceLog> log = nullptr, bool notificationsAllowed = false) {
  return TestEngine(std::make_unique<TestEnvironment>(std::move(log), notificationsAllowed));
}

inline TestEngine engine(std::unique_ptr<FlowEnvironment> environment) { return TestEngine(std::move(environment)); }

// Runs a workflow and keeps what the observer heard.
struct Run {
  FlowRunRecord record;
  std::vector<std::pair<platform::UUID, FlowStepExecutionState>> states;
};

inline Run run(const FlowExecutionEngine& e, FlowWorkflow w, bool dryRun = false,
               FlowExecutionContext context = cliContext(), bool bypass = false, std::stop_token stop = {}) {
  Run r;
  r.record = e.execute({.workflow = std::move(w),
                        .initialContext = std::move(context),
                        .dryRun = dryRun,
                        .bypassConditions = bypass,
                        .onStepStateChange =
                            [&r](const platform::UUID& id, const FlowStepExecutionState& state) {
                              r.states.emplace_back(id, state);
                            },
                        .cancellation = stop});
  return r;
}

}  // namespace zivuzove::enginetest
