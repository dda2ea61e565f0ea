// The outcome of one step in a run, kept in the run record in step order. Made by
// the engine through `make`, which never stores a negative duration.
#pragma once

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zivuzove {

struct FlowStepResult {
  platform::UUID id{};
  platform::UUID stepID{};
  std::string stepName{};
  std::string actionSymbol{};
  bool succeeded = false;
  bool skipped = false;
  bool isDryRun = false;
  std::int64_t durationMs = 0;
  std::string output{};
  std::optional<std::string> errorMessage{};  // only for a failed step

  // Stores the fields given; a negative duration becomes 0.
  static FlowStepResult make(FlowStepResult fields);

  static FlowStepResult fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowStepResult&) const = default;
};

}  // namespace zivuzove
