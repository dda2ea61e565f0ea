/*
 * Converts the six kinds of trigger to and from JSON and produces their titles, symbols and
 * one-line summaries. TriggerCoding handles the variant as a whole, while each kind has its own
 * fromPayload and payloadJSON pair for its parameters, whose keys must agree. The display methods
 * use std::visit with one overload for each kind, so a kind added to the variant without an
 * overload does not compile. The summaries of folder watchers and schedules have helpers of their
 * own because they depend on several fields.
 */
#include "ZivuZoveCore/Models/FlowTrigger.hpp"

#include "ZivuZoveCore/Models/FlowCaseCoding.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

#include <algorithm>

namespace zivuzove {

using platform::Json;
using platform::JsonReader;
using TriggerCoding = detail::CaseCoding<FlowTrigger::Value>;

// ---- events --------------------------------------------------------------------

std::string localizedTitle(FolderWatchEvent event, tarnkit::TarnLanguage language) {
  switch (event) {
    case FolderWatchEvent::created: return detail::displayText("Created", "Oluşturuldu", language);
    case FolderWatchEvent::modified: return detail::displayText("Modified", "Değiştirildi", language);
    case FolderWatchEvent::renamed: return detail::displayText("Renamed", "Yeniden Adlandırıldı", language);
  }
  // Only a value outside the enumerators gets here; the summary then shows an empty title for it.
  return {};
}

std::string localizedTitle(AppLifecycleEvent event, tarnkit::TarnLanguage language) {
  switch (event) {
    case AppLifecycleEvent::launched: return detail::displayText("Launched", "Açıldığında", language);
    case AppLifecycleEvent::terminated: return detail::displayText("Terminated", "Kapandığında", language);
  }
  return {};
}

// ---- payloads ------------------------------------------------------------------

FlowTrigger::FolderWatcher FlowTrigger::FolderWatcher::fromPayload(const JsonReader& payload) {
  // The events list must be present, though it may be empty; folderWatcherSummary has a
  // placeholder for that case.
  return {.path = payload.required<std::string>("path"),
          .recursive = payload.required<bool>("recursive"),
          .events = payload.required<std::vector<FolderWatchEvent>>("events")};
}

Json FlowTrigger::FolderWatcher::payloadJSON() const {
  return {{"path", path}, {"recursive", recursive}, {"events", platform::encodeJson(events)}};
}

// Both timing fields are optional, and nothing here demands that one is set or rejects both
// together; scheduleSummary decides which one counts for display.
FlowTrigger::Schedule FlowTrigger::Schedule::fromPayload(const JsonReader& payload) {
  return {.intervalMinutes = payload.optional<std::int64_t>("intervalMinutes"),
          .dailyTime = payload.optional<std::string>("dailyTime"),
          .weekdays = payload.required<std::vector<std::int64_t>>("weekdays")};
}

Json FlowTrigger::Schedule::payloadJSON() const {
  // weekdays is written even when empty, because fromPayload requires the key.
  Json out = {{"weekdays", platform::encodeJson(weekdays)}};
  platform::putOptional(out, "intervalMinutes", intervalMinutes);
  platform::putOptional(out, "dailyTime", dailyTime);
  return out;
}

FlowTrigger::AppLifecycle FlowTrigger::AppLifecycle::fromPayload(const JsonReader& payload) {
  return {.appIdentifierOrName = payload.required<std::string>("appIdentifierOrName"),
          .event = payload.required<AppLifecycleEvent>("event")};
}

Json FlowTrigger::AppLifecycle::payloadJSON() const {
  return {{"appIdentifierOrName", appIdentifierOrName}, {"event", platform::encodeJson(event)}};
}

FlowTrigger::ClipboardPattern FlowTrigger::ClipboardPattern::fromPayload(const JsonReader& payload) {
  return {.regexPattern = payload.required<std::string>("regexPattern"),
          .caseInsensitive = payload.required<bool>("caseInsensitive")};
}

Json FlowTrigger::ClipboardPattern::payloadJSON() const {
  return {{"regexPattern", regexPattern}, {"caseInsensitive", caseInsensitive}};
}

// displayLabel is stored text, not derived from the key code and modifiers, so whoever changes the
// keys must update the label as well.
FlowTrigger::GlobalHotkey FlowTrigger::GlobalHotkey::fromPayload(const JsonReader& payload) {
  return {.keyCode = payload.required<std::uint32_t>("keyCode"),
          .carbonModifiers = payload.required<std::uint32_t>("carbonModifiers"),
          .displayLabel = payload.required<std::string>("displayLabel")};
}

Json FlowTrigger::GlobalHotkey::payloadJSON() const {
  return {{"keyCode", keyCode}, {"carbonModifiers", carbonModifiers}, {"displayLabel", displayLabel}};
}

// Manual has no parameters, so its payload is an explicit empty object; its fromPayload ignores
// what it is given.
Json FlowTrigger::Manual::payloadJSON() const { return Json::object(); }

// ---- coding --------------------------------------------------------------------

FlowTrigger FlowTrigger::fromJSON(const Json& json) { return FlowTrigger(TriggerCoding::decode(json, "trigger kind")); }

Json FlowTrigger::toJSON() const { return TriggerCoding::encode(value); }

// ---- display -------------------------------------------------------------------

std::optional<std::string> FlowTrigger::watchedFolderPath() const {
  // The path is returned as stored, so a leading "~" is not expanded here.
  if (const auto* watcher = as<FolderWatcher>()) return watcher->path;
  return std::nullopt;
}

// Returns the coding's case name, such as "folderWatcher"; it is an identifier and is not
// translated.
std::string FlowTrigger::kindSlug() const { return std::string(TriggerCoding::caseName(value)); }

std::string FlowTrigger::symbolName() const {
  struct Symbol {
    std::string operator()(const FolderWatcher&) const { return "folder.badge.gearshape"; }
    std::string operator()(const Schedule&) const { return "clock.arrow.2.circlepath"; }
    std::string operator()(const AppLifecycle&) const { return "app.badge"; }
    std::string operator()(const ClipboardPattern&) const { return "doc.on.clipboard"; }
    std::string operator()(const GlobalHotkey&) const { return "command.square"; }
    std::string operator()(const Manual&) const { return "play.circle.fill"; }
  };
  return std::visit(Symbol{}, value);
}

// The visitor carries the language as a field because std::visit passes only the held payload to
// the overloads.
std::string FlowTrigger::localizedTitle(tarnkit::TarnLanguage language) const {
  struct Title {
    tarnkit::TarnLanguage language;
    std::string text(std::string_view en, std::string_view tr) const { return detail::displayText(en, tr, language); }

    std::string operator()(const FolderWatcher&) const { return text("Folder Watcher", "Klasör İzleyici"); }
    std::string operator()(const Schedule&) const { return text("Schedule", "Zamanlayıcı"); }
    std::string operator()(const AppLifecycle&) const { return text("App Lifecycle", "Uygulama Olayı"); }
    std::string operator()(const ClipboardPattern&) const { return text("Clipboard Pattern", "Pano Deseni"); }
    std::string operator()(const GlobalHotkey&) const { return text("Global Hotkey", "Genel Kısayol"); }
    std::string operator()(const Manual&) const { return text("Manual / URL / Suite IPC", "Manuel / URL / Suite IPC"); }
  };
  return std::visit(Title{language}, value);
}

namespace {

// Builds a line such as "~/Downloads · Recursive (Created, Renamed)", with the events in their
// stored order.
std::string folderWatcherSummary(const FlowTrigger::FolderWatcher& watcher, tarnkit::TarnLanguage language) {
  std::string events;
  for (auto event : watcher.events) {
    // Tests the text built so far, so the separator goes between titles and not before the first.
    if (!events.empty()) events += ", ";
    events += localizedTitle(event, language);
  }
  // Without events the parentheses hold a dash instead of nothing.
  if (watcher.events.empty()) events = "—";
  const std::string suffix = watcher.recursive ? detail::displayText(" · Recursive", " · Alt Klasörler", language) : "";
  return watcher.path + suffix + " (" + events + ")";
}

std::string scheduleSummary(const FlowTrigger::Schedule& schedule, tarnkit::TarnLanguage language) {
  // A daily time that is not empty wins even when an interval is set too; an empty one counts as
  // absent and falls through to the interval.
  if (schedule.dailyTime && !schedule.dailyTime->empty()) {
    // Monday to Friday, with Sunday as 1. The vector comparison below depends on order, so only
    // the ascending list matches.
    static const std::vector<std::int64_t> workweek = {2, 3, 4, 5, 6};
    std::string days;
    // Looks at the number of entries, not at which days they are.
    if (schedule.weekdays.size() == 7) {
      days = detail::displayText("Every day", "Her gün", language);
    } else if (schedule.weekdays == workweek) {
      days = detail::displayText("Weekdays", "Hafta içi", language);
    } else {
      // Other selections show only their count: "18:00" with days 1 and 7 gives "18:00 · 2d/wk".
      days = std::to_string(schedule.weekdays.size()) + "d/wk";
    }
    return *schedule.dailyTime + " · " + days;
  }
  // A missing interval shows as 30 minutes, and a stored 0 or negative one is raised to 1, so the
  // text reads "Every 30 min" or "Every 1 min".
  const std::int64_t minutes = schedule.intervalMinutes ? std::max<std::int64_t>(*schedule.intervalMinutes, 1) : 30;
  const std::string n = std::to_string(minutes);
  return detail::displayText("Every " + n + " min", "Her " + n + " dk", language);
}

}  // namespace

std::string FlowTrigger::summaryText(tarnkit::TarnLanguage language) const {
  struct Summary {
    tarnkit::TarnLanguage language;

    std::string operator()(const FolderWatcher& watcher) const { return folderWatcherSummary(watcher, language); }
    std::string operator()(const Schedule& schedule) const { return scheduleSummary(schedule, language); }
    std::string operator()(const AppLifecycle& app) const {
      // The namespace must be spelled out, because inside FlowTrigger the plain name finds the
      // member localizedTitle, which hides the overloads for events.
      return app.appIdentifierOrName + " · " + zivuzove::localizedTitle(app.event, language);
    }
    // Shows the bare pattern between slashes; caseInsensitive does not appear in the text.
    std::string operator()(const ClipboardPattern& clipboard) const { return "/" + clipboard.regexPattern + "/"; }
    std::string operator()(const GlobalHotkey& hotkey) const { return hotkey.displayLabel; }
    std::string operator()(const Manual&) const {
      return detail::displayText("Run manually, tarnflow://, or Suite IPC",
                                 "Manuel, tarnflow:// veya Suite IPC ile çalıştır", language);
    }
  };
  return std::visit(Summary{language}, value);
}

}  // namespace zivuzove
