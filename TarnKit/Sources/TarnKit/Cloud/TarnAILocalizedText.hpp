// Short catalog texts in Turkish and English: a provider's description, a model's
// summary, strengths and limitations. The catalog carries its own two languages;
// every other interface language is shown the English form.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <string>
#include <vector>

namespace tarnkit {

struct TarnAILocalizedText {
  std::string tr;
  std::string en;

  // Turkish gets `tr`, every other language `en`; an empty form gives way to the
  // other one (a text of spaces is not empty).
  std::string resolved(TarnLanguage language) const;

  // Both keys required, exactly as written.
  static TarnAILocalizedText fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnAILocalizedText&, const TarnAILocalizedText&) = default;
};

struct TarnAILocalizedList {
  std::vector<std::string> tr;
  std::vector<std::string> en;

  // As for texts; a list is empty only when it has no items.
  std::vector<std::string> resolved(TarnLanguage language) const;

  static TarnAILocalizedList fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnAILocalizedList&, const TarnAILocalizedList&) = default;
};

}  // namespace tarnkit

template <>
struct std::hash<tarnkit::TarnAILocalizedText> : platform::JsonFormHash<tarnkit::TarnAILocalizedText> {};
template <>
struct std::hash<tarnkit::TarnAILocalizedList> : platform::JsonFormHash<tarnkit::TarnAILocalizedList> {};
