/*
 * Converts the export document to and from JSON, using the same four keys in both directions.
 */
#include "ZivuZoveCore/Models/FlowWorkflowExportBundle.hpp"

namespace zivuzove {

FlowWorkflowExportBundle FlowWorkflowExportBundle::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // A document lacking one of these keys is not taken as a bundle; the version number is passed on
  // to the caller without being checked.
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
