// One step of a workflow: an action with its parameters, a display name, its
// switches and its time limit. `make` is the one place that names an unnamed step
// and clamps the time limit; values read from JSON or set directly stay as given.
#pragma once

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/JsonFwd.hpp"
#include "ZivuZoveCore/Models/FlowActionKind.hpp"

#include <optional>
#include <string>

namespace zivuzove {

struct FlowActionStep {
  platform::UUID id{};
  std::optional<std::string> stepKey{};  // also keeps the step's output under this key when not empty
  std::string name{};
  FlowActionKind kind{};
  bool isEnabled = true;
  bool continueOnError = false;
  double timeoutSeconds = 30;

  struct Options {
    platform::UUID id{};
    std::optional<std::string> stepKey{};
    std::optional<std::string> name{};  // the kind's English default name when absent
    FlowActionKind kind{};
    bool isEnabled = true;
    bool continueOnError = false;
    double timeoutSeconds = 30;  // clamped to 1…600; not a number gives 600
  };
  static FlowActionStep make(Options options);

  static FlowActionStep fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowActionStep&) const = default;
};

}  // namespace zivuzove
