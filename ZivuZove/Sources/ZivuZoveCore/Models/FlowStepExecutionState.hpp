// The live state of one step, reported by the engine to an optional step observer
// while a run goes on. Never stored.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace zivuzove {

// Holds exactly one of six cases in a variant, so a duration or text exists only in the cases that
// carry it.
struct FlowStepExecutionState {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Running {
    bool operator==(const Running&) const = default;
  };
  struct Succeeded {
    std::int64_t durationMs = 0;
    std::string outputPreview{};
    bool operator==(const Succeeded&) const = default;
  };
  struct Failed {
    std::int64_t durationMs = 0;
    std::string errorMessage{};
    bool operator==(const Failed&) const = default;
  };
  struct DryRun {
    std::int64_t durationMs = 0;
    std::string plannedChange{};
    bool operator==(const DryRun&) const = default;
  };
  struct Skipped {
    bool operator==(const Skipped&) const = default;
  };

  using Value = std::variant<Idle, Running, Succeeded, Failed, DryRun, Skipped>;
  // A default-constructed state is Idle because Idle is the first alternative; reordering the list
  // would change that.
  Value value;

  FlowStepExecutionState() = default;
  // Implicit on purpose of use: a case such as Running{} converts straight to a state.
  template <class Case>
    requires std::is_constructible_v<Value, Case>
  FlowStepExecutionState(Case state) : value(std::move(state)) {}

  // Returns nullptr when another case is held; the pointer refers into this state and must not
  // outlive it.
  template <class Case>
  const Case* as() const { return std::get_if<Case>(&value); }

  bool operator==(const FlowStepExecutionState&) const = default;
};

}  // namespace zivuzove
