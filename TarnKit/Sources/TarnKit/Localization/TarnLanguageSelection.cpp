/*
 * Turns the stored preference into a value that pickers can hold and compare, and turns that value
 * back into a language.
 */
#include "TarnKit/Localization/TarnLanguageSelection.hpp"

#include "Platform/Text/Text.hpp"

namespace tarnkit {

TarnLanguageSelection TarnLanguageSelection::current() {
  if (platform::text::equalsIgnoringCase(TarnLanguage::storedPreferenceCode(), TarnLanguage::systemPreferenceCode))
    return System{};
  // A stored "de-AT" becomes the explicit choice de, since current() has already matched it.
  return Explicit{TarnLanguage::current()};
}

TarnLanguage TarnLanguageSelection::resolvedLanguage() const {
  if (const auto* choice = std::get_if<Explicit>(&value)) return choice->language;
  return TarnLanguage::systemResolved();
}

bool operator==(const TarnLanguageSelection& a, const TarnLanguageSelection& b) {
  // Following the system never equals an explicit choice, even of the same language. Past this
  // line both hold Explicit, so std::get cannot throw.
  if (a.isSystem() || b.isSystem()) return a.isSystem() && b.isSystem();
  return std::get<TarnLanguageSelection::Explicit>(a.value).language.code() ==
         std::get<TarnLanguageSelection::Explicit>(b.value).language.code();
}

}  // namespace tarnkit
