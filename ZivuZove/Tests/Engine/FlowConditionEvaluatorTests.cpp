/*
 * Checks how a group of conditions is judged against a run's context and what text each judgement
 * leaves for the user. The contexts are built in memory, so paths such as /in/report.pdf need not
 * exist on disk. Group tests go through evaluate(), which gathers one check per enabled condition;
 * evaluateSingle() adds negation and the summary to one condition, and evaluateKind() gives the
 * bare result with its detail. The last tests cover the parsers for clock times and byte sizes,
 * and searches that give up. Many expectations compare the detail text exactly, so rewording a
 * detail breaks them.
 */
#include "ZivuZoveCore/Engine/FlowConditionEvaluator.hpp"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zivuzove {
namespace {

using ConditionKind = FlowConditionKind;
using namespace std::chrono_literals;

// ICU hands over ownership of a new object, which the unique_ptr takes. An unknown id gives ICU's
// "unknown" zone, which behaves like GMT, and not null, so a misspelt id would go unnoticed here.
std::unique_ptr<icu::TimeZone> zone(const char* id) {
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(id));
}

// Each call draws a new id, so two conditions with the same kind can still be told apart in the
// checks.
FlowCondition condition(FlowConditionKind kind, bool negated = false, bool enabled = true) {
  return FlowCondition{.id = platform::UUID(), .kind = std::move(kind), .negated = negated, .isEnabled = enabled};
}

// The file's dates equal the context's own now, so its age is exactly zero until a test moves
// modifiedDate.
FlowExecutionContext withFile(const std::string& path, std::int64_t size = 0, std::vector<std::string> tags = {}) {
  FlowExecutionContext c;
  c.now = platform::now();
  c.file = FlowFileMetadata::make(
      {.path = path, .sizeBytes = size, .createdDate = c.now, .modifiedDate = c.now, .finderTags = std::move(tags)});
  return c;
}

// A UTC moment at the given hour and minute of 1 January 2024.
platform::Date at(int hour, int minute) {
  // The 17 extra seconds show that windows compare whole minutes: at(17, 0) is 17:00:17 and still
  // has to match a window that ends at 17:00.
  return platform::dateFromSeconds(1704067200.0 + hour * 3600 + minute * 60 + 17);
}

TEST(FlowConditionEvaluator, EmptyGroupsMatchWithoutChecks) {
  auto tz = zone("UTC");
  FlowExecutionContext c;
  FlowConditionGroup empty;
  auto r = FlowConditionEvaluator::evaluate(empty, c, *tz);
  EXPECT_TRUE(r.matched);
  EXPECT_TRUE(r.checks.empty());

  FlowConditionGroup disabledOnly;
  // The last argument disables the condition. No app name is set, so it would fail if it were
  // counted; the group has to match as if it were empty, and leave no check.
  disabledOnly.conditions.push_back(condition(ConditionKind::ActiveAppNameEquals{"X"}, false, false));
  disabledOnly.subgroups.push_back(FlowConditionGroup{});
  r = FlowConditionEvaluator::evaluate(disabledOnly, c, *tz);
  EXPECT_TRUE(r.matched);
  EXPECT_TRUE(r.checks.empty());
}

TEST(FlowConditionEvaluator, AllGroupEvaluatesEveryConditionInOrder) {
  auto tz = zone("UTC");
  auto c = withFile("/in/report.pdf");
  FlowConditionGroup g;
  // The first condition fails and the other two hold. All three must still be reported, so the
  // evaluator may not stop at the first failure even though the group's result is already settled.
  g.conditions = {condition(ConditionKind::FileNameContains{"zzz", false}),
                  condition(ConditionKind::FileNameContains{"rep", false}),
                  condition(ConditionKind::FileExtensionIn{{"pdf"}})};
  auto r = FlowConditionEvaluator::evaluate(g, c, *tz);
  EXPECT_FALSE(r.matched);
  ASSERT_EQ(r.checks.size(), 3u);
  EXPECT_FALSE(r.checks[0].matched);
  EXPECT_TRUE(r.checks[1].matched);
  EXPECT_TRUE(r.checks[2].matched);
  // A check points back to its condition through conditionID and also carries an id of its own,
  // which differs from check to check.
  EXPECT_EQ(r.checks[0].conditionID, g.conditions[0].id);
  EXPECT_NE(r.checks[0].id, r.checks[1].id);
}

TEST(FlowConditionEvaluator, AnyGroupIgnoresEmptySubgroupAndTakesNestedChecks) {
  auto tz = zone("UTC");
  FlowExecutionContext c;
  c.activeAppName = "Safari";
  FlowConditionGroup any;
  any.matchMode = FlowMatchMode::any;
  any.conditions = {condition(ConditionKind::ActiveAppNameEquals{"Mail"})};
  // Evaluated alone, an empty group matches. Counted here it would make the "any" group true
  // although its one condition fails, so an empty subgroup has to be left out of the vote.
  any.subgroups = {FlowConditionGroup{}};
  EXPECT_FALSE(FlowConditionEvaluator::evaluate(any, c, *tz).matched);

  FlowConditionGroup inner;
  // The name is compared without its outer blanks and without regard to case, while the detail
  // quotes the app name as the context has it.
  inner.conditions = {condition(ConditionKind::ActiveAppNameEquals{" safari "})};
  FlowConditionGroup outer;
  outer.subgroups = {inner};
  auto r = FlowConditionEvaluator::evaluate(outer, c, *tz);
  EXPECT_TRUE(r.matched);
  // The one check belongs to the nested condition; the subgroup adds none of its own.
  ASSERT_EQ(r.checks.size(), 1u);
  EXPECT_EQ(r.checks[0].detail, "activeApp='Safari'");
}

TEST(FlowConditionEvaluator, FileConditionsWithoutFile) {
  auto tz = zone("UTC");
  FlowExecutionContext c;
  // Without a file the test is false, and negation then turns it into a match. The detail still
  // says why there was nothing to look at.
  auto check =
      FlowConditionEvaluator::evaluateSingle(condition(ConditionKind::FileNameContains{"a", true}, true), c, *tz);
  EXPECT_TRUE(check.matched);
  EXPECT_EQ(check.detail, "No file in context");
  // Searching backwards from position 0 can only find the text at the very start, so this is a
  // prefix test.
  EXPECT_EQ(check.summary.rfind("NOT ", 0), 0u);
}

// Every test of a file fails the same way when the run has no file, even those
// that would hold for any file; the others never ask for one.
TEST(FlowConditionEvaluator, OnlyFileKindsNeedAFile) {
  auto tz = zone("UTC");
  FlowExecutionContext c;
  c.now = at(12, 0);
  // Several of these would hold for any file at all: an empty substring, a size above -1, an age
  // above -1 days. They show that the missing file is noticed before the condition's own values
  // are looked at.
  const std::vector<ConditionKind> fileKinds = {
      ConditionKind::FileNameContains{""},     ConditionKind::FileNameMatchesRegex{""},
      ConditionKind::FileExtensionIn{{"pdf"}}, ConditionKind::FileSizeGreaterThan{-1},
      ConditionKind::FileSizeLessThan{1},      ConditionKind::FileAgeGreaterThanDays{-1},
      ConditionKind::FileAgeLessThanDays{1},   ConditionKind::FinderTagContains{""},
  };
  for (const auto& kind : fileKinds) {
    EXPECT_EQ(FlowConditionEvaluator::evaluateKind(kind, c, *tz),
              (std::pair<bool, std::string>{false, "No file in context"}))
        << kind.caseName();
  }
  const std::vector<ConditionKind> contextKinds = {ConditionKind::TextContainsRegex{""},
                                                   ConditionKind::ActiveAppNameEquals{"x"},
                                                   ConditionKind::TimeWindow{"00:00", "23:59"}};
  for (const auto& kind : contextKinds) {
    // Only the detail matters here. Whether these conditions match is left open, because the
    // context has no text and no app name.
    EXPECT_NE(FlowConditionEvaluator::evaluateKind(kind, c, *tz).second, "No file in context") << kind.caseName();
  }
}

// Each row names a condition, the context it runs against, and the exact result and detail. Sizes
// are printed in decimal units, so 2'500'000 bytes reads "2.5 MB". Extensions are compared without
// case, outer blanks or a leading dot, and entries that are empty after that cleaning match
// nothing, not even a file without an extension. A pattern that does not compile counts as no
// match.
TEST(FlowConditionEvaluator, KindTable) {
  auto tz = zone("UTC");
  // The capitals in the name matter: "report" matches it only when case is ignored, and the detail
  // must keep the original spelling.
  auto pdf = withFile("/in/Report.PDF", 2'500'000, {"Red", "Work"});
  auto jpg = withFile("/in/photo.jpg");
  auto scan = withFile("/in/scan.PNG");
  auto bare = withFile("/in/README");
  struct Case {
    FlowConditionKind kind;
    const FlowExecutionContext* context;
    bool matched;
    std::string detail;
  } cases[] = {
      {ConditionKind::FileNameContains{"", true}, &pdf, true, "Empty substring matches 'Report.PDF'"},
      {ConditionKind::FileNameContains{"report", false}, &pdf, true, "file.name='Report.PDF'"},
      {ConditionKind::FileNameContains{"report", true}, &pdf, false, "file.name='Report.PDF'"},
      {ConditionKind::FileNameMatchesRegex{"^rep.*\\.pdf$", false}, &pdf, true,
       "file.name='Report.PDF' pattern='/^rep.*\\.pdf$/'"},
      {ConditionKind::FileNameMatchesRegex{"^rep", true}, &pdf, false, "file.name='Report.PDF' pattern='/^rep/'"},
      {ConditionKind::FileNameMatchesRegex{"[", false}, &pdf, false, "file.name='Report.PDF' pattern='/[/'"},
      {ConditionKind::FileExtensionIn{{".JPG", " png "}}, &jpg, true, "file.ext='jpg'"},
      {ConditionKind::FileExtensionIn{{".JPG", " png "}}, &scan, true, "file.ext='png'"},
      {ConditionKind::FileExtensionIn{{".JPG", " png "}}, &bare, false, "file.ext=''"},
      {ConditionKind::FileExtensionIn{{"", " . "}}, &jpg, false, "file.ext='jpg'"},
      {ConditionKind::FileSizeGreaterThan{1'000'000}, &pdf, true, "size=2.5 MB > 1.0 MB"},
      {ConditionKind::FileSizeLessThan{1'000'000}, &pdf, false, "size=2.5 MB < 1.0 MB"},
      {ConditionKind::FinderTagContains{" work "}, &pdf, true, "tags=[Red, Work]"},
      {ConditionKind::FinderTagContains{"Blue"}, &pdf, false, "tags=[Red, Work]"},
      {ConditionKind::FinderTagContains{"  "}, &pdf, true, "tags=[\"Red\", \"Work\"]"},
      {ConditionKind::FinderTagContains{"  "}, &jpg, false, "tags=[]"},
  };
  for (const auto& tc : cases) {
    auto [matched, detail] = FlowConditionEvaluator::evaluateKind(tc.kind, *tc.context, *tz);
    // The expected detail is printed on a mismatch because it tells which row of the table failed.
    EXPECT_EQ(matched, tc.matched) << tc.detail;
    EXPECT_EQ(detail, tc.detail);
  }
  // Negation flips the result but keeps the detail.
  auto negated = FlowConditionEvaluator::evaluateSingle(
      condition(ConditionKind::FileNameMatchesRegex{"[", false}, true), pdf, *tz);
  // The broken pattern gives false, so its negation holds.
  EXPECT_TRUE(negated.matched);
}

TEST(FlowConditionEvaluator, TagListEscapesQuotes) {
  auto tz = zone("UTC");
  // The second tag holds a single backslash; the detail doubles it and puts one before each quote.
  // This quoted form appears when the wanted tag is blank, while a search for a real tag prints
  // the list plainly, as in tags=[Red, Work].
  auto c = withFile("/in/a.txt", 0, {"say \"hi\"", "back\\slash"});
  auto [matched, detail] = FlowConditionEvaluator::evaluateKind(ConditionKind::FinderTagContains{""}, c, *tz);
  EXPECT_TRUE(matched);
  EXPECT_EQ(detail, R"(tags=["say \"hi\"", "back\\slash"])");
}

TEST(FlowConditionEvaluator, FileAge) {
  auto tz = zone("UTC");
  auto c = withFile("/in/old.txt");
  // Age is measured from the context's now and not from the clock, so the difference is exactly 8
  // days and prints as 8.00.
  c.file->modifiedDate = c.now - 8 * 24h;
  auto [older, detail] = FlowConditionEvaluator::evaluateKind(ConditionKind::FileAgeGreaterThanDays{7}, c, *tz);
  EXPECT_TRUE(older);
  EXPECT_EQ(detail, "age=8.00d > 7.00d");

  c.file->modifiedDate = c.now + 24h;  // modified "in the future": age 0
  auto [younger, detail2] = FlowConditionEvaluator::evaluateKind(ConditionKind::FileAgeLessThanDays{0.5}, c, *tz);
  EXPECT_TRUE(younger);
  EXPECT_EQ(detail2, "age=0.00d < 0.50d");
}

TEST(FlowConditionEvaluator, TextRegexFallsBackToClipboard) {
  auto tz = zone("UTC");
  FlowExecutionContext c;
  // With no previous output the clipboard is searched. "Invoice 42" has 7 + 1 + 2 = 10 characters,
  // the textLen expected below.
  c.clipboardText = "Invoice 42";
  auto [m1, d1] = FlowConditionEvaluator::evaluateKind(ConditionKind::TextContainsRegex{"invoice", false}, c, *tz);
  EXPECT_TRUE(m1);
  EXPECT_EQ(d1, "textLen=10 pattern='/invoice/'");
  c.previousOutput = "e\xCC\x81t\xC3\xA9";  // three characters, one of them decomposed
  // The clipboard still holds the matching invoice text, yet the result is false: a previous
  // output that is not empty takes its place completely.
  auto [m2, d2] = FlowConditionEvaluator::evaluateKind(ConditionKind::TextContainsRegex{"invoice", false}, c, *tz);
  EXPECT_FALSE(m2);
  EXPECT_EQ(d2, "textLen=3 pattern='/invoice/'");
  c.previousOutput.clear();
  c.clipboardText.clear();
  auto [m3, d3] = FlowConditionEvaluator::evaluateKind(ConditionKind::TextContainsRegex{"invoice", false}, c, *tz);
  EXPECT_FALSE(m3);
  EXPECT_EQ(d3, "textLen=0 pattern='/invoice/'");
}

TEST(FlowConditionEvaluator, TimeWindow) {
  auto tz = zone("UTC");
  // Both ends of a window belong to it. A start later than the end wraps past midnight, so 22:00
  // to 06:00 holds at 23:30 and at 06:00 but not at 06:01. Equal ends leave just that one minute,
  // not the whole day.
  struct Case {
    const char* start;
    const char* end;
    int hour, minute;
    bool matched;
  } cases[] = {
      {"22:00", "06:00", 23, 30, true}, {"22:00", "06:00", 5, 59, true},   {"22:00", "06:00", 6, 0, true},
      {"22:00", "06:00", 6, 1, false},  {"22:00", "06:00", 21, 59, false}, {"09:00", "17:00", 9, 0, true},
      {"09:00", "17:00", 17, 0, true},  {"09:00", "17:00", 17, 1, false},  {"12:00", "12:00", 12, 0, true},
      {"12:00", "12:00", 12, 1, false},
  };
  for (const auto& tc : cases) {
    FlowExecutionContext c;
    c.now = at(tc.hour, tc.minute);
    auto [matched, detail] = FlowConditionEvaluator::evaluateKind(ConditionKind::TimeWindow{tc.start, tc.end}, c, *tz);
    EXPECT_EQ(matched, tc.matched) << tc.start << "-" << tc.end << " at " << tc.hour << ":" << tc.minute;
  }
  FlowExecutionContext c;
  c.now = at(7, 5);
  auto [m, detail] = FlowConditionEvaluator::evaluateKind(ConditionKind::TimeWindow{"22:00", "06:00"}, c, *tz);
  EXPECT_EQ(detail, "now=07:05 window=22:00\u201306:00");
  // 24:00 is refused, not read as midnight, so the window never matches and the detail names the
  // bad values.
  auto [bad, badDetail] = FlowConditionEvaluator::evaluateKind(ConditionKind::TimeWindow{"24:00", "06:00"}, c, *tz);
  EXPECT_FALSE(bad);
  EXPECT_EQ(badDetail, "Invalid HH:mm window (24:00\u201306:00)");
}

TEST(FlowConditionEvaluator, TimeWindowDependsOnTimeZone) {
  FlowExecutionContext c;
  c.now = at(23, 30);  // 23:30 UTC is 02:30 in Istanbul
  ConditionKind window = ConditionKind::TimeWindow{"22:00", "23:59"};
  EXPECT_TRUE(FlowConditionEvaluator::evaluateKind(window, c, *zone("UTC")).first);
  EXPECT_FALSE(FlowConditionEvaluator::evaluateKind(window, c, *zone("Europe/Istanbul")).first);
}

TEST(FlowConditionEvaluator, ParseMinutesOfDay) {
  // Minutes count from midnight: 9 * 60 + 5 = 545. The hour may have one digit or two.
  EXPECT_EQ(FlowConditionEvaluator::parseMinutesOfDay("9:05"), 545);
  EXPECT_EQ(FlowConditionEvaluator::parseMinutesOfDay("09:05"), 545);
  EXPECT_EQ(FlowConditionEvaluator::parseMinutesOfDay(" 23:59 "), 1439);
  // Empty parts around the colons are dropped, which leaves 12 and 30: 12 * 60 + 30 = 750.
  EXPECT_EQ(FlowConditionEvaluator::parseMinutesOfDay("::12:30:"), 750);
  // A sign is accepted as long as the value stays in range; -0 is simply 0, so this gives 1 * 60 +
  // 0.
  EXPECT_EQ(FlowConditionEvaluator::parseMinutesOfDay("+1:-0"), 60);
  // Leading zeros do not make a number too long, whereas the last bad value below has too many
  // real digits and must be refused, not wrapped into range.
  EXPECT_EQ(FlowConditionEvaluator::parseMinutesOfDay("0000000009:0000000000005"), 545);
  for (const char* bad :
       {"24:00", "12:60", "12", "12:30:00", "9h05", "", "a:b", "-1:00", "12: 30", "1000000000009:00"}) {
    EXPECT_FALSE(FlowConditionEvaluator::parseMinutesOfDay(bad).has_value()) << bad;
  }
}

TEST(FlowConditionEvaluator, ParseByteSize) {
  // Units are powers of 1000, and the fraction is applied before the result becomes whole bytes:
  // 1.5 * 1,000,000,000.
  EXPECT_EQ(FlowConditionEvaluator::parseByteSize("1.5 GB"), 1'500'000'000);
  EXPECT_EQ(FlowConditionEvaluator::parseByteSize("10kb"), 10'000);
  EXPECT_EQ(FlowConditionEvaluator::parseByteSize("512"), 512);
  // A part of a byte is cut off, not rounded, so 2.9 gives 2.
  EXPECT_EQ(FlowConditionEvaluator::parseByteSize("2.9B"), 2);
  EXPECT_EQ(FlowConditionEvaluator::parseByteSize(" 3 TB\n"), 3'000'000'000'000);
  // The refused inputs include a unit without its B, a decimal comma, a unit with no number, and
  // values that are negative, not finite or too large for 64 bits.
  for (const char* bad : {"5 K", "-1MB", "1,5 MB", "", "MB", "1e30 TB", "inf", "nan GB"}) {
    EXPECT_FALSE(FlowConditionEvaluator::parseByteSize(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace zivuzove

namespace zivuzove {
namespace {

// A file name or a text that makes a pattern backtrack without end does not hold
// the evaluation: the search gives up, the condition does not match, and its
// detail says why. (Unbounded, the first of these runs for hours.)
TEST(FlowConditionEvaluator, ARegexSearchThatRunsPastItsLimitDoesNotMatchAndSaysWhy) {
  auto tz = zone("UTC");
  const std::string ranOut = " (not matched: the search ran past its time limit)";

  // The final "!" makes the match fail, and (a+)+ can divide 34 letters into groups in 2^33 ways,
  // about 8.6 billion, which a backtracking search would try one after another.
  const auto hostileName = withFile("/in/" + std::string(34, 'a') + "!");
  const auto check = FlowConditionEvaluator::evaluateSingle(
      condition(ConditionKind::FileNameMatchesRegex{.pattern = "^(a+)+$", .caseSensitive = true}), hostileName, *tz);
  EXPECT_FALSE(check.matched);
  EXPECT_EQ(check.detail, "file.name='" + std::string(34, 'a') + "!' pattern='/^(a+)+$/'" + ranOut);

  FlowExecutionContext longLine;
  // 128 * 1024 letters and the "@" make 131,073 characters, the textLen expected below. There is
  // no ".com", so the search fails from every starting point, and each attempt scans the rest of
  // the line again.
  longLine.clipboardText = std::string(128 * 1024, 'x') + "@";
  const auto text = FlowConditionEvaluator::evaluateSingle(
      condition(ConditionKind::TextContainsRegex{.pattern = "(.*)@(.*)\\.com", .caseSensitive = false}, true), longLine,
      *tz);
  EXPECT_TRUE(text.matched) << "negated: a search that gave up counts as no match";
  EXPECT_EQ(text.detail, "textLen=131073 pattern='/(.*)@(.*)\\.com/'" + ranOut);

  // Ordinary patterns say what they always said.
  const auto plain = FlowConditionEvaluator::evaluateSingle(
      condition(ConditionKind::FileNameMatchesRegex{.pattern = "^a+!$", .caseSensitive = true}), hostileName, *tz);
  // The same file name is matched at once by a pattern that does not backtrack this way, so the
  // limit depends on the work done and not on the name.
  EXPECT_TRUE(plain.matched);
  EXPECT_EQ(plain.detail.find("not matched"), std::string::npos);
}

}  // namespace
}  // namespace zivuzove
