/*
 * Pins the exact text produced for byte counts, rates, durations and CSV fields, and the value of
 * the savings percentage, with most cases placed at unit boundaries, rounding ties and unusual
 * input such as NaN and infinity.
 */
#include "TarnKit/Utilities/TarnByteFormatter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnkit;

// Units step by 1000 and are chosen before rounding, so 999'999 reads 1000.0 KB and not 1.0 MB. KB
// and MB show one decimal, GB and TB two, and negative counts read as zero.
TEST(TarnByteFormatterTest, FormatsByteCounts) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  } const cases[] = {
      {-5, "0 B"},
      {0, "0 B"},
      {999, "999 B"},
      {1'000, "1.0 KB"},
      {1'050, "1.1 KB"},
      {999'999, "1000.0 KB"},
      {1'000'000, "1.0 MB"},
      {1'500'000, "1.5 MB"},
      {999'999'999, "1000.0 MB"},
      {2'500'000'000, "2.50 GB"},
      {999'999'999'999, "1000.00 GB"},
      {3'000'000'000'000, "3.00 TB"},
      {std::numeric_limits<std::int64_t>::max(), "9223372.04 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(TarnByteFormatter::format(c.bytes), c.text) << c.bytes;
}

// Whole bytes round halves up, so 0.5 gives 1, whereas 2.25 MB is an exact tie that goes to the
// even digit, 2.2.
TEST(TarnByteFormatterTest, FormatsRates) {
  struct Case {
    double rate;
    const char* text;
  } const cases[] = {
      {-1, "0 B/s"},           {std::nan(""), "0 B/s"}, {0.5, "1 B/s"},
      {999.4, "999 B/s"},      {999.6, "1000 B/s"},     {1'500, "1.5 KB/s"},
      {2'250'000, "2.2 MB/s"}, {1e9, "1.00 GB/s"},      {std::numeric_limits<double>::infinity(), "inf GB/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(TarnByteFormatter::formatRate(c.rate), c.text) << c.rate;
}

// Seconds are rounded before they are split, so 59.5 carries over to 01:00. Hours never turn into
// days, and huge values are capped at the largest 64-bit count of seconds.
TEST(TarnByteFormatterTest, FormatsDurations) {
  struct Case {
    double seconds;
    const char* text;
  } const cases[] = {
      {0, "00:00"},
      {0.5, "00:01"},
      {59.5, "01:00"},
      {3'599, "59:59"},
      {3'599.4, "59:59"},
      {3'600, "1:00:00"},
      {90'061, "25:01:01"},
      {-10, "00:00"},
      {std::nan(""), "00:00"},
      {-std::numeric_limits<double>::infinity(), "00:00"},
      {std::numeric_limits<double>::infinity(), "2562047788015215:30:07"},
      {1e300, "2562047788015215:30:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(TarnByteFormatter::formatDuration(c.seconds), c.text) << c.seconds;
}

// The saving is relative to the first argument: (200 - 50) / 200 is 75%. Growth comes out
// negative, and a first argument of zero or less gives 0 instead of a division.
TEST(TarnByteFormatterTest, SavingsPercent) {
  EXPECT_DOUBLE_EQ(TarnByteFormatter::savingsPercent(200, 50), 75);
  EXPECT_DOUBLE_EQ(TarnByteFormatter::savingsPercent(0, 50), 0);
  EXPECT_DOUBLE_EQ(TarnByteFormatter::savingsPercent(-10, 5), 0);
  EXPECT_DOUBLE_EQ(TarnByteFormatter::savingsPercent(200, 300), -50);
  EXPECT_DOUBLE_EQ(TarnByteFormatter::savingsPercent(200, 200), 0);
}

// Every field is quoted and inner quotes are doubled. The apostrophe depends on the first
// character alone, so "a=b" gets none.
TEST(TarnByteFormatterTest, CsvSafeFieldQuotesAndNeutralisesFormulas) {
  struct Case {
    const char* text;
    const char* field;
  } const cases[] = {
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"+1", "\"'+1\""},
      {"-2", "\"'-2\""},
      {"@cmd", "\"'@cmd\""},
      {"\tx", "\"'\tx\""},
      {"\rx", "\"'\rx\""},
      {"\r\nx", "\"\r\nx\""},  // one character, not a guard
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a=b", "\"a=b\""},
      {"=\xCC\x81x", "\"=\xCC\x81x\""},  // "=" with a combining accent is another character
  };
  for (const auto& c : cases) EXPECT_EQ(TarnByteFormatter::csvSafeField(c.text), c.field) << c.text;
}
