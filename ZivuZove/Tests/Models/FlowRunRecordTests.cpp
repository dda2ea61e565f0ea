/*
 * Pins down the record of a finished run and its step results: how durations are computed, the
 * exact JSON form, and the titles and symbols of each status. Building through make derives or
 * clamps durations, while decoding trusts the stored numbers. The written form holds dates in
 * whole seconds, so the duration is stored separately and is not recomputed on reading. The exact
 * text is therefore compared first, and the value read back is compared after its dates have been
 * aligned.
 */
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"

#include "ModelTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

using namespace std::chrono_literals;
using tarnkit::TarnLanguage;
using testing::json;

class FlowRunRecordTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
};

// Seconds count from the Unix epoch: 1,700,000,000 is written as 2023-11-14T22:13:20Z in the JSON
// test below.
platform::Date at(double seconds) { return platform::dateFromSeconds(seconds); }

// Leaves the duration out, so make has to derive it from the two dates.
FlowRunRecord record(platform::Date start, platform::Date end) {
  return FlowRunRecord::make({.workflowName = "Sort", .triggerSource = "cli", .startedAt = start, .finishedAt = end});
}

TEST_F(FlowRunRecordTest, DurationIsWholeMillisecondsCutTowardZeroNeverNegative) {
  const auto start = at(1'700'000'000);
  // 1,999,600 microseconds are 1,999.6 milliseconds, and the fraction is cut off, not rounded. In
  // the same way 999 microseconds give 0. An end before the start also gives 0.
  EXPECT_EQ(record(start, start + 1999600us).durationMs, 1999);
  EXPECT_EQ(record(start, start + 999us).durationMs, 0);
  EXPECT_EQ(record(start, start - 2500ms).durationMs, 0);
  EXPECT_EQ(record(start, start + 90s).durationMs, 90'000);
}

TEST_F(FlowRunRecordTest, StepResultClampsOnlyThroughMake) {
  // Built through make, a negative duration becomes 0. Decoding the same -5 below keeps it, so a
  // stored document is reproduced as it was written.
  EXPECT_EQ(FlowStepResult::make({.durationMs = -5}).durationMs, 0);
  const auto stored = FlowStepResult::fromJSON(json(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
      "stepID":"e621e1f8-c36c-495a-93fc-0c247a3e6e50","stepName":"s","actionSymbol":"hourglass",
      "succeeded":false,"skipped":false,"isDryRun":false,"durationMs":-5,"output":"","errorMessage":null})"));
  EXPECT_EQ(stored.durationMs, -5);
  // An explicit null reads as no error message.
  EXPECT_FALSE(stored.errorMessage);
  // Identifiers are accepted in lower case and always printed in upper case, so text comparisons
  // must use the upper-case form.
  EXPECT_EQ(stored.stepID.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E50");
}

TEST_F(FlowRunRecordTest, WritesItsExactFormAndReadsItBack) {
  // The parse result is dereferenced directly, which is valid because the literal is a well-formed
  // identifier. One identifier serves every field, since this test concerns the form and not
  // uniqueness.
  const auto id = *platform::UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  // The fractional seconds are deliberate: from .25 to 1.75 is 1,500 milliseconds, while the
  // written dates are one second apart. A duration recomputed from the written dates would be
  // 1,000.
  auto r = FlowRunRecord::make({.id = id,
                                .workflowID = id,
                                .workflowName = "Sort",
                                .triggerSource = "cli",
                                .isDryRun = true,
                                .startedAt = at(1'700'000'000.25),
                                .finishedAt = at(1'700'000'001.75),
                                .status = FlowRunStatus::dryRunCompleted,
                                .conditionEvaluation = {.matched = true,
                                                        .checks = {{.id = id,
                                                                    .conditionID = id,
                                                                    .summary = "NOT Tag \"x\"",
                                                                    .matched = true,
                                                                    .detail = "tags=[]"}}},
                                .stepResults = {FlowStepResult::make({.id = id,
                                                                      .stepID = id,
                                                                      .stepName = "Wait",
                                                                      .actionSymbol = "hourglass",
                                                                      .succeeded = true,
                                                                      .isDryRun = true,
                                                                      .durationMs = 3,
                                                                      .output = "[DRY RUN] Would wait"})}});
  // Keys are in alphabetical order without spaces, and the absent targetFilePath and errorMessage
  // are left out instead of written as null. Fractions of a second are cut, so 21.75 becomes :21Z.
  // The step's skipped flag appears as false although it was never set.
  const std::string expected =
      R"({"conditionEvaluation":{"checks":[{"conditionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","detail":"tags=[]",)"
      R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","matched":true,"summary":"NOT Tag \"x\""}],"matched":true},)"
      R"("durationMs":1500,"finishedAt":"2023-11-14T22:13:21Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
      R"("isDryRun":true,"startedAt":"2023-11-14T22:13:20Z","status":"dryRunCompleted","stepResults":[{)"
      R"("actionSymbol":"hourglass","durationMs":3,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isDryRun":true,)"
      R"("output":"[DRY RUN] Would wait","skipped":false,"stepID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
      R"("stepName":"Wait","succeeded":true}],"triggerSource":"cli","workflowID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
      R"("workflowName":"Sort"})";
  EXPECT_EQ(platform::writeJson(r.toJSON()), expected);

  const auto back = FlowRunRecord::fromJSON(json(expected));
  EXPECT_EQ(back.durationMs, 1500);  // the measured milliseconds survive whole-second dates
  EXPECT_EQ(back.startedAt, at(1'700'000'000));
  EXPECT_FALSE(back.targetFilePath);
  // The fractions were lost in writing, so the original takes over the shortened dates before the
  // comparison. Every other field has to match unaided.
  r.startedAt = back.startedAt;
  r.finishedAt = back.finishedAt;
  EXPECT_EQ(back, r);

  // Once the optional fields hold a value, their keys must appear in the output.
  r.targetFilePath = "/in/a.pdf";
  r.stepResults[0].errorMessage = "Cancelled";
  const auto written = r.toJSON();
  EXPECT_EQ(written.at("targetFilePath"), "/in/a.pdf");
  EXPECT_EQ(written.at("stepResults")[0].at("errorMessage"), "Cancelled");
}

TEST_F(FlowRunRecordTest, StatusMustBeAnExactRawValue) {
  auto doc = record(at(0), at(1)).toJSON();
  // One value differs in letter case alone, the other is a shortened form of skippedConditions.
  // Neither is matched loosely.
  for (const char* bad : {"Succeeded", "skipped"}) {
    doc["status"] = bad;
    EXPECT_THROW(FlowRunRecord::fromJSON(doc), platform::JsonDecodeError) << bad;
  }
  // The document is reused throughout, so a valid status is restored here. Otherwise the later
  // date check would fail because of the status and prove nothing.
  doc["status"] = "partialSuccess";
  EXPECT_EQ(FlowRunRecord::fromJSON(doc).status, FlowRunStatus::partialSuccess);
  doc["targetFilePath"] = nullptr;
  EXPECT_FALSE(FlowRunRecord::fromJSON(doc).targetFilePath);
  // Dates with fractional seconds are refused on reading, matching the whole-second form that is
  // written.
  doc["startedAt"] = "2023-11-14T22:13:20.500Z";
  EXPECT_THROW(FlowRunRecord::fromJSON(doc), platform::JsonDecodeError);
}

TEST_F(FlowRunRecordTest, StatusTitlesAndSymbols) {
  struct Row {
    FlowRunStatus status;
    std::string raw, en, tr, symbol;
  };
  // Rows follow the declaration order reported by allCases, since the loop compares both by index.
  // A new status needs a row at the matching position.
  const std::vector<Row> rows = {
      {FlowRunStatus::succeeded, "succeeded", "Succeeded", "Başarılı", "checkmark.circle.fill"},
      {FlowRunStatus::partialSuccess, "partialSuccess", "Partial", "Kısmi Başarı", "exclamationmark.circle.fill"},
      {FlowRunStatus::failed, "failed", "Failed", "Hatalı", "xmark.octagon.fill"},
      {FlowRunStatus::skippedConditions, "skippedConditions", "Skipped", "Koşul Eşleşmedi", "minus.circle.fill"},
      {FlowRunStatus::cancelled, "cancelled", "Cancelled", "İptal Edildi", "stop.circle.fill"},
      {FlowRunStatus::dryRunCompleted, "dryRunCompleted", "Dry Run", "Simülasyon", "wand.and.stars"},
  };
  const auto all = platform::allCases<FlowRunStatus>();
  // Stops the test on a size mismatch, because the loop indexes both lists with the same counter.
  ASSERT_EQ(all.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(all[i], rows[i].status);
    EXPECT_EQ(platform::rawValue(rows[i].status), rows[i].raw);
    EXPECT_EQ(localizedTitle(rows[i].status, TarnLanguage::en), rows[i].en);
    EXPECT_EQ(localizedTitle(rows[i].status, TarnLanguage::tr), rows[i].tr);
    EXPECT_EQ(symbolName(rows[i].status), rows[i].symbol);
  }
}

TEST_F(FlowRunRecordTest, StepStatesCompareByCaseAndPayload) {
  using S = FlowStepExecutionState;
  EXPECT_EQ(S(S::Succeeded{5, "ok"}), S(S::Succeeded{5, "ok"}));
  // The payloads are identical, so the difference has to come from the case itself. The next check
  // is the reverse: same case and message, different duration.
  EXPECT_NE(S(S::Succeeded{5, "ok"}), S(S::DryRun{5, "ok"}));
  EXPECT_NE(S(S::Failed{5, "x"}), S(S::Failed{6, "x"}));
  EXPECT_EQ(S(S::Running{}), S(S::Running{}));
  EXPECT_NE(S(S::Running{}), S(S::Skipped{}));
}

}  // namespace
}  // namespace zivuzove
