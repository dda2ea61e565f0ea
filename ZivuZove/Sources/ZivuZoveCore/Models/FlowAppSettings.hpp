// The workflow app's global switches and the AI configuration its AI steps use;
// the content of the store's "settings.json". The command line reads only the AI
// configuration; the rest serves the host app.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Cloud/TarnAIConfig.hpp"

#include <cstdint>

namespace zivuzove {

struct FlowAppSettings {
  bool globalPaused = false;  // automatic triggers paused; `zivuzove run` ignores it
  bool notificationsEnabled = true;
  bool hideDockIcon = false;
  bool startInMenuBarOnly = false;
  std::int64_t maxHistoryEntries = 200;
  tarnkit::TarnAIConfig aiConfig{};  // local Ollama with its default endpoint and model

  // Stores the fields given, with the history limit clamped to 20…1000.
  static FlowAppSettings make(FlowAppSettings fields);

  // What stands in for a missing or unreadable "settings.json".
  static FlowAppSettings defaults() { return {}; }

  static FlowAppSettings fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowAppSettings&) const = default;
};

}  // namespace zivuzove
