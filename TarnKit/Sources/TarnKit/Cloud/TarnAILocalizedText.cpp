/*
 * Picks the Turkish or English form of a catalog text or list and converts both kinds to and from
 * JSON. Texts and lists share one template for the choice, which needs only an empty() test;
 * resolved returns a copy of the form chosen.
 */
#include "TarnKit/Cloud/TarnAILocalizedText.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {
namespace {

// The language's own form unless it is empty, then the other one.
template <class T>
const T& choose(const T& turkish, const T& english, TarnLanguage language) {
  // With tr empty and en "Fast", Turkish gets "Fast"; when both forms are empty the result is
  // empty too.
  if (language == TarnLanguage::tr) return turkish.empty() ? english : turkish;
  return english.empty() ? turkish : english;
}

}  // namespace

std::string TarnAILocalizedText::resolved(TarnLanguage language) const { return choose(tr, en, language); }

TarnAILocalizedText TarnAILocalizedText::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.tr = r.required<std::string>("tr"), .en = r.required<std::string>("en")};
}

platform::Json TarnAILocalizedText::toJSON() const { return platform::Json{{"tr", tr}, {"en", en}}; }

std::vector<std::string> TarnAILocalizedList::resolved(TarnLanguage language) const { return choose(tr, en, language); }

TarnAILocalizedList TarnAILocalizedList::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return {.tr = r.required<std::vector<std::string>>("tr"), .en = r.required<std::vector<std::string>>("en")};
}

platform::Json TarnAILocalizedList::toJSON() const { return platform::Json{{"tr", tr}, {"en", en}}; }

}  // namespace tarnkit
