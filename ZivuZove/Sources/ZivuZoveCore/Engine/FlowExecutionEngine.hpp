// Runs one workflow once and describes the run in a FlowRunRecord: checks the
// conditions (unless forced), runs the enabled steps in order, hands each
// successful step's output on to the later steps, and decides the run's status.
// It never throws: every failure ends up in the record.
//
// The command line builds one engine per process and calls execute() from a
// worker thread; a host may call it for trigger events with its own context and
// step observer. execute() blocks its thread until the run ends; steps with a
// time limit race it on threads of their own (FlowTimeoutRace). The engine holds
// no state that a run changes, so one engine may run several workflows at once.
#pragma once

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "TarnKit/Cloud/TarnAIClient.hpp"
#include "TarnKit/Cloud/TarnAIConfig.hpp"
#include "ZivuZoveCore/Engine/FlowStepServices.hpp"
#include "ZivuZoveCore/Models/FlowActionStep.hpp"
#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace zivuzove {

class FlowExecutionEngine {
 public:
  // Called on the run's thread, synchronously, with a step's id and its new state.
  using StepObserver = std::function<void(const platform::UUID& stepID, const FlowStepExecutionState& state)>;

  struct ExecuteOptions {
    FlowWorkflow workflow{};
    FlowExecutionContext initialContext{};
    bool dryRun = false;
    bool bypassConditions = false;
    bool notificationsEnabled = false;  // whether notification steps may post
    tarnkit::TarnAIConfig aiConfig{};
    std::optional<std::string> aiAPIKey{};
    StepObserver onStepStateChange{};
    // The run's cancellation: checked before each step, and it ends a raced step
    // or a delay that is under way.
    std::stop_token cancellation{};
  };

  FlowExecutionEngine(std::shared_ptr<const tarnkit::TarnAIClient> aiClient,
                      std::shared_ptr<const platform::HttpClient> urlSession,
                      FlowStepServices services = FlowStepServices::unavailable());

  FlowRunRecord execute(const ExecuteOptions& options) const;

  const std::shared_ptr<const tarnkit::TarnAIClient>& aiClient() const { return aiClient_; }
  const std::shared_ptr<const platform::HttpClient>& urlSession() const { return urlSession_; }
  const FlowStepServices& services() const { return services_; }

 private:
  // Carries out one enabled step (or describes it in a dry run) and returns its
  // output; throws on failure.
  std::string executeStep(const FlowActionStep& step, FlowExecutionContext& context,
                          const ExecuteOptions& run) const;

  std::string runShellScript(const FlowActionKind::ShellScript& shell, const FlowExecutionContext& context,
                             double timeoutSeconds, std::stop_token cancellation) const;

  std::shared_ptr<const tarnkit::TarnAIClient> aiClient_;
  std::shared_ptr<const platform::HttpClient> urlSession_;
  FlowStepServices services_;
};

}  // namespace zivuzove
