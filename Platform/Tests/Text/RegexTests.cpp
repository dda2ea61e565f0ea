/*
 * Checks how Regex searches, reports capture ranges, fills replacement templates and fails, mostly
 * on UTF-8 subjects. Option cases run from a table through one parameterised test; the other tests
 * build their own Regex and share no state. Match ranges are byte offsets, so the subject passed
 * to group() must be the string that was searched. Bad patterns, bad templates and abandoned
 * searches all surface as RegexError, with RegexSearchAbandoned adding the reason.
 */
#include "Platform/Text/Regex.hpp"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct FlagCase {
  const char* pattern;
  RegexOptions options;
  const char* subject;
  bool found;
};

class RegexFlagTest : public testing::TestWithParam<FlagCase> {};

TEST_P(RegexFlagTest, SearchHonoursTheOptions) {
  const auto& c = GetParam();
  EXPECT_EQ(Regex(c.pattern, c.options).search(c.subject), c.found) << c.pattern << " in " << c.subject;
}

// Several rows repeat a pattern and subject with an option off and then on, so the option alone
// must change the answer: "a.b" misses "a\nb" by default and finds it with
// dotMatchesLineSeparators.
INSTANTIATE_TEST_SUITE_P(
    Table, RegexFlagTest,
    testing::Values(FlagCase{"abc", {}, "xABCx", false}, FlagCase{"abc", {.caseInsensitive = true}, "xABCx", true},
                    FlagCase{"çağ", {.caseInsensitive = true}, "ÇAĞRI", true}, FlagCase{"^b$", {}, "a\nb\nc", false},
                    FlagCase{"^b$", {.multiline = true}, "a\nb\nc", true}, FlagCase{"a.b", {}, "a\nb", false},
                    FlagCase{"a.b", {.dotMatchesLineSeparators = true}, "a\nb", true},
                    FlagCase{"a b  # a comment", {}, "ab", false},
                    FlagCase{"a b  # a comment", {.ignoreWhitespace = true}, "ab", true},
                    FlagCase{"^\\w+$", {}, "İstanbul", true},  // Unicode word characters
                    FlagCase{"https?://[^\\s]+", {.caseInsensitive = true}, "see HTTPS://x.org/a now", true},
                    FlagCase{"https?://[^\\s]+", {}, "see HTTPS://x.org/a now", false}));

TEST(RegexTest, MatchesWholeNeedsTheWholeSubject) {
  Regex r("\\d+");
  EXPECT_TRUE(r.matchesWhole("123"));
  // The digits do match here, but the match ends before the "a".
  EXPECT_FALSE(r.matchesWhole("123a"));
  EXPECT_TRUE(r.search("a123"));
}

TEST(RegexTest, GroupsAreByteRangesInANonASCIISubject) {
  // "ğ" and "ş" take two bytes, the emoji four (a surrogate pair inside ICU).
  const std::string subject = "çağrı \U0001F44D şş42 son";
  Regex r("(ş+)(\\d+)(x)?");
  auto m = r.firstMatch(subject);
  ASSERT_TRUE(m.has_value());
  // Group 0 is the whole match, so three captures give four entries, counting the one that stays
  // unset.
  ASSERT_EQ(m->groups.size(), 4u);
  const auto at = subject.find("şş42");
  // The match starts at byte 14 and ends at byte 20. Counted in UTF-16 units it would start at 9,
  // so an offset passed on unconverted fails here.
  EXPECT_EQ(m->groups[0]->begin, at);
  EXPECT_EQ(m->groups[0]->end, at + std::string("şş42").size());
  EXPECT_EQ(m->group(subject, 1), "şş");
  EXPECT_EQ(m->group(subject, 2), "42");
  EXPECT_FALSE(m->groups[3].has_value());  // did not take part
  EXPECT_EQ(m->group(subject, 3), "");
  // An index past the last group gives the same empty string as an unset group; only the groups
  // entries tell them apart.
  EXPECT_EQ(m->group(subject, 9), "");
}

TEST(RegexTest, AllMatchesAfterAstralCharacters) {
  const std::string subject = "é1 \U0001F389ü22 \U0001F44D\U0001F3FD333";
  auto matches = Regex("\\d+").allMatches(subject);
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].group(subject, 0), "1");
  EXPECT_EQ(matches[1].group(subject, 0), "22");
  EXPECT_EQ(matches[2].group(subject, 0), "333");
  // The subject is 24 bytes long but 16 UTF-16 units, so this also proves that the offset
  // conversion stays right up to the last match.
  EXPECT_EQ(matches[2].groups[0]->end, subject.size());
}

TEST(RegexTest, EmptyMatchesAdvance) {
  auto matches = Regex("x*").allMatches("ab");
  // "x*" matches emptily at 0, at 1 and at the end, 2. The search has to step forward after an
  // empty match or it would find the same one forever.
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[2].groups[0]->begin, 2u);
  EXPECT_TRUE(Regex("z").allMatches("ab").empty());
  EXPECT_FALSE(Regex("z").firstMatch("ab").has_value());
}

TEST(RegexTest, InvalidBytesInTheSubjectDoNotShiftRanges) {
  // Neither 0xFF nor 0xFE can occur in UTF-8. If each were turned into a three-byte U+FFFD and
  // ranges were measured on that text, the "9" at byte 5 would be reported at byte 9.
  const std::string subject = "a\xff\xfe b9";
  auto m = Regex("b(\\d)").firstMatch(subject);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->group(subject, 1), "9");
}

TEST(RegexTest, ReplaceAllUsesTemplates) {
  Regex r("(\\w+)@(\\w+)");
  EXPECT_EQ(r.replaceAll("ayşe@ev ali@iş", "$2:$1"), "ev:ayşe iş:ali");
  // The template is \$1 once the C++ escapes are gone; its backslash makes the dollar sign
  // literal.
  EXPECT_EQ(r.replaceAll("a@b", "\\$1"), "$1");
  EXPECT_EQ(r.replaceAll("a@b", "\\\\"), "\\");
  EXPECT_EQ(r.replaceAll("no match", "$1"), "no match");
  EXPECT_EQ(Regex("(?<user>\\w+)@").replaceAll("a@b", "${user}!"), "a!b");
  EXPECT_EQ(Regex("^[vV]").replaceAll("v1.2.3", ""), "1.2.3");
}

// The pattern has one group, so $5 is an error here, unlike group(), which answers an out-of-range
// index with an empty string.
TEST(RegexTest, ReplaceAllWithAMissingGroupThrows) { EXPECT_THROW(Regex("(a)").replaceAll("a", "$5"), RegexError); }

// A search that runs out of backtracking room must not read as "no match": a
// caller that masks secrets would otherwise keep the text as it was.
TEST(RegexTest, FailedSearchesThrowInsteadOfMatchingNothing) {
  // Each character taken by the alternation leaves a choice to return to, so a million of them
  // exhaust the room although the subject does match.
  const Regex backtracking("x(?:a|b)+y");
  const std::string subject = "x" + std::string(1'000'000, 'a') + "y";
  EXPECT_THROW(backtracking.search(subject), RegexError);
  EXPECT_THROW(backtracking.replaceAll(subject, "z"), RegexError);
  // The same object still works after its failed searches. "xy" stays because the + needs at least
  // one letter between x and y.
  EXPECT_EQ(backtracking.replaceAll("xaby xy xbby", "z"), "z xy z");
}

TEST(RegexTest, InvalidPatternsThrow) {
  for (const char* pattern : {"(", "[a-", "*", "a{2,1}", "(?<n>a)(?<n>b)", "\\"}) {
    // The braces matter: with parentheses the statement would declare a variable called pattern
    // instead of constructing a Regex from it.
    EXPECT_THROW(Regex{pattern}, RegexError) << pattern;
  }
}

TEST(RegexTest, MovesKeepThePattern) {
  Regex a("b+");
  Regex b = std::move(a);
  EXPECT_TRUE(b.search("abbc"));
  Regex c("x");
  c = std::move(b);
  // "b" matches only if the move assignment replaced the old pattern "x" with "b+".
  EXPECT_TRUE(c.search("b"));
}

}  // namespace

// A pattern whose backtracking grows without end meets its time limit and says
// so; without a limit the same search would run for hours.
TEST(RegexTest, ASearchWithATimeLimitGivesUpAndSaysWhy) {
  // Forty a's can be divided among the nested repeats in 2^39 ways, and the final "!" makes every
  // one of them fail.
  const Regex exponential("^(a+)+$", {.timeLimit = 50});
  const std::string hostile = std::string(40, 'a') + "!";
  try {
    exponential.search(hostile);
    ADD_FAILURE() << "the search ended";
  } catch (const RegexSearchAbandoned& e) {
    EXPECT_EQ(e.reason(), RegexSearchAbandoned::Reason::timeLimit);
  }
  // Without the "!" the first greedy attempt succeeds, so the length alone does not use up the
  // limit.
  EXPECT_TRUE(exponential.search(std::string(40, 'a')));  // what it can tell in time, it tells
  EXPECT_FALSE(exponential.search("aaa!"));

  try {
    // No time limit is set here, so the reason must name memory; the two causes stay
    // distinguishable to a caller.
    Regex("x(?:a|b)+y").search("x" + std::string(1'000'000, 'a') + "y");
    ADD_FAILURE() << "the search ended";
  } catch (const RegexSearchAbandoned& e) {
    EXPECT_EQ(e.reason(), RegexSearchAbandoned::Reason::memory);
  }
}
