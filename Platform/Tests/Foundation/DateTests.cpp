/*
 * Checks reading and writing of ISO 8601 text, and conversion between a Date and seconds held in a
 * double. Reading is driven by a table whose rows give a text and either the instant it means or
 * nothing, when it must be refused. Writing is compared with fixed strings and, across the whole
 * range of the clock, with a second spelling built here from the calendar types. Expected instants
 * come from utc, so a mistake in the parser cannot hide in the value it is compared with.
 */
#include "Platform/Foundation/Date.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace platform;
using namespace std::chrono;

namespace {

// The fields are taken as UTC and not checked, so callers must pass a real date. The sum is in
// whole seconds and widens without loss to the clock's finer unit.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

struct ParseCase {
  const char* text;
  // An empty value means that the text must be refused.
  std::optional<Date> expected;
};

class DateParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(DateParseTest, ReadsOrRefuses) {
  const auto& c = GetParam();
  auto parsed = parseISO8601(c.text);
  if (c.expected) {
    // Stops here on failure, since the next line dereferences the result. The text is added to the
    // message because the table's rows have no names.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, *c.expected) << c.text;
  } else {
    // The message is built only when the check fails, which is when parsed holds a value, so
    // dereferencing it there is valid.
    EXPECT_FALSE(parsed.has_value()) << c.text << " read as " << formatISO8601(*parsed);
  }
}

// An offset is subtracted to reach UTC: 19:48:28+03:00 is 16:48:28Z, and 11:18:28-0530 is 11:18:28
// plus 5:30, again 16:48:28Z. The leap day rows cover the century rule: 2000 divides by 400 and
// has a 29 February, 1900 does not. A leap second (23:59:60) is refused, and so are digits outside
// ASCII.
INSTANTIATE_TEST_SUITE_P(
    Table, DateParseTest,
    testing::Values(
        ParseCase{"2026-12-14T16:48:28Z", utc(2026, 12, 14, 16, 48, 28)},
        ParseCase{"2026-12-14T19:48:28+03:00", utc(2026, 12, 14, 16, 48, 28)},
        ParseCase{"2026-12-14T19:48:28+0300", utc(2026, 12, 14, 16, 48, 28)},
        ParseCase{"2026-12-14T11:48:28-05:00", utc(2026, 12, 14, 16, 48, 28)},
        ParseCase{"2026-12-14T11:18:28-0530", utc(2026, 12, 14, 16, 48, 28)},
        ParseCase{"2026-12-14T16:48:28+00:00", utc(2026, 12, 14, 16, 48, 28)},
        // An offset can move the instant across a day, month and year boundary.
        ParseCase{"2027-01-01T01:30:00+02:00", utc(2026, 12, 31, 23, 30, 0)},
        ParseCase{"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
        ParseCase{"2000-02-29T12:00:00Z", utc(2000, 2, 29, 12, 0, 0)},
        ParseCase{"1969-12-31T23:59:59Z", utc(1969, 12, 31, 23, 59, 59)}, ParseCase{"1970-01-01T00:00:00Z", Date{}},
        // Refused: fractions, missing or bad zones, out-of-range fields, junk.
        ParseCase{"2026-12-14T16:48:28.123Z", std::nullopt}, ParseCase{"2026-12-14T16:48:28.0Z", std::nullopt},
        ParseCase{"2026-12-14T16:48:28", std::nullopt}, ParseCase{"2026-12-14T16:48:28z", std::nullopt},
        ParseCase{"2026-12-14 16:48:28Z", std::nullopt}, ParseCase{"2026-12-14t16:48:28Z", std::nullopt},
        ParseCase{"2026-12-14T16:48Z", std::nullopt}, ParseCase{"2026-12-14", std::nullopt},
        ParseCase{"2026-12-14T16:48:28+3:00", std::nullopt}, ParseCase{"2026-12-14T16:48:28+03", std::nullopt},
        ParseCase{"2026-12-14T16:48:28+03:0", std::nullopt}, ParseCase{"2026-12-14T16:48:28+24:00", std::nullopt},
        ParseCase{"2026-12-14T16:48:28+03:60", std::nullopt}, ParseCase{"2026-12-14T16:48:28Z ", std::nullopt},
        ParseCase{" 2026-12-14T16:48:28Z", std::nullopt}, ParseCase{"2026-12-14T16:48:28ZZ", std::nullopt},
        ParseCase{"2023-02-29T00:00:00Z", std::nullopt}, ParseCase{"1900-02-29T00:00:00Z", std::nullopt},
        ParseCase{"2026-04-31T00:00:00Z", std::nullopt}, ParseCase{"2026-00-10T00:00:00Z", std::nullopt},
        ParseCase{"2026-13-10T00:00:00Z", std::nullopt}, ParseCase{"2026-12-00T00:00:00Z", std::nullopt},
        ParseCase{"2026-12-14T24:00:00Z", std::nullopt}, ParseCase{"2026-12-14T23:60:00Z", std::nullopt},
        ParseCase{"2026-12-14T23:59:60Z", std::nullopt}, ParseCase{"0000-01-01T00:00:00Z", std::nullopt},
        ParseCase{"+2026-12-14T16:48:28Z", std::nullopt}, ParseCase{"２０２６-12-14T16:48:28Z", std::nullopt},
        ParseCase{"", std::nullopt}, ParseCase{"not a date", std::nullopt}));

TEST(DateTest, FormatsWholeSecondsInUTCDroppingTheFraction) {
  // With 999 milliseconds, rounding instead of dropping the fraction would give second 29.
  const Date d = utc(2026, 12, 14, 16, 48, 28) + milliseconds(999);
  EXPECT_EQ(formatISO8601(d), "2026-12-14T16:48:28Z");
  EXPECT_EQ(formatISO8601Milliseconds(d), "2026-12-14T16:48:28.999Z");
  EXPECT_EQ(formatISO8601Milliseconds(utc(2026, 1, 2, 3, 4, 5) + milliseconds(7)), "2026-01-02T03:04:05.007Z");
}

TEST(DateTest, FormatsTimesBefore1970ByFlooring) {
  // Half a second before the epoch is still in the last second of 1969.
  const Date d = Date{} - milliseconds(500);
  // Flooring -0.5 s gives second -1, which is 23:59:59, and leaves 500 ms over. Truncating toward
  // zero would give 1970-01-01T00:00:00 instead.
  EXPECT_EQ(formatISO8601(d), "1969-12-31T23:59:59Z");
  EXPECT_EQ(formatISO8601Milliseconds(d), "1969-12-31T23:59:59.500Z");
}

TEST(DateTest, FormatDoesNotDependOnTheLocalTimeZone) {
  // This zone is 5:30 ahead of UTC, so local time leaking in would change both hours and minutes:
  // 16:48 would become 22:18.
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  EXPECT_EQ(formatISO8601(utc(2026, 12, 14, 16, 48, 28)), "2026-12-14T16:48:28Z");
  EXPECT_EQ(parseISO8601("2026-12-14T16:48:28Z"), utc(2026, 12, 14, 16, 48, 28));
}

// printf's spelling of a moment, worked out apart from the formatter.
std::string printfSpelling(Date date, bool withMilliseconds) {
  // Each step floors, so every remainder below is zero or more even before 1970. One nanosecond
  // before the epoch floors to -1 ms, then to second -1 and day -1, which leaves 23:59:59 and
  // .999.
  const auto ms = floor<milliseconds>(date);
  const auto whole = floor<seconds>(ms);
  const auto day = floor<days>(whole);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{whole - day};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()), int(time.hours().count()), int(time.minutes().count()),
                int(time.seconds().count()));
  // Copied out before the buffer is used again for the milliseconds.
  std::string out = buffer;
  if (withMilliseconds) {
    std::snprintf(buffer, sizeof buffer, ".%03d", int((ms - whole).count()));
    out += buffer;
  }
  return out + "Z";
}

TEST(DateTest, FormatsEveryDateAsPrintfWould) {
  // Across the whole range a Date holds, at a step that visits every digit of
  // every field, and at both ends.
  std::vector<Date> dates = {Date::min(), Date::max(), Date{}, Date{} - nanoseconds(1)};
  // Stopping 400 days short of the end keeps both the step, about 116 days, and the addition of
  // nearly a day below from overflowing the clock. The step is 115 days, 17:46:31 and 7 ms, so
  // every field moves from one date to the next.
  for (Date d = Date::min(); d < Date::max() - hours(24 * 400); d += seconds(9'999'991) + milliseconds(7)) {
    dates.push_back(d);
    dates.push_back(d + seconds(86'399) + milliseconds(999));
  }
  for (const Date d : dates) {
    // ASSERT ends the test at the first mismatch, where EXPECT could report thousands.
    ASSERT_EQ(formatISO8601(d), printfSpelling(d, false));
    ASSERT_EQ(formatISO8601Milliseconds(d), printfSpelling(d, true));
  }
}

TEST(DateTest, RoundTripsThroughText) {
  // These are all whole seconds, because formatISO8601 drops any fraction and the instant would
  // not come back equal.
  for (const Date d : {utc(1970, 1, 1, 0, 0, 0), utc(2024, 2, 29, 23, 59, 59), utc(2199, 12, 31, 0, 0, 1),
                       utc(1800, 3, 1, 12, 0, 0)}) {
    auto text = formatISO8601(d);
    EXPECT_EQ(parseISO8601(text), d) << text;
  }
}

TEST(DateTest, RefusesYearsADateCannotHold) {
  // The clock counts nanoseconds in 64 bits: roughly the years 1678 to 2261.
  EXPECT_FALSE(parseISO8601("0001-01-01T00:00:00Z").has_value());
  // The text is well formed, so only the range check can refuse it. Without one, the count of
  // nanoseconds would overflow 64 bits.
  EXPECT_FALSE(parseISO8601("9999-12-31T23:59:59Z").has_value());
}

TEST(DateTest, SecondsSince1970KeepsTheFraction) {
  const Date d = utc(2026, 12, 14, 16, 48, 28) + milliseconds(250);
  // A quarter of a second is exact in binary, and a double of this size still resolves less than a
  // microsecond, so the way back can be compared for equality.
  EXPECT_DOUBLE_EQ(secondsSince1970(d), 1797266908.25);
  EXPECT_EQ(dateFromSeconds(1797266908.25), d);
  EXPECT_EQ(dateFromSeconds(-1.5), Date{} - milliseconds(1500));
}

TEST(DateTest, SecondsBetweenSpansTheWholeClockWithoutOverflow) {
  const Date early = *parseISO8601("1700-01-01T00:00:00Z");
  const Date late = *parseISO8601("2261-12-31T00:00:00Z");
  // The span is 205,265 days of 86,400 seconds. A signed 64-bit count of nanoseconds ends near 9.2
  // billion seconds, so subtracting the two dates directly would overflow.
  EXPECT_NEAR(secondsBetween(early, late), 17'734'896'000.0, 1);
  EXPECT_NEAR(secondsBetween(late, early), -17'734'896'000.0, 1);
  EXPECT_GT(secondsBetween(Date::min(), Date::max()), 1.8e10);
  EXPECT_DOUBLE_EQ(secondsBetween(dateFromSeconds(10.25), dateFromSeconds(12.5)), 2.25);
}

TEST(DateTest, DateFromSecondsPinsValuesOutsideTheClock) {
  // Converting a double that the integer type cannot hold is undefined behaviour, so the limits
  // have to be applied before the conversion.
  EXPECT_EQ(dateFromSeconds(1e300), Date::max());
  EXPECT_EQ(dateFromSeconds(-1e300), Date::min());
  EXPECT_EQ(dateFromSeconds(INFINITY), Date::max());
  // NaN compares false with both limits, so clamping alone would not catch it; it becomes the
  // epoch.
  EXPECT_EQ(dateFromSeconds(NAN), Date{});
}

}  // namespace
