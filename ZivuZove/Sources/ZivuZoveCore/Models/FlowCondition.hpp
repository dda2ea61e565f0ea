// A workflow's conditions and what became of them in a run. Every workflow holds
// one root FlowConditionGroup, a tree of tests (FlowCondition, each one kind of
// FlowConditionKind) combined by "all" or "any"; the condition evaluator checks it
// before the steps run and answers with a FlowConditionEvaluationResult, which the
// run record keeps.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "ZivuZoveCore/Models/FlowConditionKind.hpp"

#include <string>
#include <vector>

namespace zivuzove {

// How a condition group combines its members: every one must hold, or any one.
enum class FlowMatchMode { all, any };

std::string localizedTitle(FlowMatchMode mode, tarnkit::TarnLanguage language);

// One test of a condition group, possibly negated or switched off. Run records
// refer to it by id when they record its check.
struct FlowCondition {
  platform::UUID id{};
  FlowConditionKind kind{};
  bool negated = false;
  bool isEnabled = true;

  static FlowCondition fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowCondition&) const = default;
};

// A node of the condition tree: its own conditions and nested groups.
struct FlowConditionGroup {
  platform::UUID id{};
  FlowMatchMode matchMode = FlowMatchMode::all;
  std::vector<FlowCondition> conditions{};
  std::vector<FlowConditionGroup> subgroups{};

  // True when nothing in the tree would be tested: no enabled condition here and
  // every subgroup empty by the same rule.
  bool isEmpty() const;

  static FlowConditionGroup fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowConditionGroup&) const = default;
};

// The outcome of one condition in a run: which condition, its English summary
// (with "NOT " when negated), whether it matched and why.
struct FlowConditionCheckResult {
  platform::UUID id{};
  platform::UUID conditionID{};
  std::string summary{};
  bool matched = false;
  std::string detail{};

  static FlowConditionCheckResult fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowConditionCheckResult&) const = default;
};

// The outcome of a condition group for one run: matched or not, and the individual
// checks in the order the evaluator made them. A forced run records `matched` with
// no checks.
struct FlowConditionEvaluationResult {
  bool matched = false;
  std::vector<FlowConditionCheckResult> checks{};

  static FlowConditionEvaluationResult fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowConditionEvaluationResult&) const = default;
};

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FlowMatchMode> {
  static constexpr std::pair<zivuzove::FlowMatchMode, std::string_view> table[] = {
      {zivuzove::FlowMatchMode::all, "all"},
      {zivuzove::FlowMatchMode::any, "any"},
  };
};
