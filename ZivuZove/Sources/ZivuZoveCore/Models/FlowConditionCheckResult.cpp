/*
 * Reads and writes one condition's outcome as a flat JSON object, with the same five keys in both
 * directions.
 */
#include "ZivuZoveCore/Models/FlowConditionCheckResult.hpp"

namespace zivuzove {

FlowConditionCheckResult FlowConditionCheckResult::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // Every field is read from the JSON, so the defaults in the struct play no part here.
  return {.id = r.required<platform::UUID>("id"),
          .conditionID = r.required<platform::UUID>("conditionID"),
          .summary = r.required<std::string>("summary"),
          .matched = r.required<bool>("matched"),
          .detail = r.required<std::string>("detail")};
}

platform::Json FlowConditionCheckResult::toJSON() const {
  return {{"id", platform::encodeJson(id)},
          {"conditionID", platform::encodeJson(conditionID)},
          {"summary", summary},
          {"matched", matched},
          {"detail", detail}};
}

}  // namespace zivuzove
