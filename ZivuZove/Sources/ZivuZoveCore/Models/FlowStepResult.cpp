#include "ZivuZoveCore/Models/FlowStepResult.hpp"

#include <algorithm>

namespace zivuzove {

FlowStepResult FlowStepResult::make(Options o) {
  return {.id = o.id,
          .stepID = o.stepID,
          .stepName = std::move(o.stepName),
          .actionSymbol = std::move(o.actionSymbol),
          .succeeded = o.succeeded,
          .skipped = o.skipped,
          .isDryRun = o.isDryRun,
          .durationMs = std::max<std::int64_t>(o.durationMs, 0),
          .output = std::move(o.output),
          .errorMessage = std::move(o.errorMessage)};
}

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
