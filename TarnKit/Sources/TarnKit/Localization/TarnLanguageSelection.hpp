// The user's language choice as the language pickers bind to it: one explicit
// language, or following the system. Built from and resolved against the stored
// preference of TarnLanguage.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"

#include <variant>

namespace tarnkit {

struct TarnLanguageSelection {
  struct Explicit {
    TarnLanguage language;
  };
  struct System {};

  std::variant<Explicit, System> value;

  TarnLanguageSelection(Explicit choice) : value(choice) {}
  TarnLanguageSelection(System choice) : value(choice) {}

  // `system` when the stored preference is "system", else the current language.
  static TarnLanguageSelection current();

  bool isSystem() const { return std::holds_alternative<System>(value); }
  // The explicit language, or the system-resolved one.
  TarnLanguage resolvedLanguage() const;

  friend bool operator==(const TarnLanguageSelection& a, const TarnLanguageSelection& b);
};

}  // namespace tarnkit
