/*
 * Turns the tests a condition can make into JSON and back, and into the symbol names and one-line
 * summaries shown for them. Each payload type reads and writes only its own parameters, while
 * FlowConditionKind hands the whole variant to ConditionCoding. The display methods visit the
 * variant with one overload per payload type, so a type added to the variant does not compile
 * until it has a symbol and a summary. No test is evaluated here, and no parameter is checked for
 * sense.
 */
#include "ZivuZoveCore/Models/FlowConditionKind.hpp"

#include "TarnKit/Utilities/TarnByteFormatter.hpp"
#include "ZivuZoveCore/Models/FlowCaseCoding.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

#include <cmath>

namespace zivuzove {

using platform::Json;
using platform::JsonReader;
using ConditionKind = FlowConditionKind;
using ConditionCoding = detail::CaseCoding<FlowConditionKind::Value>;

// ---- payloads ------------------------------------------------------------------

ConditionKind::FileNameContains ConditionKind::FileNameContains::fromPayload(const JsonReader& p) {
  // The keys here and in payloadJSON must stay the same, or a stored condition no longer reads
  // back; this holds for each pair below.
  return {.value = p.required<std::string>("value"), .caseSensitive = p.required<bool>("caseSensitive")};
}
Json ConditionKind::FileNameContains::payloadJSON() const {
  return {{"value", value}, {"caseSensitive", caseSensitive}};
}

ConditionKind::FileNameMatchesRegex ConditionKind::FileNameMatchesRegex::fromPayload(const JsonReader& p) {
  // The pattern is taken as plain text and not compiled, so a malformed expression gets through
  // this point.
  return {.pattern = p.required<std::string>("pattern"), .caseSensitive = p.required<bool>("caseSensitive")};
}
Json ConditionKind::FileNameMatchesRegex::payloadJSON() const {
  return {{"pattern", pattern}, {"caseSensitive", caseSensitive}};
}

ConditionKind::FileExtensionIn ConditionKind::FileExtensionIn::fromPayload(const JsonReader& p) {
  // Entries are not trimmed, lower-cased or stripped of duplicates here.
  return {.extensions = p.required<std::vector<std::string>>("extensions")};
}
Json ConditionKind::FileExtensionIn::payloadJSON() const { return {{"extensions", platform::encodeJson(extensions)}}; }

ConditionKind::FileSizeGreaterThan ConditionKind::FileSizeGreaterThan::fromPayload(const JsonReader& p) {
  // The limit is not clamped here, so a negative number is kept, unlike the size in
  // FlowFileMetadata::make.
  return {.bytes = p.required<std::int64_t>("bytes")};
}
Json ConditionKind::FileSizeGreaterThan::payloadJSON() const { return {{"bytes", bytes}}; }

ConditionKind::FileSizeLessThan ConditionKind::FileSizeLessThan::fromPayload(const JsonReader& p) {
  return {.bytes = p.required<std::int64_t>("bytes")};
}
Json ConditionKind::FileSizeLessThan::payloadJSON() const { return {{"bytes", bytes}}; }

ConditionKind::FileAgeGreaterThanDays ConditionKind::FileAgeGreaterThanDays::fromPayload(const JsonReader& p) {
  // Read as a double so that part of a day, such as 1.5, is kept.
  return {.days = p.required<double>("days")};
}
Json ConditionKind::FileAgeGreaterThanDays::payloadJSON() const { return {{"days", days}}; }

ConditionKind::FileAgeLessThanDays ConditionKind::FileAgeLessThanDays::fromPayload(const JsonReader& p) {
  return {.days = p.required<double>("days")};
}
Json ConditionKind::FileAgeLessThanDays::payloadJSON() const { return {{"days", days}}; }

ConditionKind::FinderTagContains ConditionKind::FinderTagContains::fromPayload(const JsonReader& p) {
  return {.tag = p.required<std::string>("tag")};
}
Json ConditionKind::FinderTagContains::payloadJSON() const { return {{"tag", tag}}; }

ConditionKind::TextContainsRegex ConditionKind::TextContainsRegex::fromPayload(const JsonReader& p) {
  // These are the same keys as for FileNameMatchesRegex, so the payload alone cannot tell the two
  // tests apart; the case name has to.
  return {.pattern = p.required<std::string>("pattern"), .caseSensitive = p.required<bool>("caseSensitive")};
}
Json ConditionKind::TextContainsRegex::payloadJSON() const {
  return {{"pattern", pattern}, {"caseSensitive", caseSensitive}};
}

ConditionKind::ActiveAppNameEquals ConditionKind::ActiveAppNameEquals::fromPayload(const JsonReader& p) {
  return {.name = p.required<std::string>("name")};
}
Json ConditionKind::ActiveAppNameEquals::payloadJSON() const { return {{"name", name}}; }

ConditionKind::TimeWindow ConditionKind::TimeWindow::fromPayload(const JsonReader& p) {
  // Both ends stay text and are not compared, so "22:00" to "06:00" is accepted as a window across
  // midnight.
  return {.startHHMM = p.required<std::string>("startHHMM"), .endHHMM = p.required<std::string>("endHHMM")};
}
Json ConditionKind::TimeWindow::payloadJSON() const { return {{"startHHMM", startHHMM}, {"endHHMM", endHHMM}}; }

// ---- coding --------------------------------------------------------------------

FlowConditionKind::FlowConditionKind() : value(FileNameContains{}) {}

FlowConditionKind FlowConditionKind::fromJSON(const Json& json) {
  return FlowConditionKind(ConditionCoding::decode(json, "condition kind"));
}

Json FlowConditionKind::toJSON() const { return ConditionCoding::encode(value); }

std::string_view FlowConditionKind::caseName() const { return ConditionCoding::caseName(value); }

// ---- display -------------------------------------------------------------------

std::string FlowConditionKind::symbolName() const {
  // Related tests share a symbol (both size tests give "internaldrive"), so a symbol does not
  // identify a test; caseName does.
  struct Symbol {
    std::string operator()(const FileNameContains&) const { return "doc.text.magnifyingglass"; }
    std::string operator()(const FileNameMatchesRegex&) const { return "doc.text.magnifyingglass"; }
    std::string operator()(const FileExtensionIn&) const { return "doc.badge.ellipsis"; }
    std::string operator()(const FileSizeGreaterThan&) const { return "internaldrive"; }
    std::string operator()(const FileSizeLessThan&) const { return "internaldrive"; }
    std::string operator()(const FileAgeGreaterThanDays&) const { return "calendar.badge.clock"; }
    std::string operator()(const FileAgeLessThanDays&) const { return "calendar.badge.clock"; }
    std::string operator()(const FinderTagContains&) const { return "tag.fill"; }
    std::string operator()(const TextContainsRegex&) const { return "text.magnifyingglass"; }
    std::string operator()(const ActiveAppNameEquals&) const { return "macwindow"; }
    std::string operator()(const TimeWindow&) const { return "clock"; }
  };
  return std::visit(Symbol{}, value);
}

std::string FlowConditionKind::formatDays(double days) {
  // The finite check is needed because infinity equals its own truncation and would otherwise
  // count as a whole number.
  if (std::isfinite(days) && days == std::trunc(days)) {
    // Converting a double beyond the range of long long is undefined, and that range ends near
    // 9.22e18; the bound keeps the cast below it. 7.0 becomes "7".
    if (std::fabs(days) < 9.2e18) return std::to_string(static_cast<long long>(days));
    // Larger whole numbers are written straight from the double, still without a decimal point.
    return detail::fixedDecimals(days, 0);
  }
  // Fractions are rounded to a tenth, so 1.5 gives "1.5" and 2.04 gives "2.0"; infinity and NaN
  // also end up here.
  return detail::fixedDecimals(days, 1);
}

std::string FlowConditionKind::summaryText(tarnkit::TarnLanguage language) const {
  // Carries the language into the visit, since each overload receives nothing but its payload.
  struct Summary {
    tarnkit::TarnLanguage language;

    // English and Turkish differ only in the words before the parameters.
    std::string text(std::string_view en, std::string_view tr, const std::string& rest) const {
      // `rest` is added to both forms unchanged, so this suits only summaries whose parameters
      // read the same in both languages.
      return detail::displayText(std::string(en) + rest, std::string(tr) + rest, language);
    }
    // Quotation marks inside the text are not escaped; the result is for reading, not parsing.
    static std::string quoted(const std::string& s) { return "\"" + s + "\""; }

    std::string operator()(const FileNameContains& k) const {
      return text("Name contains ", "Ad içerir ", quoted(k.value));
    }
    // The pattern stands between "~/ " and " /": the pattern ^inv gives "Name ~/ ^inv /".
    std::string operator()(const FileNameMatchesRegex& k) const { return text("Name ~/ ", "Ad ~/ ", k.pattern + " /"); }
    std::string operator()(const FileExtensionIn& k) const {
      std::string list;
      // The separator goes in front of an entry once the list has text, so "pdf" and "png" give
      // "Ext in [pdf, png]".
      for (const auto& ext : k.extensions) list += (list.empty() ? "" : ", ") + ext;
      return text("Ext in [", "Uzantı [", list + "]");
    }
    std::string operator()(const FileSizeGreaterThan& k) const {
      return text("Size > ", "Boyut > ", tarnkit::TarnByteFormatter::format(k.bytes));
    }
    std::string operator()(const FileSizeLessThan& k) const {
      return text("Size < ", "Boyut < ", tarnkit::TarnByteFormatter::format(k.bytes));
    }
    std::string operator()(const FileAgeGreaterThanDays& k) const {
      const std::string days = formatDays(k.days);
      // The unit after the number differs by language ("Age > 7d", "Yaş > 7 gün"), so text()
      // cannot build this one.
      return detail::displayText("Age > " + days + "d", "Yaş > " + days + " gün", language);
    }
    std::string operator()(const FileAgeLessThanDays& k) const {
      const std::string days = formatDays(k.days);
      return detail::displayText("Age < " + days + "d", "Yaş < " + days + " gün", language);
    }
    std::string operator()(const FinderTagContains& k) const { return text("Tag ", "Etiket ", quoted(k.tag)); }
    std::string operator()(const TextContainsRegex& k) const { return text("Text ~/ ", "Metin ~/ ", k.pattern + " /"); }
    std::string operator()(const ActiveAppNameEquals& k) const {
      return text("Active App == ", "Aktif Uygulama == ", k.name);
    }
    std::string operator()(const TimeWindow& k) const {
      // The ends are joined by an en dash, not a hyphen: "Time 09:00–17:00".
      return text("Time ", "Saat ", k.startHHMM + "\u2013" + k.endHHMM);
    }
  };
  return std::visit(Summary{language}, value);
}

}  // namespace zivuzove
