/*
 * Builds step results and converts them to and from JSON. Results made from live values go through
 * make, which corrects the duration, while fromJSON fills the fields directly from what was
 * stored.
 */
#include "ZivuZoveCore/Models/FlowStepResult.hpp"

#include <algorithm>

namespace zivuzove {

FlowStepResult FlowStepResult::make(FlowStepResult fields) {
  // Takes the larger of the duration and 0, so -3 is stored as 0 and 45 as 45.
  fields.durationMs = std::max<std::int64_t>(fields.durationMs, 0);
  return fields;
}

// Only errorMessage may be absent; the other fields are read as required. The key names must stay
// the same as those in toJSON, or saved results no longer read back.
FlowStepResult FlowStepResult::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.id = r.required<platform::UUID>("id"),
          .stepID = r.required<platform::UUID>("stepID"),
          .stepName = r.required<std::string>("stepName"),
          .actionSymbol = r.required<std::string>("actionSymbol"),
          .succeeded = r.required<bool>("succeeded"),
          .skipped = r.required<bool>("skipped"),
          .isDryRun = r.required<bool>("isDryRun"),
          .durationMs = r.required<std::int64_t>("durationMs"),
          .output = r.required<std::string>("output"),
          .errorMessage = r.optional<std::string>("errorMessage")};
}

platform::Json FlowStepResult::toJSON() const {
  platform::Json out = {{"id", platform::encodeJson(id)},
                        {"stepID", platform::encodeJson(stepID)},
                        {"stepName", stepName},
                        {"actionSymbol", actionSymbol},
                        {"succeeded", succeeded},
                        {"skipped", skipped},
                        {"isDryRun", isDryRun},
                        {"durationMs", durationMs},
                        {"output", output}};
  platform::putOptional(out, "errorMessage", errorMessage);
  return out;
}

}  // namespace zivuzove
