/*
 * Limits the history size of settings and converts them to and from JSON, with the AI
 * configuration nested as its own object. The limit is applied in `make` alone; a size read from
 * JSON stays as written.
 */
#include "ZivuZoveCore/Models/FlowAppSettings.hpp"

#include "Platform/Json/Json.hpp"

#include <algorithm>

namespace zivuzove {

FlowAppSettings FlowAppSettings::make(FlowAppSettings fields) {
  // 5 becomes 20 and 5000 becomes 1000. The explicit type is needed because the plain int bounds
  // would otherwise clash with the 64-bit field.
  fields.maxHistoryEntries = std::clamp<std::int64_t>(fields.maxHistoryEntries, 20, 1000);
  return fields;
}

FlowAppSettings FlowAppSettings::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // Every key is required, so the member defaults fill no gaps here.
  return {.globalPaused = r.required<bool>("globalPaused"),
          .notificationsEnabled = r.required<bool>("notificationsEnabled"),
          .hideDockIcon = r.required<bool>("hideDockIcon"),
          .startInMenuBarOnly = r.required<bool>("startInMenuBarOnly"),
          .maxHistoryEntries = r.required<std::int64_t>("maxHistoryEntries"),
          .aiConfig = r.required<tarnkit::TarnAIConfig>("aiConfig")};
}

platform::Json FlowAppSettings::toJSON() const {
  return {{"globalPaused", globalPaused},           {"notificationsEnabled", notificationsEnabled},
          {"hideDockIcon", hideDockIcon},           {"startInMenuBarOnly", startInMenuBarOnly},
          {"maxHistoryEntries", maxHistoryEntries}, {"aiConfig", aiConfig.toJSON()}};
}

}  // namespace zivuzove
