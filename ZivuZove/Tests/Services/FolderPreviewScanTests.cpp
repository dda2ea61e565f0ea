/*
 * Checks the preview of a folder-triggered workflow: which files scanFolder returns, in what order
 * and how many. Each scan test fills a temporary folder, builds a workflow around its path and
 * passes both the limit and the current time to the static scan, so no watcher is started. Row
 * identity and equality are checked separately, on rows built by hand.
 */
#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

FlowWorkflow previewFlow(std::string path, std::vector<FlowCondition> conditions = {}) {
  FlowWorkflow w;
  w.name = "Preview";
  w.isEnabled = false;  // previewed like an enabled one
  w.trigger = FlowTrigger::FolderWatcher{.path = std::move(path)};
  w.conditionGroup.conditions = std::move(conditions);
  return w;
}

// The temporary stream closes at the end of its statement, before the time is set; a later flush
// would stamp the file anew.
void touch(const fs::path& path, fs::file_time_type when) {
  std::ofstream(path) << "x";
  fs::last_write_time(path, when);
}

std::vector<std::string> names(const std::vector<FlowFolderFilePreview>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.metadata.name);
  return out;
}

// Two rows for one path share an id even when their verdicts differ, yet compare unequal, so a
// changed verdict shows.
TEST(FolderPreviewScan, PreviewRowsAreIdentifiedByPathAndComparedWhole) {
  const auto metadata = FlowFileMetadata::make({.path = "/in/a.pdf"});
  const FlowFolderFilePreview matched{.metadata = metadata, .evaluation = {.matched = true}};
  const FlowFolderFilePreview unmatched{.metadata = metadata, .evaluation = {.matched = false}};
  EXPECT_EQ(matched.id(), "/in/a.pdf");
  EXPECT_EQ(matched.id(), unmatched.id());
  EXPECT_NE(matched, unmatched);
}

TEST(FolderPreviewScan, AcceptedFirstThenNewestFirst) {
  testsupport::TempDir dir;
  const auto now = fs::file_time_type::clock::now();
  // The older a.pdf must still precede b.txt, which proves that acceptance outranks date.
  touch(dir / "a.pdf", now - 24h);
  touch(dir / "b.txt", now);
  touch(dir / "c.pdf", now);
  touch(dir / "d.part", now);  // a partial download is never listed
  auto w = previewFlow(dir.path().string(),
                       {FlowCondition{.kind = FlowConditionKind::FileExtensionIn{.extensions = {"pdf"}}}});
  auto rows = FolderWatcherService::scanFolder(w, 100, platform::now());
  EXPECT_EQ(names(rows), (std::vector<std::string>{"c.pdf", "a.pdf", "b.txt"}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].evaluation.matched);
  EXPECT_FALSE(rows[2].evaluation.matched);

  // Only the last name is checked, because b.txt and c.pdf share one time.
  auto unconditioned = FolderWatcherService::scanFolder(previewFlow(dir.path().string()), 100, platform::now());
  EXPECT_EQ(names(unconditioned).back(), "a.pdf") << "an empty group orders by date alone";
}

// With limit 0 or -3 the first row is added before the test stops the scan, hence one row, not
// none.
TEST(FolderPreviewScan, LimitIsTestedAfterEachAddition) {
  testsupport::TempDir dir;
  for (int i = 0; i < 20; ++i) std::ofstream(dir / ("f" + std::to_string(i))) << i;
  auto w = previewFlow(dir.path().string());
  EXPECT_EQ(FolderWatcherService::scanFolder(w, 5, platform::now()).size(), 5u);
  EXPECT_EQ(FolderWatcherService::scanFolder(w, 0, platform::now()).size(), 1u);
  EXPECT_EQ(FolderWatcherService::scanFolder(w, -3, platform::now()).size(), 1u);
}

// The folder holds a file, so the manual workflow's empty result comes from its trigger.
TEST(FolderPreviewScan, NothingForOtherTriggersOrBadPaths) {
  testsupport::TempDir dir;
  std::ofstream(dir / "file.txt") << "x";
  auto manual = previewFlow(dir.path().string());
  manual.trigger = FlowTrigger::Manual{};
  for (const auto& w :
       {manual, previewFlow("  "), previewFlow((dir / "missing").string()), previewFlow((dir / "file.txt").string())}) {
    EXPECT_TRUE(FolderWatcherService::scanFolder(w, 10, platform::now()).empty());
  }
}

}  // namespace
}  // namespace zivuzove
