#include "ZivuZoveCore/Models/FlowAppSettings.hpp"

#include <algorithm>

namespace zivuzove {

FlowAppSettings FlowAppSettings::make(Options o) {
  return {.globalPaused = o.globalPaused,
          .notificationsEnabled = o.notificationsEnabled,
          .hideDockIcon = o.hideDockIcon,
          .startInMenuBarOnly = o.startInMenuBarOnly,
          .maxHistoryEntries = std::clamp<std::int64_t>(o.maxHistoryEntries, 20, 1000),
          .aiConfig = std::move(o.aiConfig)};
}

FlowAppSettings FlowAppSettings::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.globalPaused = r.required<bool>("globalPaused"),
          .notificationsEnabled = r.required<bool>("notificationsEnabled"),
          .hideDockIcon = r.required<bool>("hideDockIcon"),
          .startInMenuBarOnly = r.required<bool>("startInMenuBarOnly"),
          .maxHistoryEntries = r.required<std::int64_t>("maxHistoryEntries"),
          .aiConfig = r.required<tarnkit::TarnAIConfig>("aiConfig")};
}

platform::Json FlowAppSettings::toJSON() const {
  return {{"globalPaused", globalPaused},
          {"notificationsEnabled", notificationsEnabled},
          {"hideDockIcon", hideDockIcon},
          {"startInMenuBarOnly", startInMenuBarOnly},
          {"maxHistoryEntries", maxHistoryEntries},
          {"aiConfig", aiConfig.toJSON()}};
}

}  // namespace zivuzove
