// What starts a workflow: one of six kinds, each with its own parameters. Stored in
// every workflow; read by the folder watcher, the trigger scheduler and the host's
// trigger editors (kind titles, symbols and one-line summaries). The events a
// folder watcher or an app-lifecycle trigger listens for live here with it.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zivuzove {

// The kinds of change a folder-watcher trigger listens for; reported by the folder
// watcher.
enum class FolderWatchEvent { created, modified, renamed };

std::string localizedTitle(FolderWatchEvent event, tarnkit::TarnLanguage language);

// Whether an app-lifecycle trigger fires when its application launches or quits.
enum class AppLifecycleEvent { launched, terminated };

std::string localizedTitle(AppLifecycleEvent event, tarnkit::TarnLanguage language);

struct FlowTrigger {
  // Watch the folder at `path` ("~" stands for the home folder).
  struct FolderWatcher {
    static constexpr std::string_view caseName = "folderWatcher";
    std::string path{};
    bool recursive = false;
    std::vector<FolderWatchEvent> events{};

    static FolderWatcher fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const FolderWatcher&) const = default;
  };
  // Daily at `dailyTime` ("18:00") on `weekdays` (1 = Sunday … 7 = Saturday), or
  // every `intervalMinutes` minutes.
  struct Schedule {
    static constexpr std::string_view caseName = "schedule";
    std::optional<std::int64_t> intervalMinutes{};
    std::optional<std::string> dailyTime{};
    std::vector<std::int64_t> weekdays{};

    static Schedule fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const Schedule&) const = default;
  };
  struct AppLifecycle {
    static constexpr std::string_view caseName = "appLifecycle";
    std::string appIdentifierOrName{};
    AppLifecycleEvent event = AppLifecycleEvent::launched;

    static AppLifecycle fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const AppLifecycle&) const = default;
  };
  struct ClipboardPattern {
    static constexpr std::string_view caseName = "clipboardPattern";
    std::string regexPattern{};
    bool caseInsensitive = false;

    static ClipboardPattern fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const ClipboardPattern&) const = default;
  };
  // A virtual key code and a modifier mask in Carbon's bits (command 0x100,
  // shift 0x200, option 0x800, control 0x1000).
  struct GlobalHotkey {
    static constexpr std::string_view caseName = "globalHotkey";
    std::uint32_t keyCode = 0;
    std::uint32_t carbonModifiers = 0;
    std::string displayLabel{};

    static GlobalHotkey fromPayload(const platform::JsonReader& payload);
    platform::Json payloadJSON() const;
    bool operator==(const GlobalHotkey&) const = default;
  };
  // Started only on request: command line, URL command or suite command.
  struct Manual {
    static constexpr std::string_view caseName = "manual";

    static Manual fromPayload(const platform::JsonReader&) { return {}; }
    platform::Json payloadJSON() const;
    bool operator==(const Manual&) const = default;
  };

  using Value = std::variant<FolderWatcher, Schedule, AppLifecycle, ClipboardPattern, GlobalHotkey, Manual>;
  Value value;

  FlowTrigger() : value(Manual{}) {}
  template <class Case>
  requires std::is_constructible_v<Value, Case> FlowTrigger(Case payload) : value(std::move(payload)) {}

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }

  bool isFolderWatcher() const { return as<FolderWatcher>() != nullptr; }
  std::optional<std::string> watchedFolderPath() const;

  std::string kindSlug() const;  // the case name
  std::string symbolName() const;
  std::string localizedTitle(tarnkit::TarnLanguage language) const;
  std::string summaryText(tarnkit::TarnLanguage language) const;

  static FlowTrigger fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowTrigger&) const = default;
};

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FolderWatchEvent> {
  static constexpr std::pair<zivuzove::FolderWatchEvent, std::string_view> table[] = {
      {zivuzove::FolderWatchEvent::created, "created"},
      {zivuzove::FolderWatchEvent::modified, "modified"},
      {zivuzove::FolderWatchEvent::renamed, "renamed"},
  };
};

template <>
struct platform::RawValues<zivuzove::AppLifecycleEvent> {
  static constexpr std::pair<zivuzove::AppLifecycleEvent, std::string_view> table[] = {
      {zivuzove::AppLifecycleEvent::launched, "launched"},
      {zivuzove::AppLifecycleEvent::terminated, "terminated"},
  };
};
