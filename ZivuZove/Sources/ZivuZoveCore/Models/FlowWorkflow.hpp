// A workflow: one trigger, one condition tree and an ordered list of steps, with
// its name, switches and bookkeeping times. The unit the host app stores, the
// command line lists and runs, and the trigger services watch. Beside it, the
// export document that carries a list of workflows.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/JsonFwd.hpp"
#include "ZivuZoveCore/Models/FlowActionStep.hpp"
#include "ZivuZoveCore/Models/FlowCondition.hpp"
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"
#include "ZivuZoveCore/Models/FlowTrigger.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zivuzove {

struct FlowWorkflow {
  platform::UUID id{};
  std::string name{};
  std::string summary{};
  std::string iconSymbol{};
  bool isEnabled = true;
  bool isFavorite = false;
  FlowTrigger trigger{};
  FlowConditionGroup conditionGroup{};
  std::vector<FlowActionStep> steps{};
  platform::Date createdAt{};
  platform::Date updatedAt{};
  std::optional<platform::Date> lastRunAt{};  // set by the host after a run
  std::optional<FlowRunStatus> lastRunStatus{};

  static FlowWorkflow fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowWorkflow&) const = default;
};

// The workflow export document: a format version, when and by which app version it
// was made, and the workflows. The persistence store writes and reads it.
struct FlowWorkflowExportBundle {
  std::int64_t formatVersion = 1;
  platform::Date exportedAt{};
  std::string appVersion{};
  std::vector<FlowWorkflow> workflows{};

  static FlowWorkflowExportBundle fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowWorkflowExportBundle&) const = default;
};

}  // namespace zivuzove
