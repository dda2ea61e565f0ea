#include "ZivuZoveCore/Models/FlowCondition.hpp"

namespace zivuzove {

FlowCondition FlowCondition::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.id = r.required<platform::UUID>("id"),
          .kind = r.required<FlowConditionKind>("kind"),
          .negated = r.required<bool>("negated"),
          .isEnabled = r.required<bool>("isEnabled")};
}

platform::Json FlowCondition::toJSON() const {
  return {{"id", platform::encodeJson(id)},
          {"kind", kind.toJSON()},
          {"negated", negated},
          {"isEnabled", isEnabled}};
}

}  // namespace zivuzove
