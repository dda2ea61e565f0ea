/*
 * Labels run statuses, builds step results and run records, and converts both to and from JSON.
 * Durations are settled in the two make functions: a run's is worked out from its dates by
 * wholeMilliseconds, while a step's comes from the caller and is only kept from going below 0. The
 * JSON readers do not pass through make, so they take a stored duration as it stands. A run record
 * nests its condition check and step results, so a change to their JSON form changes the record's
 * too.
 */
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"

#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

#include <algorithm>
#include <chrono>

namespace zivuzove {

// ---- status --------------------------------------------------------------------

std::string localizedTitle(FlowRunStatus status, tarnkit::TarnLanguage language) {
  // There is no default case, so a compiler that checks enum switches can point out a status added
  // without a title.
  switch (status) {
    case FlowRunStatus::succeeded: return detail::displayText("Succeeded", "Başarılı", language);
    case FlowRunStatus::partialSuccess: return detail::displayText("Partial", "Kısmi Başarı", language);
    case FlowRunStatus::failed: return detail::displayText("Failed", "Hatalı", language);
    // The Turkish title says that the conditions did not match; the English one says only that the
    // run was skipped.
    case FlowRunStatus::skippedConditions: return detail::displayText("Skipped", "Koşul Eşleşmedi", language);
    case FlowRunStatus::cancelled: return detail::displayText("Cancelled", "İptal Edildi", language);
    case FlowRunStatus::dryRunCompleted: return detail::displayText("Dry Run", "Simülasyon", language);
  }
  return {};
}

// Gives an SF Symbols name, which does not depend on the language; a value outside the enumerators
// gives an empty string.
std::string symbolName(FlowRunStatus status) {
  switch (status) {
    case FlowRunStatus::succeeded: return "checkmark.circle.fill";
    case FlowRunStatus::partialSuccess: return "exclamationmark.circle.fill";
    case FlowRunStatus::failed: return "xmark.octagon.fill";
    case FlowRunStatus::skippedConditions: return "minus.circle.fill";
    case FlowRunStatus::cancelled: return "stop.circle.fill";
    case FlowRunStatus::dryRunCompleted: return "wand.and.stars";
  }
  return {};
}

// ---- step result ---------------------------------------------------------------

FlowStepResult FlowStepResult::make(FlowStepResult fields) {
  // The explicit type is needed because the literal 0 is an int, and std::max cannot deduce one
  // type from two. A duration of -5 becomes 0, and 120 stays 120.
  fields.durationMs = std::max<std::int64_t>(fields.durationMs, 0);
  return fields;
}

// The initializers must keep the order in which the struct declares its fields, as C++ demands of
// designated initializers.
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
          .errorMessage = r.optional<std::string>("errorMessage"),
          .notice = r.optional<std::string>("notice")};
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
  // The two optional fields stay out of the list above and go through putOptional, matching the
  // optional reads in fromJSON.
  platform::putOptional(out, "errorMessage", errorMessage);
  platform::putOptional(out, "notice", notice);
  return out;
}

// ---- run record ----------------------------------------------------------------

std::int64_t wholeMilliseconds(platform::Date start, platform::Date end) {
  // Computes in floating point so that the fraction survives until the cast cuts it off: 1.2345 s
  // is 1234.5 ms and becomes 1234.
  const double seconds = std::chrono::duration<double>(end - start).count();
  const double ms = seconds * 1000.0;
  // A finish half a second before the start gives -500 ms and so returns 0.
  return ms > 0 ? static_cast<std::int64_t>(ms) : 0;
}

// Options has no duration field, so a caller cannot pass one that disagrees with the dates. The
// status is stored as given and is not checked against the step results.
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

// Reads durationMs from the JSON instead of computing it again from the two dates.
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
  // targetFilePath is the only optional field of a record.
  platform::putOptional(out, "targetFilePath", targetFilePath);
  return out;
}

}  // namespace zivuzove
