// What the file steps' tests share: the steps as a run carries them out, a
// context for a file, the text of a failure, mounts of a test's own, and the
// fixture with an isolated home. Tests only; single-threaded helpers.
#pragma once

#include "ZivuZoveCore/Engine/FlowDesktopEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowFileActions.hpp"

#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include "EngineTestSupport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zivuzove::filesteptest {

namespace fs = std::filesystem;
using Policy = FlowFileConflictPolicy;
using enginetest::commandOutput;
using testsupport::readText;
using testsupport::writeText;

inline const std::string leavesTheFolder =
    "A placeholder's value is \".\" or \"..\" or leads out of the folder the template names: ";

inline const std::string sourceReplacedText = "The path no longer leads to the file this step was given: ";

inline FlowExecutionContext contextFor(const fs::path& file) {
  FlowExecutionContext context = enginetest::fixedContext("Test");
  context.file = FlowFileMetadata::inspect(file);
  return context;
}

// The entries of a zip archive as unzip lists them, sorted.
inline std::vector<std::string> archiveEntries(const std::string& archive) {
  std::vector<std::string> entries;
  std::string listing = commandOutput("unzip -Z1 '" + archive + "'");
  for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    entries.push_back(listing.substr(start, end - start));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

template <class Action>
inline std::string fileActionError(Action action) {
  return enginetest::errorDescription<FlowFileActionError>(action);
}

// What a step throws, whatever its kind; empty when it succeeds.
template <class Action>
inline std::string stepErrorText(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Another user, played by root, which hands files to another uid with chown.
inline constexpr uid_t kStepTestOtherUser = 4242;

inline struct stat stepItemStatus(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Sets an item's modification (and access) time, a link's own included.
inline void setStepItemTimes(const fs::path& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A mount of this child's own, undone when the test ends, before its folders are
// removed.
class StepTestMount {
 public:
  explicit StepTestMount(fs::path at) : at_(std::move(at)) {}
  ~StepTestMount() { ::umount2(at_.c_str(), MNT_DETACH); }
  StepTestMount(const StepTestMount&) = delete;
  StepTestMount& operator=(const StepTestMount&) = delete;
  const fs::path& path() const { return at_; }

 private:
  fs::path at_;
};

// A disk of its own at `folder`: a tmpfs of `bytes`, writable by its owner only.
inline std::unique_ptr<StepTestMount> mountStepTestDisk(const fs::path& folder, std::size_t bytes) {
  fs::create_directories(folder);
  EXPECT_TRUE(testsupport::mountSmallDisk(folder, bytes)) << folder;
  ::chmod(folder.c_str(), 0700);
  return std::make_unique<StepTestMount>(folder);
}

// A disk of its own (8 MB) whose Trash for this user is another user's folder,
// so that what is trashed from it is copied into the home Trash.
inline std::unique_ptr<StepTestMount> diskWithOthersTrash(const fs::path& folder) {
  auto disk = mountStepTestDisk(folder, 8 << 20);
  const fs::path othersTrash = folder / (".Trash-" + std::to_string(::getuid()));
  fs::create_directory(othersTrash);
  EXPECT_EQ(::chown(othersTrash.c_str(), kStepTestOtherUser, kStepTestOtherUser), 0);
  return disk;
}

inline std::unique_ptr<StepTestMount> bindStepTestMount(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  EXPECT_EQ(::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << from << " on " << to;
  return std::make_unique<StepTestMount>(to);
}

// The file actions as a run carries them out: planned with a renderer over the
// context, then applied to the desktop, or in a dry run reported by the stand-in.
struct Steps {
  using Planner = std::function<FlowStepPlan(const FlowRenderer&, FlowEnvironment&)>;

  static std::string carryOut(const Planner& plan, FlowExecutionContext& context, bool dryRun,
                              std::stop_token stop = {}) {
    FlowDesktopEnvironment desktop;
    const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
    const FlowStepPlan planned = plan(renderer, desktop);
    if (dryRun) return FlowDryStepRunner().carryOut(planned, context, stop);
    return FlowRealStepRunner(desktop).carryOut(planned, context, stop);
  }

  static std::string moveFile(const std::string& folder, Policy policy, FlowExecutionContext& context, bool dryRun) {
    const FlowFileActions::TransferOptions transfer{
        .isCopy = false, .destinationFolderTemplate = folder, .conflictPolicy = policy};
    return carryOut([&](auto& r, auto& e) { return FlowFileActions::planTransfer(transfer, r, e); }, context, dryRun);
  }
  static std::string copyFile(const std::string& folder, Policy policy, FlowExecutionContext& context, bool dryRun) {
    const FlowFileActions::TransferOptions transfer{
        .isCopy = true, .destinationFolderTemplate = folder, .conflictPolicy = policy};
    return carryOut([&](auto& r, auto& e) { return FlowFileActions::planTransfer(transfer, r, e); }, context, dryRun);
  }
  static std::string transfer(bool isCopy, const std::string& folder, Policy policy, FlowExecutionContext& context,
                              bool dryRun) {
    return isCopy ? copyFile(folder, policy, context, dryRun) : moveFile(folder, policy, context, dryRun);
  }
  static std::string renameFile(const std::string& name, FlowExecutionContext& context, bool dryRun) {
    return carryOut([&](auto& r, auto& e) { return FlowFileActions::planRename(name, r, e); }, context, dryRun);
  }
  static std::string moveToTrash(FlowExecutionContext& context, bool dryRun) {
    return carryOut([&](auto& r, auto& e) { return FlowFileActions::planMoveToTrash(r, e); }, context, dryRun);
  }
  static std::string createSubfolder(const std::string& path, FlowExecutionContext context, bool dryRun) {
    return carryOut([&](auto& r, auto& e) { return FlowFileActions::planCreateSubfolder(path, r, e); }, context,
                    dryRun);
  }
  static std::string setFinderTag(const std::string& tag, bool append, FlowExecutionContext& context, bool dryRun) {
    return carryOut([&](auto& r, auto& e) { return FlowFileActions::planSetFinderTag(tag, append, r, e); }, context,
                    dryRun);
  }
  static std::string zipArchive(const std::string& path, FlowExecutionContext context, bool dryRun,
                                std::stop_token stop = {}, const fs::path& archiver = FlowFileActions::archiverPath) {
    return carryOut([&](auto& r, auto& e) { return FlowFileActions::planZipArchive(path, r, e, archiver); }, context,
                    dryRun, stop);
  }
  static std::string revealInFinder(FlowExecutionContext context, bool dryRun) {
    return carryOut([&](auto& r, auto&) { return FlowFileActions::planRevealInFinder(r); }, context, dryRun);
  }
  static fs::path uniqueCollisionURL(const fs::path& taken) {
    FlowDesktopEnvironment desktop;
    return FlowFileActions::uniqueCollisionURL(taken, desktop);
  }
};

class FlowFileActionsTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  fs::path root = home.home() / "work";
  fs::path inbox = root / "Inbox";
  fs::path archive = root / "Archive";

  fs::path makeFile(const fs::path& path, const std::string& text = "content") {
    writeText(path, text);
    return path;
  }
};

}  // namespace zivuzove::filesteptest
