// What one run knows: which workflow, what started it, its file, clipboard text and
// active app, the environment, the outputs earlier steps hand on, a counter, the
// run's reference time and run id. Built by whoever starts a run (the command line,
// the folder preview, a host); the engine updates its own copy as steps succeed.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "ZivuZoveCore/Models/FlowFileMetadata.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zivuzove {

struct FlowExecutionContext {
  platform::UUID workflowID{};
  std::string workflowName{};
  std::string triggerSource{};  // "cli", "folderScan", "hotkey:…" …
  std::optional<FlowFileMetadata> file{};
  std::string clipboardText{};
  std::string activeAppName{};
  std::map<std::string, std::string> environment{};
  std::string previousOutput{};  // output of the last step that succeeded
  std::string aiOutput{};        // output of the last AI step that succeeded
  // Under the step id's upper-case text and, when it has one, the step's trimmed key.
  std::map<std::string, std::string> stepOutputs{};
  std::int64_t counter = 1;
  platform::Date now{};
  std::string runUUID{};  // one new UUID's text per run; not the run record's id
  // What the step being carried out reports beside its output (an attribute a
  // move could not keep); the engine takes it into that step's result. No
  // template reads it.
  std::vector<std::string> stepNotices{};

  bool operator==(const FlowExecutionContext&) const = default;
};

}  // namespace zivuzove
