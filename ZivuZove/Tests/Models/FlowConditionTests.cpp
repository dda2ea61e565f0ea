/*
 * Exercises the model for filter conditions: recursive emptiness of condition groups, strict JSON
 * decoding, and the text and symbols shown for each condition kind. Kinds are checked mainly
 * through tables, each row pairing a JSON text or a built value with the result it must give. The
 * JSON tests feed decoded values back through the writer, so reader and writer are checked against
 * each other. Group decoding starts from one valid document and breaks it one place at a time,
 * which ties each failure to a single cause.
 */
#include "ZivuZoveCore/Models/FlowCondition.hpp"

#include "ModelTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

using tarnkit::TarnLanguage;
using testing::json;
using testing::kKeyCountMessage;
using testing::rejection;
using ConditionKind = FlowConditionKind;

class FlowConditionTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
};

// Builds a condition whose kind is fixed, because the emptiness tests depend on the enabled and
// negated flags and on nesting. The designated initializers must stay in the order in which the
// struct declares its members.
FlowCondition condition(bool enabled, bool negated = false) {
  return {.id = platform::UUID(),
          .kind = ConditionKind::FinderTagContains{"Red"},
          .negated = negated,
          .isEnabled = enabled};
}

TEST_F(FlowConditionTest, EmptinessLooksThroughTheWholeTree) {
  FlowConditionGroup group;
  EXPECT_TRUE(group.isEmpty());
  // A disabled condition counts as nothing, so a group holding just this one is still empty.
  group.conditions = {condition(false)};
  EXPECT_TRUE(group.isEmpty());
  // Negation does not matter to emptiness: an enabled, negated condition fills the group.
  group.conditions = {condition(true, true)};
  EXPECT_FALSE(group.isEmpty());

  // The holder has no conditions of its own, so the answer has to come from its subgroup.
  FlowConditionGroup holder;
  holder.subgroups = {FlowConditionGroup{.conditions = {condition(true)}}};
  EXPECT_FALSE(holder.isEmpty());

  // Disabled conditions sit at the top and two levels down, with a bare group between them.
  // Neither nesting nor the number of groups may make the tree count as filled.
  FlowConditionGroup deep;
  deep.conditions = {condition(false)};
  deep.subgroups = {FlowConditionGroup{.subgroups = {FlowConditionGroup{.conditions = {condition(false)}}}}};
  EXPECT_TRUE(deep.isEmpty());
}

TEST_F(FlowConditionTest, KindsRoundTripAndRejectWrongKeyCounts) {
  // Some values probe number handling: 9223372036854775807 is the largest signed 64-bit integer
  // and would lose digits if it passed through a double, -1 shows that a negative size is kept,
  // and days appear both as 1.5 and as a whole 7.
  const std::vector<std::string> kinds = {
      R"({"fileNameContains":{"caseSensitive":false,"value":"invoice"}})",
      R"({"fileNameMatchesRegex":{"caseSensitive":true,"pattern":"^IMG_\\d+"}})",
      R"({"fileExtensionIn":{"extensions":["pdf","png"]}})",
      R"({"fileSizeGreaterThan":{"bytes":9223372036854775807}})",
      R"({"fileSizeLessThan":{"bytes":-1}})",
      R"({"fileAgeGreaterThanDays":{"days":1.5}})",
      R"({"fileAgeLessThanDays":{"days":7}})",
      R"({"finderTagContains":{"tag":"Red"}})",
      R"({"textContainsRegex":{"caseSensitive":false,"pattern":"ok"}})",
      R"({"activeAppNameEquals":{"name":"Safari"}})",
      R"({"timeWindow":{"endHHMM":"06:00","startHHMM":"22:00"}})",
  };
  for (const auto& text : kinds) {
    // Both sides go through the same writer, so the comparison does not depend on spacing or key
    // order in the table's text.
    EXPECT_EQ(platform::writeJson(ConditionKind::fromJSON(json(text)).toJSON()), platform::writeJson(json(text)))
        << text;
  }
  // Two known case keys in one object are refused, as is an unknown one below, where the count of
  // known keys is zero. Checking just the start of the message leaves its remaining wording free.
  EXPECT_TRUE(rejection([] {
                ConditionKind::fromJSON(
                    json(R"({"fileSizeLessThan":{"bytes":1},"timeWindow":{"startHHMM":"","endHHMM":""}})"));
              }).starts_with(kKeyCountMessage));
  EXPECT_TRUE(rejection([] {
                ConditionKind::fromJSON(json(R"({"fileSizeEquals":{"bytes":1}})"));
              }).starts_with(kKeyCountMessage));
  // Extra keys are tolerated both inside the payload and beside the case key, since neither
  // changes the count of known case keys.
  EXPECT_TRUE(ConditionKind::fromJSON(json(R"({"finderTagContains":{"tag":"a","x":1},"y":2})"))
                  .as<ConditionKind::FinderTagContains>());
  // A byte count must be a whole number, so 1.5 is refused rather than cut to 1. The next check
  // shows that caseSensitive has no default when decoding.
  EXPECT_THROW(ConditionKind::fromJSON(json(R"({"fileSizeLessThan":{"bytes":1.5}})")), platform::JsonDecodeError);
  EXPECT_THROW(ConditionKind::fromJSON(json(R"({"fileNameContains":{"value":"a"}})")), platform::JsonDecodeError);
}

TEST_F(FlowConditionTest, GroupsRequireEveryKeyAndAKnownMatchMode) {
  const std::string id = "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"";
  const std::string good =
      R"({"id":)" + id + R"(,"matchMode":"any","conditions":[{"id":)" + id +
      R"(,"kind":{"finderTagContains":{"tag":"x"}},"negated":true,"isEnabled":true}],"subgroups":[]})";
  const auto group = FlowConditionGroup::fromJSON(json(good));
  EXPECT_EQ(group.matchMode, FlowMatchMode::any);
  ASSERT_EQ(group.conditions.size(), 1u);
  EXPECT_TRUE(group.conditions[0].negated);

  std::string noEnabled = good;
  // The 17 is the exact length of the text searched for, leading comma included, so what remains
  // is still valid JSON and the missing key is the sole reason to fail. Changing the search text
  // means changing this count.
  noEnabled.replace(noEnabled.find(R"(,"isEnabled":true)"), 17, "");
  EXPECT_THROW(FlowConditionGroup::fromJSON(json(noEnabled)), platform::JsonDecodeError);
  std::string badMode = good;
  // Match modes are compared by exact raw value: "ALL" is refused although it resembles the
  // displayed title. The quotes belong to the five replaced characters.
  badMode.replace(badMode.find("\"any\""), 5, "\"ALL\"");
  EXPECT_THROW(FlowConditionGroup::fromJSON(json(badMode)), platform::JsonDecodeError);
}

TEST_F(FlowConditionTest, SymbolNames) {
  // Payloads are left at their defaults, so the symbol has to follow from the case alone. Several
  // cases share a symbol, which is why a failure prints the case name.
  const std::vector<std::pair<ConditionKind, std::string>> rows = {
      {ConditionKind::FileNameContains{}, "doc.text.magnifyingglass"},
      {ConditionKind::FileNameMatchesRegex{}, "doc.text.magnifyingglass"},
      {ConditionKind::FileExtensionIn{}, "doc.badge.ellipsis"},
      {ConditionKind::FileSizeGreaterThan{}, "internaldrive"},
      {ConditionKind::FileSizeLessThan{}, "internaldrive"},
      {ConditionKind::FileAgeGreaterThanDays{}, "calendar.badge.clock"},
      {ConditionKind::FileAgeLessThanDays{}, "calendar.badge.clock"},
      {ConditionKind::FinderTagContains{}, "tag.fill"},
      {ConditionKind::TextContainsRegex{}, "text.magnifyingglass"},
      {ConditionKind::ActiveAppNameEquals{}, "macwindow"},
      {ConditionKind::TimeWindow{}, "clock"},
  };
  for (const auto& [kind, symbol] : rows) EXPECT_EQ(kind.symbolName(), symbol) << kind.caseName();
}

TEST_F(FlowConditionTest, SummaryTexts) {
  struct Row {
    ConditionKind kind;
    std::string en, tr;
  };
  // Sizes use decimal units: 1,500,000 bytes is 1.5 MB, where a divisor of 1,048,576 would give
  // 1.4. Below 1,000 the plain byte count is shown. The case-sensitivity flag does not appear in
  // the text, and an empty extension list still prints its brackets.
  const std::vector<Row> rows = {
      {ConditionKind::FileNameContains{"inv", true}, "Name contains \"inv\"", "Ad içerir \"inv\""},
      {ConditionKind::FileNameMatchesRegex{"^a.*", false}, "Name ~/ ^a.* /", "Ad ~/ ^a.* /"},
      {ConditionKind::FileExtensionIn{{"pdf", "png"}}, "Ext in [pdf, png]", "Uzantı [pdf, png]"},
      {ConditionKind::FileExtensionIn{{}}, "Ext in []", "Uzantı []"},
      {ConditionKind::FileSizeGreaterThan{999}, "Size > 999 B", "Boyut > 999 B"},
      {ConditionKind::FileSizeGreaterThan{1'500'000}, "Size > 1.5 MB", "Boyut > 1.5 MB"},
      {ConditionKind::FileSizeLessThan{2'000}, "Size < 2.0 KB", "Boyut < 2.0 KB"},
      {ConditionKind::FileAgeGreaterThanDays{7}, "Age > 7d", "Yaş > 7 gün"},
      {ConditionKind::FileAgeLessThanDays{1.5}, "Age < 1.5d", "Yaş < 1.5 gün"},
      {ConditionKind::FinderTagContains{"Red"}, "Tag \"Red\"", "Etiket \"Red\""},
      {ConditionKind::TextContainsRegex{"ok|done", false}, "Text ~/ ok|done /", "Metin ~/ ok|done /"},
      {ConditionKind::ActiveAppNameEquals{"Safari"}, "Active App == Safari", "Aktif Uygulama == Safari"},
      {ConditionKind::TimeWindow{"22:00", "06:00"}, "Time 22:00–06:00", "Saat 22:00–06:00"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.kind.summaryText(TarnLanguage::en), row.en);
    EXPECT_EQ(row.kind.summaryText(TarnLanguage::tr), row.tr);
  }
}

TEST_F(FlowConditionTest, FormatDays) {
  // Whole values print without decimals, others with one. The choice looks at the input and not at
  // the rounded result, so 2.04 gives "2.0" and not "2". -0.25 is an exact tie and goes to the
  // even digit, giving "-0.2".
  const std::vector<std::pair<double, std::string>> rows = {
      {7, "7"}, {0, "0"}, {-2, "-2"}, {1.5, "1.5"}, {2.04, "2.0"}, {2.06, "2.1"}, {-0.25, "-0.2"},
  };
  for (const auto& [days, text] : rows) EXPECT_EQ(ConditionKind::formatDays(days), text) << days;
  // Huge and not-a-number inputs must produce some text, whatever it is. Neither fits an integer
  // type, and converting such a double to one is undefined in C++, so a whole-number shortcut has
  // to exclude them first.
  EXPECT_FALSE(ConditionKind::formatDays(1e300).empty());
  EXPECT_FALSE(ConditionKind::formatDays(std::numeric_limits<double>::quiet_NaN()).empty());
}

TEST_F(FlowConditionTest, MatchModeTitles) {
  EXPECT_EQ(localizedTitle(FlowMatchMode::all, TarnLanguage::en), "ALL (AND)");
  EXPECT_EQ(localizedTitle(FlowMatchMode::all, TarnLanguage::tr), "TÜMÜ (VE)");
  EXPECT_EQ(localizedTitle(FlowMatchMode::any, TarnLanguage::en), "ANY (OR)");
  EXPECT_EQ(localizedTitle(FlowMatchMode::any, TarnLanguage::tr), "HERHANGİ BİRİ (VEYA)");
}

}  // namespace
}  // namespace zivuzove
