#include "ZivuZoveCore/Models/FlowRunRecord.hpp"

#include <chrono>

namespace zivuzove {

std::int64_t wholeMilliseconds(platform::Date start, platform::Date end) {
  const double seconds = std::chrono::duration<double>(end - start).count();
  const double ms = seconds * 1000.0;
  return ms > 0 ? static_cast<std::int64_t>(ms) : 0;
}

FlowRunRecord FlowRunRecord::make(Options o) {
  return {.id = o.id,
          .workflowID = o.workflowID,
          .workflowName = std::move(o.workflowName),
          .triggerSource = std::move(o.triggerSource),
          .isDryRun = o.isDryRun,
          .startedAt = o.startedAt,
          .finishedAt = o.finishedAt,
          .durationMs = wholeMilliseconds(o.startedAt, o.finishedAt),
          .status = o.status,
          .targetFilePath = std::move(o.targetFilePath),
          .conditionEvaluation = std::move(o.conditionEvaluation),
          .stepResults = std::move(o.stepResults)};
}

FlowRunRecord FlowRunRecord::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.id = r.required<platform::UUID>("id"),
          .workflowID = r.required<platform::UUID>("workflowID"),
          .workflowName = r.required<std::string>("workflowName"),
          .triggerSource = r.required<std::string>("triggerSource"),
          .isDryRun = r.required<bool>("isDryRun"),
          .startedAt = r.required<platform::Date>("startedAt"),
          .finishedAt = r.required<platform::Date>("finishedAt"),
          .durationMs = r.required<std::int64_t>("durationMs"),
          .status = r.required<FlowRunStatus>("status"),
          .targetFilePath = r.optional<std::string>("targetFilePath"),
          .conditionEvaluation = r.required<FlowConditionEvaluationResult>("conditionEvaluation"),
          .stepResults = r.required<std::vector<FlowStepResult>>("stepResults")};
}

platform::Json FlowRunRecord::toJSON() const {
  platform::Json out = {{"id", platform::encodeJson(id)},
                        {"workflowID", platform::encodeJson(workflowID)},
                        {"workflowName", workflowName},
                        {"triggerSource", triggerSource},
                        {"isDryRun", isDryRun},
                        {"startedAt", platform::encodeJson(startedAt)},
                        {"finishedAt", platform::encodeJson(finishedAt)},
                        {"durationMs", durationMs},
                        {"status", platform::encodeJson(status)},
                        {"conditionEvaluation", conditionEvaluation.toJSON()},
                        {"stepResults", platform::encodeJson(stepResults)}};
  platform::putOptional(out, "targetFilePath", targetFilePath);
  return out;
}

}  // namespace zivuzove
