/*
 * Converts workflows and their export document to and from JSON. Each fromJSON reads the keys that
 * the matching toJSON writes, so a field added to a type has to be added to both. The bundle holds
 * its workflows as an array and leaves their form to the workflow's own conversion.
 */
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include "Platform/Json/Json.hpp"

namespace zivuzove {

// The initialisers must follow the order in which the header declares the fields, as C++ demands
// of designated ones. A key added later is better read with optional: the store decodes its file
// as one array, so a single workflow lacking a required key makes the whole file count as damaged.
FlowWorkflow FlowWorkflow::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.id = r.required<platform::UUID>("id"),
          .name = r.required<std::string>("name"),
          .summary = r.required<std::string>("summary"),
          .iconSymbol = r.required<std::string>("iconSymbol"),
          .isEnabled = r.required<bool>("isEnabled"),
          .isFavorite = r.required<bool>("isFavorite"),
          .trigger = r.required<FlowTrigger>("trigger"),
          .conditionGroup = r.required<FlowConditionGroup>("conditionGroup"),
          .steps = r.required<std::vector<FlowActionStep>>("steps"),
          .createdAt = r.required<platform::Date>("createdAt"),
          .updatedAt = r.required<platform::Date>("updatedAt"),
          .lastRunAt = r.optional<platform::Date>("lastRunAt"),
          .lastRunStatus = r.optional<FlowRunStatus>("lastRunStatus")};
}

platform::Json FlowWorkflow::toJSON() const {
  platform::Json out = {{"id", platform::encodeJson(id)},
                        {"name", name},
                        {"summary", summary},
                        {"iconSymbol", iconSymbol},
                        {"isEnabled", isEnabled},
                        {"isFavorite", isFavorite},
                        {"trigger", trigger.toJSON()},
                        {"conditionGroup", conditionGroup.toJSON()},
                        {"steps", platform::encodeJson(steps)},
                        {"createdAt", platform::encodeJson(createdAt)},
                        {"updatedAt", platform::encodeJson(updatedAt)}};
  // These two may be unset, as for a workflow that has not run; fromJSON reads them with optional
  // to match.
  platform::putOptional(out, "lastRunAt", lastRunAt);
  platform::putOptional(out, "lastRunStatus", lastRunStatus);
  return out;
}

// ---- export document -----------------------------------------------------------

FlowWorkflowExportBundle FlowWorkflowExportBundle::fromJSON(const platform::Json& json) {
  // All four keys are required, which lets the store's import tell a bundle from a bare array or a
  // single workflow: it tries those forms when this one fails to decode. The format version is
  // read but not compared with anything here.
  platform::JsonReader r(json);
  return {.formatVersion = r.required<std::int64_t>("formatVersion"),
          .exportedAt = r.required<platform::Date>("exportedAt"),
          .appVersion = r.required<std::string>("appVersion"),
          .workflows = r.required<std::vector<FlowWorkflow>>("workflows")};
}

platform::Json FlowWorkflowExportBundle::toJSON() const {
  return {{"formatVersion", formatVersion},
          {"exportedAt", platform::encodeJson(exportedAt)},
          {"appVersion", appVersion},
          {"workflows", platform::encodeJson(workflows)}};
}

}  // namespace zivuzove
