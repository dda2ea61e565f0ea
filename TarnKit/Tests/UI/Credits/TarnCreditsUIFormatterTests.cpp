/*
 * Covers both directions of credit figures: amounts, caps and byte counts turned into text, and
 * typed limits read back into numbers. The expected texts depend on the language, because the same
 * mark can group thousands in one and start the decimals in another. The last test joins the two
 * directions, feeding the text offered for editing back through the parser.
 */
#include "TarnKit/UI/Credits/TarnCreditsUIFormatter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnkit {
namespace {

using F = TarnCreditsUIFormatter;
using L = TarnLanguage;

// Below 100 an amount keeps up to two decimals without trailing zeros, and from 100 on it is
// rounded to a whole number: 99.5 stays, 100.4 becomes 100, and 99.996 rounds up to 100. Negative,
// NaN and infinite amounts show as 0.
TEST(TarnCreditsUIFormatter, FormatCreditsFollowsTheLanguageAndTheFractionRules) {
  struct Case {
    double value;
    TarnLanguage language;
    const char* expected;
  };
  const Case cases[] = {
      {12, L::en, "12"},        {12.004, L::en, "12"},      {12.5, L::en, "12.5"},    {12.5, L::tr, "12,5"},
      {12.5, L::de, "12,5"},    {12.5, L::ar, "١٢٫٥"},      {0.333, L::en, "0.33"},   {0.333, L::tr, "0,33"},
      {99.996, L::en, "100"},   {99.5, L::en, "99.5"},      {100.4, L::en, "100"},    {1234.6, L::en, "1,235"},
      {1234.6, L::tr, "1.235"}, {1234.6, L::de, "1.235"},   {1234.6, L::ar, "١٬٢٣٥"}, {12345.678, L::en, "12,346"},
      {-5, L::en, "0"},         {std::nan(""), L::tr, "0"}, {INFINITY, L::de, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(F::formatCredits(c.value, c.language), c.expected) << c.value << " " << c.language.rawValue();
  }
}

// Two decimals would turn a cap of 0.004 into 0, which reads as no cap. Such small caps keep two
// significant digits instead, so 0.0012345 becomes 0.0012, while a real 0 stays 0.
TEST(TarnCreditsUIFormatter, APositiveCapNeverShowsAsZero) {
  EXPECT_EQ(F::formatCredits(0.004, L::en), "0");  // an amount may round to nothing
  EXPECT_EQ(F::formatCap(0.004, L::en), "0.004");
  EXPECT_EQ(F::formatCap(0.0012345, L::tr), "0,0012");
  EXPECT_EQ(F::formatCap(0, L::en), "0");
  EXPECT_EQ(F::formatCap(50, L::en), "50");
  EXPECT_EQ(F::formatCap(0.5, L::de), "0,5");
}

// Units step by 1024: 3 << 29 bytes is one and a half times 1 << 30, hence 1.5 GB. Below one GB
// the text is in whole MB, so 1000 bytes round to 0 MB. Zero and negative sizes give no text.
TEST(TarnCreditsUIFormatter, FormatBytes) {
  EXPECT_EQ(F::formatBytes(0), "");
  EXPECT_EQ(F::formatBytes(-1), "");
  EXPECT_EQ(F::formatBytes(1LL << 30), "1.0 GB");
  EXPECT_EQ(F::formatBytes(3LL << 29), "1.5 GB");
  EXPECT_EQ(F::formatBytes(1LL << 29), "512 MB");
  EXPECT_EQ(F::formatBytes(1000), "0 MB");
}

// A lone mark that is not the language's grouping mark is refused when exactly three digits follow
// and one to three digits, not just a zero, stand before it. "1,000" is a thousand in English but
// invalid in Turkish, while "0,500" and "1000,250" can only be decimals. When two different marks
// appear, the last one starts the decimals.
TEST(TarnCreditsUIFormatter, ParseLimitInputReadsTheLanguagesSeparators) {
  struct Case {
    const char* typed;
    TarnLanguage language;
    TarnLimitInput expected;
  };
  // There are three outcomes: invalid input, valid input without a value, which means no cap, and
  // valid input with a value.
  const TarnLimitInput invalid{};
  const TarnLimitInput noCap{.valid = true};
  auto cap = [](double v) { return TarnLimitInput{.valid = true, .value = v}; };
  const Case cases[] = {
      // blanks and zero mean no cap
      {"", L::en, noCap},
      {"   ", L::tr, noCap},
      {"0", L::en, noCap},
      {"-0", L::de, noCap},
      {"0,00", L::tr, noCap},
      // plain numbers
      {"50", L::en, cap(50)},
      {" 50 ", L::ar, cap(50)},
      {"+7", L::en, cap(7)},
      {"2e3", L::en, cap(2000)},
      // the language's own marks
      {"1,000", L::en, cap(1000)},
      {"1,000.50", L::en, cap(1000.5)},
      {"1,000,000", L::en, cap(1e6)},
      {"12.5", L::en, cap(12.5)},
      {"1.000", L::tr, cap(1000)},
      {"1.000,25", L::tr, cap(1000.25)},
      {"12,5", L::tr, cap(12.5)},
      {"1.000", L::de, cap(1000)},
      {"2.500,75", L::de, cap(2500.75)},
      {"١٬٠٠٠", L::ar, cap(1000)},
      {"١٢٫٥", L::ar, cap(12.5)},
      {"12٫5", L::ar, cap(12.5)},
      // a mark the language does not use, where only one reading exists
      {"12,5", L::en, cap(12.5)},
      {"12.5", L::tr, cap(12.5)},
      {"12.5", L::ar, cap(12.5)},
      {"0,500", L::en, cap(0.5)},
      {"1000,250", L::en, cap(1000.25)},
      {"1,000.50", L::tr, cap(1000.5)},
      {"1.000,50", L::en, cap(1000.5)},
      {"1 000,25", L::en, cap(1000.25)},
      {"1 000,25", L::tr, cap(1000.25)},
      {"1 000", L::de, cap(1000)},
      {"1\u00a0000,5", L::de, cap(1000.5)},
      {",5", L::en, cap(0.5)},
      {"5.", L::en, cap(5)},
      {"1,0000", L::tr, cap(1)},  // four digits cannot be a group
      // ambiguous: a thousand, or a number with three decimals
      {"1,000", L::tr, invalid},
      {"1,000", L::de, invalid},
      {"12,500", L::tr, invalid},
      {"1.000", L::en, invalid},
      {"1,000", L::ar, invalid},
      {"1.000", L::ar, invalid},
      // not a number
      {"-3", L::en, invalid},
      {"\u22123", L::en, invalid},
      {"abc", L::en, invalid},
      {"1\t000", L::en, invalid},
      {"1,00,000", L::en, invalid},
      {"1,,5", L::en, invalid},
      {"1.000.5", L::en, invalid},
      {"1.5.", L::en, invalid},
      {"1 000.000,5", L::de, invalid},
      {".", L::en, invalid},
      {"-", L::en, invalid},
      {"1e999", L::en, invalid},
      {"inf", L::en, invalid},
      {"nan", L::en, invalid},
      {"1e", L::en, invalid},
      {"12 cr", L::en, invalid},
  };
  for (const Case& c : cases) {
    const TarnLimitInput got = F::parseLimitInput(c.typed, c.language);
    EXPECT_EQ(got.valid, c.expected.valid) << "'" << c.typed << "' " << c.language.rawValue();
    // Both fields are compared, so refused input must not carry a number along.
    EXPECT_EQ(got.value, c.expected.value) << "'" << c.typed << "' " << c.language.rawValue();
  }
}

// The text has no grouping marks: 1e6 gives 1000000. Fractions get two decimals, unless the value
// would then round to zero: 0.006 becomes 0.01, but 0.0049 is kept in full. Values that cannot be
// a cap leave the field empty.
TEST(TarnCreditsUIFormatter, EditableNumberText) {
  EXPECT_EQ(F::editableNumberText(std::nullopt), "");
  EXPECT_EQ(F::editableNumberText(0), "");
  EXPECT_EQ(F::editableNumberText(-2), "");
  EXPECT_EQ(F::editableNumberText(INFINITY), "");
  EXPECT_EQ(F::editableNumberText(std::nan("")), "");
  EXPECT_EQ(F::editableNumberText(50), "50");
  EXPECT_EQ(F::editableNumberText(50.004), "50");
  EXPECT_EQ(F::editableNumberText(12.5), "12.50");
  EXPECT_EQ(F::editableNumberText(1e6), "1000000");
  EXPECT_EQ(F::editableNumberText(0.001), "0.001");
  EXPECT_EQ(F::editableNumberText(0.0049), "0.0049");
  EXPECT_EQ(F::editableNumberText(0.006), "0.01");
}

// The editing text uses a dot in every language, even where the dot groups thousands. It must
// still read one way: 1000 is written without a mark, and the leading zero of 0.001 rules out a
// group.
TEST(TarnCreditsUIFormatter, AStoredCapSurvivesItsFieldInEveryLanguage) {
  for (double stored : {50.0, 12.5, 0.001, 1000.0, 1234.56, 0.25}) {
    for (TarnLanguage language : {L::en, L::tr, L::de, L::ar}) {
      const auto parsed = F::parseLimitInput(F::editableNumberText(stored), language);
      ASSERT_TRUE(parsed.valid) << stored << " " << language.rawValue();
      // A cap written as 0 would parse as valid but mean no cap, so validity alone is not enough.
      ASSERT_TRUE(parsed.value.has_value());
      // The tolerance is half of the second decimal, the most that rounding to two decimals can
      // shift a value.
      EXPECT_NEAR(*parsed.value, stored, 0.005) << stored << " " << language.rawValue();
      // For a stored 0.001 that tolerance would also accept zero or a negative number, so the sign
      // is checked separately.
      EXPECT_GT(*parsed.value, 0);
    }
  }
}

}  // namespace
}  // namespace tarnkit
