// The model's bilingual display texts: an English and a Turkish form resolved for
// the caller's language, with no catalogue key, so the localization packs find the
// other languages by the English text; and the one way the model writes decimals.
#pragma once

#include "TarnKit/Localization/TarnText.hpp"

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace zivuzove::detail {

inline std::string displayText(std::string_view en, std::string_view tr, tarnkit::TarnLanguage language) {
  return tarnkit::tarnText(en, tr, std::nullopt, language);
}

// A number with `decimals` digits after the point, as C's "%.Nf" writes it in the
// "C" locale: a host that adopts a comma locale (as GUI toolkits do at start-up)
// still shows "2.5".
inline std::string fixedDecimals(double value, int decimals) {
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string{};
}

// Seconds and other quantities the model shows to a tenth.
inline std::string oneDecimal(double value) { return fixedDecimals(value, 1); }

}  // namespace zivuzove::detail
