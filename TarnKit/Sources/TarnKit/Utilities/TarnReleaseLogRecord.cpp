/*
 * Decodes and encodes one release record and picks its texts for a language. Both text getters
 * share one search through the language codes and differ only in their map, their test for an
 * empty value and the plain field they fall back to.
 */
#include "TarnKit/Utilities/TarnReleaseLogRecord.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

namespace tarnkit {
namespace {

// Portuguese (Portugal) and Chinese (Traditional) fall back to their sibling
// before English, as their speakers read those more readily.
std::optional<std::string_view> siblingCode(TarnLanguage language) {
  if (language == TarnLanguage::ptPT) return "pt-BR";
  if (language == TarnLanguage::zhHant) return "zh-Hans";
  return std::nullopt;
}

// Returns a pointer into the map, or null when no code has a usable value. It stays valid only
// while the map is unchanged, so the callers copy the value at once.
template <class T, class IsUsable>
const T* localized(const std::map<std::string, T>& map, TarnLanguage language, IsUsable usable) {
  // The codes are tried in this order. For pt-PT they are its own code, pt-BR, en; for English
  // "en" merely stands twice, which changes nothing.
  std::vector<std::string_view> codes{language.rawValue()};
  if (auto sibling = siblingCode(language)) codes.push_back(*sibling);
  codes.push_back("en");
  for (auto code : codes) {
    auto it = map.find(std::string(code));
    if (it != map.end() && usable(it->second)) return &it->second;
  }
  return nullptr;
}

}  // namespace

std::string TarnReleaseLogRecord::id() const {
  return timestamp + "-" + app + "-" + toVersion + "-" + std::to_string(toBuild);
}

std::string TarnReleaseLogRecord::shortDate() const { return platform::text::prefixGraphemes(timestamp, 10); }

std::string TarnReleaseLogRecord::localizedSummary(TarnLanguage language) const {
  // An empty translation counts as missing, so the search moves on to the next code instead of
  // showing a blank summary.
  const auto* text = localized(summaryI18n, language, [](const std::string& s) { return !s.empty(); });
  return text ? *text : summary;
}

std::vector<std::string> TarnReleaseLogRecord::localizedDetails(TarnLanguage language) const {
  const auto* list = localized(detailsI18n, language, [](const std::vector<std::string>& l) { return !l.empty(); });
  return list ? *list : details;
}

TarnReleaseLogRecord TarnReleaseLogRecord::fromJSON(const platform::Json& json) {
  platform::JsonReader reader(json);
  TarnReleaseLogRecord r;
  // Passing the field itself as the fallback keeps the struct's initialisers as the single source
  // of defaults: a record without "toBuild" gets 100.
  r.timestamp = reader.optionalOr<std::string>("timestamp", r.timestamp);
  r.app = reader.optionalOr<std::string>("app", r.app);
  r.fromVersion = reader.optionalOr<std::string>("fromVersion", r.fromVersion);
  r.toVersion = reader.optionalOr<std::string>("toVersion", r.toVersion);
  r.fromBuild = reader.optionalOr<std::int64_t>("fromBuild", r.fromBuild);
  r.toBuild = reader.optionalOr<std::int64_t>("toBuild", r.toBuild);
  r.bumpKind = reader.optionalOr<std::string>("bumpKind", r.bumpKind);
  r.section = reader.optionalOr<std::string>("section", r.section);
  r.summary = reader.optionalOr<std::string>("summary", r.summary);
  r.details = reader.optionalOr<std::vector<std::string>>("details", r.details);
  r.summaryI18n = reader.optionalOr<std::map<std::string, std::string>>("summary_i18n", r.summaryI18n);
  r.detailsI18n = reader.optionalOr<std::map<std::string, std::vector<std::string>>>("details_i18n", r.detailsI18n);
  r.gitCommit = reader.optionalOr<std::string>("gitCommit", r.gitCommit);
  return r;
}

platform::Json TarnReleaseLogRecord::toJSON() const {
  return platform::Json{
      {"timestamp", timestamp}, {"app", app},         {"fromVersion", fromVersion},  {"toVersion", toVersion},
      {"fromBuild", fromBuild}, {"toBuild", toBuild}, {"bumpKind", bumpKind},        {"section", section},
      {"summary", summary},     {"details", details}, {"summary_i18n", summaryI18n}, {"details_i18n", detailsI18n},
      {"gitCommit", gitCommit},
  };
}

}  // namespace tarnkit
