#include "Platform/Json/Json.hpp"
#include "TarnKit/Utilities/TarnReleaseLogReader.hpp"

#include "../KitTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;
namespace fs = std::filesystem;

namespace {

const fs::path fixture = fs::path(TARNKIT_TEST_FIXTURES) / "release-log.jsonl";

std::vector<std::string> ids(const std::vector<TarnReleaseLogRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.id());
  return out;
}

using tarnkit::kittest::bundleWith;

}  // namespace

TEST(TarnReleaseLogReaderTest, ReadsFixtureNewestFirstSkippingBadLines) {
  auto records = TarnReleaseLogReader::load(fixture);
  EXPECT_EQ(ids(records), (std::vector<std::string>{
                              "2025-03-01T10:20:30Z-Alpha-1.1.0-102",
                              "2025-02-01T12:30:00Z-Beta-2.1.0-201",
                              "2025-01-10T09:00:00Z-Alpha-1.0.1-101",
                          }));
  const auto& oldest = records.back();
  EXPECT_EQ(oldest.fromVersion, "1.0.0");
  EXPECT_EQ(oldest.fromBuild, 100);
  EXPECT_EQ(oldest.bumpKind, "patch");
  EXPECT_EQ(oldest.section, "Fixed");
  EXPECT_EQ(oldest.details, std::vector<std::string>{"Crash when the window was restored"});
  EXPECT_EQ(oldest.gitCommit, "a1b2c3d");
  EXPECT_EQ(oldest.shortDate(), "2025-01-10");
}

TEST(TarnReleaseLogReaderTest, KeepsOneAppIgnoringCase) {
  EXPECT_EQ(ids(TarnReleaseLogReader::load(fixture, "alpha")),
            (std::vector<std::string>{"2025-03-01T10:20:30Z-Alpha-1.1.0-102", "2025-01-10T09:00:00Z-Alpha-1.0.1-101"}));
  EXPECT_EQ(TarnReleaseLogReader::load(fixture, "BETA").size(), 1u);
  EXPECT_TRUE(TarnReleaseLogReader::load(fixture, "Gamma").empty());
}

TEST(TarnReleaseLogReaderTest, MissingKeysTakeDefaults) {
  auto record = TarnReleaseLogRecord::fromJSON(platform::parseJson("{}"));
  EXPECT_EQ(record.id(), "--1.0.0-100");
  EXPECT_EQ(record.fromVersion, "0.0.0");
  EXPECT_EQ(record.fromBuild, 0);
  EXPECT_EQ(record.bumpKind, "patch");
  EXPECT_EQ(record.section, "Changed");
  EXPECT_TRUE(record.details.empty() && record.summaryI18n.empty() && record.detailsI18n.empty());
  EXPECT_EQ(record.shortDate(), "");
  // Encoding writes all thirteen keys.
  EXPECT_EQ(record.toJSON().size(), 13u);
  EXPECT_EQ(TarnReleaseLogRecord::fromJSON(record.toJSON()), record);
  EXPECT_EQ(TarnReleaseLogRecord::fromJSON(platform::parseJson(R"({"timestamp":"2025-03"})")).shortDate(), "2025-03");
}

TEST(TarnReleaseLogReaderTest, UnreadableFilesGiveNoRecords) {
  testsupport::IsolatedHome home;
  EXPECT_TRUE(TarnReleaseLogReader::load(home.home() / "missing.jsonl").empty());
  testsupport::writeText(home.home() / "empty.jsonl", "");
  EXPECT_TRUE(TarnReleaseLogReader::load(home.home() / "empty.jsonl").empty());
  EXPECT_TRUE(TarnReleaseLogReader::load(home.home()).empty());

  // CRLF line ends read like LF ones.
  testsupport::writeText(home.home() / "crlf.jsonl", "{\"app\":\"A\"}\r\n{\"app\":\"B\"}\r\n");
  auto records = TarnReleaseLogReader::load(home.home() / "crlf.jsonl");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].app, "B");
}

TEST(TarnReleaseLogReaderTest, LoadsTheBundleResource) {
  testsupport::IsolatedHome home;
  EXPECT_TRUE(TarnReleaseLogReader::loadBundled(std::nullopt, bundleWith(home.home())).empty());
  EXPECT_TRUE(TarnReleaseLogReader::loadBundled(std::nullopt, bundleWith(std::nullopt)).empty());
  fs::copy_file(fixture, home.home() / "release-log.jsonl");
  EXPECT_EQ(TarnReleaseLogReader::loadBundled("Beta", bundleWith(home.home())).size(), 1u);
  EXPECT_EQ(TarnReleaseLogReader::loadBundled(std::nullopt, bundleWith(home.home())).size(), 3u);
}

TEST(TarnReleaseLogReaderTest, LocalizesSummaryAndDetailsWithFallbacks) {
  testsupport::IsolatedHome home;
  auto newest = TarnReleaseLogReader::load(fixture).front();
  struct Case {
    TarnLanguage language;
    std::string summary;
    std::vector<std::string> details;
  } const cases[] = {
      {TarnLanguage::ptBR, "Ordenação mais rápida", {"Sorting uses less memory"}},
      // pt-PT has no summary of its own and an empty details list: both fall to
      // pt-BR first (summary) and then English (details, as pt-BR has none).
      {TarnLanguage::ptPT, "Ordenação mais rápida", {"Sorting uses less memory"}},
      {TarnLanguage::zhHant, "Faster sorting", {"排序占用更少内存"}},
      {TarnLanguage::de, "Faster sorting", {"Sorting uses less memory"}},
      {TarnLanguage::tr, "Faster sorting", {"Sorting uses less memory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language.rawValue()));
    EXPECT_EQ(newest.localizedSummary(c.language), c.summary);
    EXPECT_EQ(newest.localizedDetails(c.language), c.details);
  }

  auto oldest = TarnReleaseLogReader::load(fixture).back();
  EXPECT_EQ(oldest.localizedSummary(TarnLanguage::tr), "Açılıştaki çökme giderildi");
  EXPECT_EQ(oldest.localizedDetails(TarnLanguage::tr), std::vector<std::string>{"Pencere geri yüklenirken çökme"});

  TarnReleaseLogRecord plain;
  plain.summary = "plain";
  plain.summaryI18n = {{"en", ""}};
  EXPECT_EQ(plain.localizedSummary(TarnLanguage::fr), "plain");
}
