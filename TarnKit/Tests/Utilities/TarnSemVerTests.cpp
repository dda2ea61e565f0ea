#include "Platform/Json/Json.hpp"
#include "TarnKit/Utilities/TarnSemVer.hpp"

#include "TarnKit/Utilities/TarnSemVerError.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

using namespace tarnkit;
using Kind = TarnVersionBumpKind;

TEST(TarnSemVerTest, ParsesOnlyStrictThreeNumberForm) {
  struct Case {
    const char* text;
    std::optional<TarnSemVer> version;
  } const cases[] = {
      {"1.2.3", TarnSemVer(1, 2, 3)},
      {"v1.2.3", TarnSemVer(1, 2, 3)},
      {"V1.2.3", TarnSemVer(1, 2, 3)},
      {"  1.2.3\n", TarnSemVer(1, 2, 3)},
      {"0.0.0", TarnSemVer(0, 0, 0)},
      {"+1.2.3", TarnSemVer(1, 2, 3)},
      {"01.002.3", TarnSemVer(1, 2, 3)},
      {"9223372036854775807.0.0", TarnSemVer(std::numeric_limits<std::int64_t>::max(), 0, 0)},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"a.b.c", std::nullopt},
      {"1.2.-3", std::nullopt},
      {"vv1.2.3", std::nullopt},
      {"1. 2.3", std::nullopt},
      {"", std::nullopt},
      {"9223372036854775808.0.0", std::nullopt},
      {"1.2.3 ", TarnSemVer(1, 2, 3)},
      {"1.2.+-3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TarnSemVer::parsing(c.text), c.version);
  }
}

TEST(TarnSemVerTest, ParseFailureKeepsTheTextAsPassed) {
  try {
    TarnSemVer::parse(" 1.2 ");
    FAIL();
  } catch (const TarnSemVerError& e) {
    EXPECT_EQ(e, TarnSemVerError(TarnSemVerError::InvalidFormat{" 1.2 "}));
    EXPECT_EQ(e.description(), "Invalid SemVer 2.0.0 string: ' 1.2 ' (expected MAJOR.MINOR.PATCH).");
  }
  EXPECT_EQ(TarnSemVer::parse("v2.0.1"), TarnSemVer(2, 0, 1));
}

TEST(TarnSemVerTest, MemberwiseConstructorRaisesNegativesAndDecodingDoesNot) {
  TarnSemVer v(-1, 2, -3);
  EXPECT_EQ(v.description(), "0.2.0");
  auto decoded = TarnSemVer::fromJSON(platform::parseJson(R"({"major":-1,"minor":2,"patch":3})"));
  EXPECT_EQ(decoded.major, -1);
  EXPECT_EQ(platform::writeJson(TarnSemVer(1, 4, 0).toJSON()), R"({"major":1,"minor":4,"patch":0})");
  EXPECT_THROW(TarnSemVer::fromJSON(platform::parseJson(R"({"major":1,"minor":2})")), platform::JsonDecodeError);
}

TEST(TarnSemVerTest, OrdersAndHashesByNumbers) {
  EXPECT_LT(TarnSemVer(1, 9, 9), TarnSemVer(2, 0, 0));
  EXPECT_LT(TarnSemVer(1, 2, 3), TarnSemVer(1, 2, 10));
  EXPECT_LT(TarnSemVer(1, 2, 30), TarnSemVer(1, 3, 0));
  std::unordered_set<TarnSemVer> set{TarnSemVer(1, 2, 3), TarnSemVer(1, 2, 3), TarnSemVer(3, 2, 1)};
  EXPECT_EQ(set.size(), 2u);
}

TEST(TarnSemVerTest, BumpsBySingleSteps) {
  TarnSemVer v(1, 2, 3);
  EXPECT_EQ(v.bumped(Kind::build), TarnSemVer(1, 2, 3));
  EXPECT_EQ(v.bumped(Kind::patch), TarnSemVer(1, 2, 4));
  EXPECT_EQ(v.bumped(Kind::minor), TarnSemVer(1, 3, 0));
  EXPECT_EQ(v.bumped(Kind::major), TarnSemVer(2, 0, 0));
  EXPECT_THROW(TarnSemVer(1, 2, std::numeric_limits<std::int64_t>::max()).bumped(Kind::patch), std::overflow_error);
  EXPECT_EQ(platform::allCases<Kind>(), (std::array{Kind::build, Kind::patch, Kind::minor, Kind::major}));
}

TEST(TarnSemVerTest, ValidatesTransitions) {
  enum Outcome { ok, downgrade, multiStep, unexpected };
  struct Case {
    TarnSemVer from, to;
    Kind kind;
    Outcome outcome;
  } const cases[] = {
      {{1, 2, 3}, {1, 2, 4}, Kind::patch, ok},         {{1, 2, 3}, {1, 3, 0}, Kind::minor, ok},
      {{1, 2, 3}, {2, 0, 0}, Kind::major, ok},         {{1, 2, 3}, {1, 2, 3}, Kind::build, ok},
      {{1, 2, 3}, {1, 2, 2}, Kind::patch, downgrade},  {{1, 2, 3}, {1, 2, 2}, Kind::build, downgrade},
      {{1, 2, 3}, {0, 9, 9}, Kind::major, downgrade},  {{1, 2, 3}, {1, 2, 5}, Kind::patch, multiStep},
      {{1, 2, 3}, {1, 4, 0}, Kind::minor, multiStep},  {{1, 2, 3}, {3, 0, 0}, Kind::major, multiStep},
      {{1, 2, 3}, {1, 2, 5}, Kind::build, multiStep},  {{1, 2, 3}, {1, 2, 4}, Kind::minor, unexpected},
      {{1, 2, 3}, {2, 2, 3}, Kind::major, unexpected}, {{1, 2, 3}, {1, 2, 3}, Kind::patch, unexpected},
      {{1, 2, 3}, {2, 5, 0}, Kind::major, unexpected}, {{1, 2, 3}, {1, 3, 1}, Kind::minor, unexpected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from.description() + " -> " + c.to.description() + " " + std::string(platform::rawValue(c.kind)));
    try {
      TarnSemVer::validateTransition(c.from, c.to, c.kind);
      EXPECT_EQ(c.outcome, ok);
    } catch (const TarnSemVerError& e) {
      const std::string from = c.from.description(), to = c.to.description();
      switch (c.outcome) {
        case ok: ADD_FAILURE() << e.description(); break;
        case downgrade: EXPECT_EQ(e, TarnSemVerError(TarnSemVerError::DowngradeNotAllowed{from, to})); break;
        case multiStep: EXPECT_EQ(e, TarnSemVerError(TarnSemVerError::MultiStepJumpBlocked{from, to})); break;
        case unexpected: EXPECT_EQ(e, TarnSemVerError(TarnSemVerError::UnexpectedBumpKind{c.kind, from, to})); break;
      }
    }
  }
}

TEST(TarnSemVerTest, TransitionsAtTheEdgesOfTheIntegerRange) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  TarnSemVer top(max, 0, 0);
  EXPECT_NO_THROW(TarnSemVer::validateTransition(top, top, Kind::build));
  EXPECT_THROW(TarnSemVer::validateTransition(top, top, Kind::major), TarnSemVerError);

  // Decoded versions may be negative; their distance overflows 64 bits.
  auto lowest = TarnSemVer::fromJSON(platform::Json{{"major", min}, {"minor", 0}, {"patch", 0}});
  try {
    TarnSemVer::validateTransition(lowest, top, Kind::major);
    FAIL();
  } catch (const TarnSemVerError& e) {
    EXPECT_TRUE(e.is<TarnSemVerError::MultiStepJumpBlocked>());
  }
}

TEST(TarnSemVerTest, DescribesTransitionErrorsInEnglishWhateverTheLanguage) {
  struct Case {
    TarnSemVerError error;
    std::string description;
  } const cases[] = {
      {TarnSemVerError(TarnSemVerError::DowngradeNotAllowed{"1.2.3", "1.2.2"}),
       "Version downgrade blocked: 1.2.3 -> 1.2.2."},
      {TarnSemVerError(TarnSemVerError::MultiStepJumpBlocked{"1.2.3", "1.2.5"}),
       "Multi-step version jump blocked by Tarnhouse policy: 1.2.3 -> 1.2.5. Only +1 increments are permitted."},
      {TarnSemVerError(TarnSemVerError::UnexpectedBumpKind{Kind::minor, "1.2.3", "1.2.4"}),
       "Transition 1.2.3 -> 1.2.4 does not match requested 'minor' bump."},
  };
  for (const auto& c : cases) {
    for (auto language : {TarnLanguage::en, TarnLanguage::tr, TarnLanguage::de})
      EXPECT_EQ(c.error.localizedDescription(language), c.description);
  }
  EXPECT_EQ(cases[0].error.description(), cases[0].description);
}
