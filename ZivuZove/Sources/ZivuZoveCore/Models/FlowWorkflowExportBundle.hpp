// The workflow export document: a format version, when and by which app version it
// was made, and the workflows. The persistence store writes and reads it.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zivuzove {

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
