// Numbers of the credits views: credit amounts in the view's language, byte
// sizes, and the spending caps that the budget editor reads from and writes into
// its text fields. Plain functions without state; any thread.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

// The outcome of reading a typed cap: `valid` false for text that is not a cap
// (negative, infinite, unreadable or ambiguous); a valid text without `value`
// means no cap (blank, or zero).
struct TarnLimitInput {
  bool valid = false;
  std::optional<double> value{};
  friend bool operator==(const TarnLimitInput&, const TarnLimitInput&) = default;
};

struct TarnCreditsUIFormatter {
  // A credit amount with the language's separators: no fraction from 100 up, else
  // up to one digit for a near-whole amount and one or two digits otherwise.
  // Negative and non-finite amounts read as 0.
  static std::string formatCredits(double value, TarnLanguage language);

  // A cap as formatCredits shows it, except that a positive cap too small for
  // those digits keeps two significant digits instead of reading as "0".
  static std::string formatCap(double value, TarnLanguage language);

  // Figures written with ASCII digits, a point and a percent sign ("25%",
  // "12.35") in the language's own figures: its digits, decimal mark and percent
  // sign, so that they match the amounts formatCredits writes beside them.
  // Languages that write Latin digits get the text unchanged.
  static std::string localFigures(std::string_view ascii, TarnLanguage language);

  // "1.5 GB" from a gibibyte up, else whole mebibytes ("512 MB"); empty for 0 or less.
  static std::string formatBytes(std::int64_t bytes);

  // Reads a typed cap with the language's decimal and grouping separators. A
  // point or comma that the language does not use is still understood where only
  // one reading exists ("12,5" in English is 12.5, "1,000.5" in Turkish is
  // 1000.5); a text that could mean two different numbers ("1,000" in Turkish:
  // one, or a thousand) is refused instead of guessed. Spaces group digits.
  // Digits of the language's own script count as digits.
  static TarnLimitInput parseLimitInput(std::string_view text, TarnLanguage language);

  // The text a cap field starts with: empty for no cap, a whole number when the
  // cap is within 0.005 of one, else two decimals, always with a point. A
  // positive cap below 0.005 is written in full ("0.001"), so saving the field
  // unchanged keeps it.
  static std::string editableNumberText(std::optional<double> value);
};

}  // namespace tarnkit
