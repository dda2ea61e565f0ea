#include "ZivuZoveCore/Models/FlowConditionKind.hpp"

#include "TarnKit/Utilities/TarnByteFormatter.hpp"
#include "ZivuZoveCore/Models/FlowCaseCoding.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

#include <cmath>

namespace zivuzove {

using platform::Json;
using platform::JsonReader;
using Kind = FlowConditionKind;
using Coding = detail::CaseCoding<FlowConditionKind::Value>;

// ---- payloads ------------------------------------------------------------------

Kind::FileNameContains Kind::FileNameContains::fromPayload(const JsonReader& p) {
  return {.value = p.required<std::string>("value"), .caseSensitive = p.required<bool>("caseSensitive")};
}
Json Kind::FileNameContains::payloadJSON() const { return {{"value", value}, {"caseSensitive", caseSensitive}}; }

Kind::FileNameMatchesRegex Kind::FileNameMatchesRegex::fromPayload(const JsonReader& p) {
  return {.pattern = p.required<std::string>("pattern"), .caseSensitive = p.required<bool>("caseSensitive")};
}
Json Kind::FileNameMatchesRegex::payloadJSON() const {
  return {{"pattern", pattern}, {"caseSensitive", caseSensitive}};
}

Kind::FileExtensionIn Kind::FileExtensionIn::fromPayload(const JsonReader& p) {
  return {.extensions = p.required<std::vector<std::string>>("extensions")};
}
Json Kind::FileExtensionIn::payloadJSON() const { return {{"extensions", platform::encodeJson(extensions)}}; }

Kind::FileSizeGreaterThan Kind::FileSizeGreaterThan::fromPayload(const JsonReader& p) {
  return {.bytes = p.required<std::int64_t>("bytes")};
}
Json Kind::FileSizeGreaterThan::payloadJSON() const { return {{"bytes", bytes}}; }

Kind::FileSizeLessThan Kind::FileSizeLessThan::fromPayload(const JsonReader& p) {
  return {.bytes = p.required<std::int64_t>("bytes")};
}
Json Kind::FileSizeLessThan::payloadJSON() const { return {{"bytes", bytes}}; }

Kind::FileAgeGreaterThanDays Kind::FileAgeGreaterThanDays::fromPayload(const JsonReader& p) {
  return {.days = p.required<double>("days")};
}
Json Kind::FileAgeGreaterThanDays::payloadJSON() const { return {{"days", days}}; }

Kind::FileAgeLessThanDays Kind::FileAgeLessThanDays::fromPayload(const JsonReader& p) {
  return {.days = p.required<double>("days")};
}
Json Kind::FileAgeLessThanDays::payloadJSON() const { return {{"days", days}}; }

Kind::FinderTagContains Kind::FinderTagContains::fromPayload(const JsonReader& p) {
  return {.tag = p.required<std::string>("tag")};
}
Json Kind::FinderTagContains::payloadJSON() const { return {{"tag", tag}}; }

Kind::TextContainsRegex Kind::TextContainsRegex::fromPayload(const JsonReader& p) {
  return {.pattern = p.required<std::string>("pattern"), .caseSensitive = p.required<bool>("caseSensitive")};
}
Json Kind::TextContainsRegex::payloadJSON() const {
  return {{"pattern", pattern}, {"caseSensitive", caseSensitive}};
}

Kind::ActiveAppNameEquals Kind::ActiveAppNameEquals::fromPayload(const JsonReader& p) {
  return {.name = p.required<std::string>("name")};
}
Json Kind::ActiveAppNameEquals::payloadJSON() const { return {{"name", name}}; }

Kind::TimeWindow Kind::TimeWindow::fromPayload(const JsonReader& p) {
  return {.startHHMM = p.required<std::string>("startHHMM"), .endHHMM = p.required<std::string>("endHHMM")};
}
Json Kind::TimeWindow::payloadJSON() const { return {{"startHHMM", startHHMM}, {"endHHMM", endHHMM}}; }

// ---- coding --------------------------------------------------------------------

FlowConditionKind::FlowConditionKind() : value(FileNameContains{}) {}

FlowConditionKind FlowConditionKind::fromJSON(const Json& json) { return FlowConditionKind(Coding::decode(json)); }

Json FlowConditionKind::toJSON() const { return Coding::encode(value); }

std::string_view FlowConditionKind::caseName() const { return Coding::caseName(value); }

// ---- display -------------------------------------------------------------------

std::string FlowConditionKind::symbolName() const {
  if (as<FileNameContains>() || as<FileNameMatchesRegex>()) return "doc.text.magnifyingglass";
  if (as<FileExtensionIn>()) return "doc.badge.ellipsis";
  if (as<FileSizeGreaterThan>() || as<FileSizeLessThan>()) return "internaldrive";
  if (as<FileAgeGreaterThanDays>() || as<FileAgeLessThanDays>()) return "calendar.badge.clock";
  if (as<FinderTagContains>()) return "tag.fill";
  if (as<TextContainsRegex>()) return "text.magnifyingglass";
  if (as<ActiveAppNameEquals>()) return "macwindow";
  return "clock";
}

std::string FlowConditionKind::formatDays(double days) {
  if (std::isfinite(days) && days == std::trunc(days)) {
    if (std::fabs(days) < 9.2e18) return std::to_string(static_cast<long long>(days));
    return detail::fixedDecimals(days, 0);
  }
  return detail::fixedDecimals(days, 1);
}

std::string FlowConditionKind::summaryText(tarnkit::TarnLanguage language) const {
  // English and Turkish differ only in the words before the parameters.
  auto text = [language](std::string_view en, std::string_view tr, const std::string& rest) {
    return detail::displayText(std::string(en) + rest, std::string(tr) + rest, language);
  };
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };

  if (const auto* k = as<FileNameContains>()) return text("Name contains ", "Ad içerir ", quoted(k->value));
  if (const auto* k = as<FileNameMatchesRegex>()) return text("Name ~/ ", "Ad ~/ ", k->pattern + " /");
  if (const auto* k = as<FileExtensionIn>()) {
    std::string list;
    for (const auto& ext : k->extensions) list += (list.empty() ? "" : ", ") + ext;
    return text("Ext in [", "Uzantı [", list + "]");
  }
  if (const auto* k = as<FileSizeGreaterThan>())
    return text("Size > ", "Boyut > ", tarnkit::TarnByteFormatter::format(k->bytes));
  if (const auto* k = as<FileSizeLessThan>())
    return text("Size < ", "Boyut < ", tarnkit::TarnByteFormatter::format(k->bytes));
  if (const auto* k = as<FileAgeGreaterThanDays>()) {
    const std::string days = formatDays(k->days);
    return detail::displayText("Age > " + days + "d", "Yaş > " + days + " gün", language);
  }
  if (const auto* k = as<FileAgeLessThanDays>()) {
    const std::string days = formatDays(k->days);
    return detail::displayText("Age < " + days + "d", "Yaş < " + days + " gün", language);
  }
  if (const auto* k = as<FinderTagContains>()) return text("Tag ", "Etiket ", quoted(k->tag));
  if (const auto* k = as<TextContainsRegex>()) return text("Text ~/ ", "Metin ~/ ", k->pattern + " /");
  if (const auto* k = as<ActiveAppNameEquals>()) return text("Active App == ", "Aktif Uygulama == ", k->name);
  const auto& window = std::get<TimeWindow>(value);
  return text("Time ", "Saat ", window.startHHMM + "\u2013" + window.endHHMM);
}

}  // namespace zivuzove
