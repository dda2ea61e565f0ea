/*
 * Writes credit amounts through ICU and reads typed caps back from text. Writing picks a precision
 * by the size of the value and falls back to plain printf text when ICU gives nothing. Reading
 * goes in stages: the text is split into digit runs and the marks after them, decimalIndex settles
 * which mark is the decimal one, the group lengths are checked, and from_chars reads an ASCII
 * number rebuilt from the runs. A failure at any stage yields an invalid result, not a guess.
 */
#include "TarnKit/UI/Credits/TarnCreditsUIFormatter.hpp"

#include "Platform/Text/Text.hpp"

#include <unicode/dcfmtsym.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace tarnkit {
namespace {

icu::Locale localeOf(TarnLanguage language) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(std::string(language.rawValue()), status);
  // A language tag that ICU cannot read ends in the root locale, so callers need no error path of
  // their own.
  return U_FAILURE(status) ? icu::Locale::getRoot() : locale;
}

std::string printf2(const char* format, double value) {
  // Large enough for the biggest double in fixed notation, which has 309 digits before the point.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Ties go to the even digit, so 100.5 without a fraction is written as 100 and 101.5 as 102. A
// failure or an empty result returns nothing and leaves the fallback to the caller.
std::optional<std::string> formatWith(double value, TarnLanguage language, const icu::number::Precision& precision) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(localeOf(language))
                                      .precision(precision)
                                      .roundingMode(UNUM_ROUND_HALFEVEN)
                                      .formatDouble(value, status)
                                      .toString(status);
  if (U_FAILURE(status) || text.isEmpty()) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The digits (zero to nine), decimal mark and percent sign of the language's
// default numbering system; nothing for Latin digits or an unknown system.
struct Figures {
  icu::UnicodeString digits{};
  icu::UnicodeString decimal{};
  icu::UnicodeString percent{};
};

std::optional<Figures> figuresOf(TarnLanguage language) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(localeOf(language), status));
  // Digits can be swapped one for one only in a positional system of radix ten, so algorithmic
  // systems are left out.
  if (U_FAILURE(status) || !system || system->isAlgorithmic() || system->getRadix() != 10) return std::nullopt;
  if (std::string_view(system->getName()) == "latn") return std::nullopt;
  Figures figures{.digits = system->getDescription()};
  // localFigures uses a digit's value as an index into this string, so it must hold exactly ten
  // code points.
  if (figures.digits.countChar32() != 10) return std::nullopt;
  // The symbols of that numbering system, not the locale's own wording.
  icu::Locale plain("en");
  plain.setKeywordValue("numbers", system->getName(), status);
  const icu::DecimalFormatSymbols symbols(plain, status);
  if (U_FAILURE(status)) return std::nullopt;
  figures.decimal = symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
  figures.percent = symbols.getSymbol(icu::DecimalFormatSymbols::kPercentSymbol);
  return figures;
}

// 3.996 is near whole, 3.99 is not.
bool isNearWhole(double value) { return std::fabs(std::round(value) - value) < 0.005; }

// ---- reading a typed cap -------------------------------------------------------------

// One separator between digit runs: a point, a comma, a space, or the language's
// own decimal or grouping mark when it is neither of those.
enum class Mark { point, comma, space, ownDecimal, ownGroup };

// The parser keeps one piece more than there are marks: "1,234.5" becomes "1" with a comma, "234"
// with a point and "5" with no mark.
struct Piece {
  std::string digits;         // ASCII digits of one run (may be empty before a leading mark)
  std::optional<Mark> after;  // the mark that follows the run, if any
};

struct Separators {
  UChar32 decimal;
  UChar32 group;
};

Separators separatorsOf(TarnLanguage language) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(localeOf(language), status);
  if (U_FAILURE(status)) return {'.', ','};
  // Marks are compared as single code points, so the first one of the symbol stands for it; an
  // empty symbol takes the fallback.
  auto first = [&](icu::DecimalFormatSymbols::ENumberFormatSymbol which, UChar32 fallback) {
    const icu::UnicodeString symbol = symbols.getSymbol(which);
    return symbol.isEmpty() ? fallback : symbol.char32At(0);
  };
  return {first(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, '.'),
          first(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, ',')};
}

// Space, no-break space, narrow no-break space and thin space all count as the same mark.
bool isSpaceMark(UChar32 c) { return c == 0x20 || c == 0xA0 || c == 0x202F || c == 0x2009; }

// Point, comma and space are tested before the language's own marks, so a comma stays Mark::comma
// even where it is the language's decimal mark. decimalIndex weighs that up later.
std::optional<Mark> markOf(UChar32 c, const Separators& own) {
  if (c == '.') return Mark::point;
  if (c == ',') return Mark::comma;
  if (isSpaceMark(c)) return Mark::space;
  if (c == own.decimal) return Mark::ownDecimal;
  if (c == own.group) return Mark::ownGroup;
  return std::nullopt;
}

// Accepts decimal digits of any script and returns the ASCII digit of the same value, so the rest
// of the parser sees '0' to '9' only.
std::optional<char> digitOf(UChar32 c) {
  if (u_charType(c) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
  return static_cast<char>('0' + u_charDigitValue(c));
}

bool isGroupingOf(Mark mark, const Separators& own) {
  return (mark == Mark::point && own.group == '.') || (mark == Mark::comma && own.group == ',');
}

// Where the decimal mark is among the marks, or nothing when all of them group.
// Empty optional inside: the text cannot be read unambiguously.
std::optional<std::optional<std::size_t>> decimalIndex(const std::vector<Piece>& pieces, const Separators& own) {
  std::vector<std::size_t> marks;  // piece indexes whose `after` is set
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].after) marks.push_back(i);
  if (marks.empty()) return std::optional<std::size_t>{};
  const std::size_t last = marks.back();
  auto count = [&](Mark m) {
    std::size_t n = 0;
    for (std::size_t i : marks) n += *pieces[i].after == m;
    return n;
  };
  const Mark lastMark = *pieces[last].after;
  if (count(Mark::ownDecimal) > 0) {
    // The language's own decimal mark leaves no doubt about its meaning, but it must occur once
    // and come last.
    if (count(Mark::ownDecimal) != 1 || lastMark != Mark::ownDecimal) return std::nullopt;
    return std::optional(last);
  }
  const std::size_t points = count(Mark::point);
  const std::size_t commas = count(Mark::comma);
  // With nothing but spaces or the language's own grouping marks, the number is whole.
  if (points == 0 && commas == 0) return std::optional<std::size_t>{};
  if (points > 0 && commas > 0) {
    // Both: the later one is the decimal mark, and only once.
    if (lastMark != Mark::point && lastMark != Mark::comma) return std::nullopt;
    // "1.234.567,8" has one comma at the end and passes; "1,2.3.4" repeats its last mark and is
    // refused.
    if (count(lastMark) != 1) return std::nullopt;
    return std::optional(last);
  }
  const Mark kind = points > 0 ? Mark::point : Mark::comma;
  // "1,234,567" ends here as a whole number; the lengths of its groups are checked by
  // parseLimitInput.
  if (count(kind) > 1 || lastMark != kind) return std::optional<std::size_t>{};  // grouping only
  if (marks.size() > 1) return std::optional(last);  // other marks group the digits before it
  const std::string& before = pieces[last].digits;
  const std::string& after = pieces[last + 1].digits;
  // A single mark can separate thousands only with three digits after it and one to three before
  // it that do not start with 0. "1,000" fits, while "12,5" and "0,125" do not and so have a
  // decimal mark.
  const bool couldGroup = after.size() == 3 && !before.empty() && before.size() <= 3 && before[0] != '0';
  if (!couldGroup) return std::optional(last);
  // The grouping reading wins only for the language's own grouping mark. In English "1,000" is a
  // thousand, while "1.000" is refused as ambiguous although the point is the decimal mark there.
  if (isGroupingOf(kind, own) && !(kind == Mark::point ? own.decimal == '.' : own.decimal == ','))
    return std::optional<std::size_t>{};
  return std::nullopt;  // "1,000" where a comma may be either
}

}  // namespace

std::string TarnCreditsUIFormatter::formatCredits(double value, TarnLanguage language) {
  if (!std::isfinite(value) || value < 0) value = 0;
  // 1234.5 is written without a fraction, 3.004 counts as near whole and becomes 3, and 2.347
  // becomes 2.35.
  const icu::number::Precision precision = value >= 100         ? icu::number::Precision::integer()
                                           : isNearWhole(value) ? icu::number::Precision::minMaxFraction(0, 1)
                                                                : icu::number::Precision::minMaxFraction(1, 2);
  return formatWith(value, language, precision).value_or(printf2("%.1f", value));
}

std::string TarnCreditsUIFormatter::formatCap(double value, TarnLanguage language) {
  // formatCredits would treat such a value as near whole and show 0; here 0.00123 becomes 0.0012.
  // If ICU fails, the call falls through to formatCredits.
  if (std::isfinite(value) && value > 0 && value < 0.005) {
    if (auto text = formatWith(value, language, icu::number::Precision::maxSignificantDigits(2))) return *text;
  }
  return formatCredits(value, language);
}

std::string TarnCreditsUIFormatter::localFigures(std::string_view ascii, TarnLanguage language) {
  const std::optional<Figures> figures = figuresOf(language);
  if (!figures) return std::string(ascii);
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(ascii);
  icu::UnicodeString local;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    // The digit's value is its place in the digit string. moveIndex32 counts code points, since
    // digits of some scripts take two UTF-16 units each.
    if (c >= '0' && c <= '9') local.append(figures->digits.char32At(figures->digits.moveIndex32(0, c - '0')));
    else if (c == '.') local.append(figures->decimal);
    else if (c == '%') local.append(figures->percent);
    else local.append(c);
  }
  std::string out;
  local.toUTF8String(out);
  return out;
}

std::string TarnCreditsUIFormatter::formatBytes(std::int64_t bytes) {
  if (bytes <= 0) return {};
  const double gibibytes = static_cast<double>(bytes) / 1073741824.0;
  if (gibibytes >= 1) return printf2("%.1f GB", gibibytes);
  // Rounds to whole mebibytes, so a size one byte short of a gibibyte reads as 1024 MB.
  return printf2("%.0f MB", static_cast<double>(bytes) / 1048576.0);
}

TarnLimitInput TarnCreditsUIFormatter::parseLimitInput(std::string_view text, TarnLanguage language) {
  const std::string trimmed = platform::text::trimmed(text);
  if (trimmed.empty()) return {.valid = true};
  const Separators own = separatorsOf(language);
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(trimmed);

  std::string sign;
  // Starts with one empty run, so that a leading mark as in ".5" has a piece to belong to.
  std::vector<Piece> pieces(1);
  std::string exponent;
  int32_t i = 0;
  const UChar32 first = unicode.char32At(0);
  if (first == '+' || first == '-' || first == 0x2212) {
    // A plus is dropped because from_chars does not accept one in front. A minus is kept until the
    // value is known: "-5" is refused at the end, while "-0" still reads as zero.
    if (first != '+') sign = "-";
    i = unicode.moveIndex32(i, 1);
  }
  for (; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
    const UChar32 c = unicode.char32At(i);
    if (auto digit = digitOf(c)) {
      pieces.back().digits += *digit;
    } else if (auto mark = markOf(c, own)) {
      // An empty run is allowed only before the first mark, so ".5" passes and "1,,5" does not.
      if (pieces.back().after || (pieces.back().digits.empty() && pieces.size() > 1)) return {};
      pieces.back().after = *mark;
      pieces.emplace_back();
    } else if (c == 'e' || c == 'E') {
      // The exponent takes the rest of the text: a sign may stand only right after the e, at least
      // one digit must follow, and other characters refuse the whole input.
      exponent = "e";
      for (i = unicode.moveIndex32(i, 1); i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        const UChar32 e = unicode.char32At(i);
        if (auto digit = digitOf(e)) exponent += *digit;
        else if ((e == '+' || e == '-' || e == 0x2212) && exponent == "e") exponent += e == '+' ? '+' : '-';
        else return {};
      }
      if (exponent.find_first_of("0123456789") == std::string::npos) return {};
      break;
    } else {
      return {};
    }
  }

  const auto decimal = decimalIndex(pieces, own);
  if (!decimal) return {};
  std::string integer;
  std::string fraction;
  std::optional<Mark> grouping;
  // A piece's mark comes after its digits, so the piece at the decimal index still belongs to the
  // whole part. In "1,234.5" that index is 1, and "1" and "234" form the whole part.
  const std::size_t groupedEnd = decimal->value_or(pieces.size() - 1);  // last piece of the whole part
  for (std::size_t p = 0; p <= groupedEnd; ++p) {
    const Piece& piece = pieces[p];
    const bool grouped = groupedEnd > 0;
    // With grouping, the first run has one to three digits and the later ones exactly three, so
    // "12,34,567" is refused.
    if (grouped && (piece.digits.empty() || piece.digits.size() > 3 || (p > 0 && piece.digits.size() != 3))) return {};
    if (p < groupedEnd) {
      if (grouping && *grouping != *piece.after) return {};  // one grouping mark at a time
      grouping = *piece.after;
      if (grouping == Mark::ownDecimal) return {};
    }
    integer += piece.digits;
  }
  if (*decimal) {
    // Exactly one run, possibly empty, may follow the decimal mark.
    if (pieces.size() != **decimal + 2) return {};
    fraction = pieces.back().digits;
    // A lone mark without digits on both sides ("." or ",") is no number.
    if (integer.empty() && fraction.empty()) return {};
  } else if (integer.empty()) {
    return {};
  }

  // Missing parts are filled in to suit from_chars: ".5" becomes "0.5" and "5." becomes "5".
  const std::string ascii =
      sign + (integer.empty() ? "0" : integer) + (fraction.empty() ? "" : "." + fraction) + exponent;
  double value = 0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // The number must use up the whole string, and a value outside the range of double is refused
  // here too.
  if (error != std::errc() || end != ascii.data() + ascii.size()) return {};
  if (!std::isfinite(value) || value < 0) return {};
  if (value == 0) return {.valid = true};
  return {.valid = true, .value = value};
}

std::string TarnCreditsUIFormatter::editableNumberText(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value <= 0) return {};
  const double rounded = std::round(*value);
  // 4.998 is written as "5", while 12.5 goes on to the last line and becomes "12.50".
  if (std::fabs(rounded - *value) < 0.005) {
    if (rounded == 0) {
      // Below 0.005: the shortest text that reads back as the same cap.
      char buffer[400];
      // Without a precision, to_chars writes the fewest digits that read back as the same double.
      // In fixed notation a tiny value can need more than 300 characters, hence the buffer size.
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed);
      return std::string(buffer, result.ptr);
    }
    // The limit lies just below the largest long long, so the cast cannot overflow; bigger values
    // are printed with two decimals instead.
    if (rounded < 9.2e18) return std::to_string(static_cast<long long>(rounded));
  }
  return printf2("%.2f", *value);
}

}  // namespace tarnkit
