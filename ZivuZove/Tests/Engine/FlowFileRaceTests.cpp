// The file steps met by other programs and other runs at the same moment: a
// file still being written when it is moved to another disk, runs putting files
// of one name into one folder, two runs moving one file, and failures on a
// read-only or full disk, which leave nothing behind and name what the user
// knows.
#include "ZivuZoveCore/Engine/FlowFileActions.hpp"

#include "FileStepTestSupport.hpp"

#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using filesteptest::contextFor;
using filesteptest::fileActionError;
using filesteptest::FlowFileActionsTest;
using filesteptest::mountStepTestDisk;
using filesteptest::Policy;
using filesteptest::stepErrorText;
using filesteptest::Steps;
using testsupport::namesIn;
using testsupport::readText;
using testsupport::writeText;

using filesteptest::sourceReplacedText;

// A move or copy checked now and applied later, as a run that checked its step
// before another run acted.
struct CheckedTransfer {
  FlowExecutionContext context;
  std::unique_ptr<FlowDesktopEnvironment> desktop = std::make_unique<FlowDesktopEnvironment>();
  std::optional<FlowStepPlan> plan;

  CheckedTransfer(const fs::path& file, const FlowFileActions::TransferOptions& options) : context(contextFor(file)) {
    const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
    plan = FlowFileActions::planTransfer(options, renderer, *desktop);
  }

  // The step's output, or "failed: " and its failure.
  std::string apply() {
    try {
      return FlowRealStepRunner(*desktop).carryOut(*plan, context, {});
    } catch (const std::exception& error) {
      return std::string("failed: ") + error.what();
    }
  }
};

// Applies every transfer at once, each on a thread of its own released
// together; their outputs in order.
std::vector<std::string> applyAtOnce(std::vector<CheckedTransfer>& transfers) {
  std::vector<std::string> outputs(transfers.size());
  std::atomic<std::size_t> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (!go) std::this_thread::yield();
      outputs[i] = transfers[i].apply();
    });
  }
  while (ready < transfers.size()) std::this_thread::yield();
  go = true;
  for (auto& thread : threads) thread.join();
  return outputs;
}

// Names in a folder that no user put there: hidden ones.
std::vector<std::string> hiddenIn(const fs::path& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : namesIn(folder)) {
    if (name.starts_with(".")) hidden.push_back(name);
  }
  return hidden;
}

// A shell script run as a program of its own; killed, if still running, when
// this goes.
class ShellProcess {
 public:
  explicit ShellProcess(const std::string& script) {
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    if (::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
  }
  ~ShellProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits up to `limit` for it to end; its exit status, none when it did not.
  std::optional<int> wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
};

std::size_t linesIn(const fs::path& file) {
  std::ifstream in(file);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// ---- a file still being written

// A log that a program holds open and appends a line to every 25 ms, moved to
// another disk: the move fails, saying the file is still being written and
// nothing was moved; no copy is left at the destination, and every line the
// program wrote, during the step too, is in the file where it was. Once the
// program has closed it, the same move takes it whole.
TESTSUPPORT_CHILD_ENTRY_POINT(AFileStillBeingWrittenIsNotMovedToAnotherDisk) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto disk = mountStepTestDisk(place / "disk", 16 << 20);
  const fs::path log = disk->path() / "Logs" / "app.log";
  const fs::path stop = disk->path() / "stop";
  writeText(log, "");
  ShellProcess writer("exec 3>>'" + log.string() + "'; i=0; while [ ! -e '" + stop.string() +
                      "' ] && [ $i -lt 2000 ]; do i=$((i+1)); echo line $i >&3; sleep 0.025; done");
  ASSERT_TRUE(writer.started());
  ASSERT_TRUE(testsupport::eventually([&] { return linesIn(log) >= 3; }, std::chrono::seconds(20)));
  const fs::path archive = home.home() / "Archive";
  auto context = contextFor(log);

  const std::size_t before = linesIn(log);
  const std::string error =
      stepErrorText([&] { Steps::moveFile(archive.string(), Policy::renameWithCounter, context, false); });
  EXPECT_EQ(error, "'" + log.string() + "' is still being written by another program, so nothing was moved to '" +
                       (archive / "app.log").string() + "': the file stays where it was");
  EXPECT_TRUE(!fs::exists(archive) || namesIn(archive).empty());
  EXPECT_EQ(context.file->path, log.string());
  // The lines written from now on reach the file at its path.
  ASSERT_TRUE(testsupport::eventually([&] { return linesIn(log) > before + 2; }, std::chrono::seconds(20)))
      << "no line written after the step reached the file";

  writeText(stop, "");
  ASSERT_EQ(writer.wait(std::chrono::seconds(20)), 0);
  const std::size_t written = linesIn(log);
  std::string everyLine;
  for (std::size_t i = 1; i <= written; ++i) everyLine += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(readText(log), everyLine);

  EXPECT_EQ(Steps::moveFile(archive.string(), Policy::renameWithCounter, context, false),
            (archive / "app.log").string());
  EXPECT_EQ(linesIn(archive / "app.log"), written);
  EXPECT_FALSE(fs::exists(log));
}

TEST(FlowFileActionsOnDisks, AFileStillBeingWrittenIsNotMovedToAnotherDisk) {
  testsupport::runChildEntryWithOwnMounts("AFileStillBeingWrittenIsNotMovedToAnotherDisk");
}

// A program appending a line at a time, opening and closing the file for each
// as a shell's ">>" does, while runs move the file to another disk again and
// again: no line is lost (each is in a moved file or in the file the program
// made anew), and a run that does not move it says why in the step's own
// words: the file changed while it was copied, or it is still being written.
TESTSUPPORT_CHILD_ENTRY_POINT(MovesRacingAnAppendingProgramLoseNoLine) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto disk = mountStepTestDisk(place / "disk", 64 << 20);
  const fs::path log = disk->path() / "app.log";
  const fs::path archive = home.home() / "Archive";
  constexpr int lines = 50000;
  // A long first line makes each copy take a while, so lines arrive during it.
  writeText(log, std::string(4 << 20, 'x') + "\n");
  ShellProcess writer("i=0; while [ $i -lt " + std::to_string(lines) + " ]; do i=$((i+1)); echo line $i >> '" +
                      log.string() + "'; done");
  ASSERT_TRUE(writer.started());
  const std::string changed = "' changed while it was copied to '";
  const std::string writing = "' is still being written by another program, so nothing was moved to '";
  int moved = 0, refused = 0;
  std::optional<int> ended;
  for (int round = 0; round < 2000 && !ended; ++round) {
    ended = writer.wait(std::chrono::milliseconds(0));
    if (!fs::exists(log)) continue;
    auto context = contextFor(log);
    const std::string error =
        stepErrorText([&] { Steps::moveFile(archive.string(), Policy::renameWithCounter, context, false); });
    if (error.empty()) {
      ++moved;
    } else if (error.find(changed) != std::string::npos || error.find(writing) != std::string::npos) {
      ++refused;
      EXPECT_EQ(error.find("Resource temporarily unavailable"), std::string::npos) << error;
    } else if (error.find("Source file does not exist") == std::string::npos && error.find(sourceReplacedText) != 0) {
      ADD_FAILURE() << error;
    }
  }
  if (!ended) ended = writer.wait(std::chrono::seconds(60));
  ASSERT_EQ(ended, 0);

  std::size_t found = fs::exists(log) ? linesIn(log) : 0;
  for (const std::string& name : namesIn(archive)) found += linesIn(archive / name);
  EXPECT_EQ(found, static_cast<std::size_t>(lines) + 1) << moved << " moved, " << refused << " refused";
  EXPECT_TRUE(hiddenIn(archive).empty());
  EXPECT_GE(moved + refused, 1) << "no run met the writer";
}

TEST(FlowFileActionsOnDisks, MovesRacingAnAppendingProgramLoseNoLine) {
  testsupport::runChildEntryWithOwnMounts("MovesRacingAnAppendingProgramLoseNoLine");
}

// ---- runs racing for one name

// Eight runs, each checked while the folder was empty so that each chose the
// name "doc.txt", then carried out at once: every file arrives, under a name
// of its own (doc.txt, doc-2.txt … doc-8.txt), and nothing hidden stays.
void playEightRunsForOneName(const fs::path& sources, const fs::path& folder, bool isCopy) {
  SCOPED_TRACE(isCopy ? "copy" : "move");
  constexpr int runs = 8;
  std::vector<CheckedTransfer> transfers;
  for (int i = 0; i < runs; ++i) {
    const fs::path file = sources / std::to_string(i) / "doc.txt";
    writeText(file, "run " + std::to_string(i));
    transfers.emplace_back(file, FlowFileActions::TransferOptions{.isCopy = isCopy,
                                                                  .destinationFolderTemplate = folder.string(),
                                                                  .conflictPolicy = Policy::renameWithCounter});
    ASSERT_EQ(transfers.back().plan->description, "[DRY RUN] Would " + std::string(isCopy ? "copy" : "move") + " '" +
                                                      file.string() + "' -> '" + (folder / "doc.txt").string() + "'")
        << "the runs did not all choose one name";
  }
  const std::vector<std::string> outputs = applyAtOnce(transfers);

  std::set<std::string> landed(outputs.begin(), outputs.end());
  std::set<std::string> expected{(folder / "doc.txt").string()};
  for (int n = 2; n <= runs; ++n) expected.insert((folder / ("doc-" + std::to_string(n) + ".txt")).string());
  EXPECT_EQ(landed, expected);
  std::set<std::string> contents;
  for (int i = 0; i < runs; ++i) {
    if (!fs::exists(outputs[i])) continue;
    EXPECT_EQ(readText(outputs[i]), "run " + std::to_string(i));
    contents.insert(readText(outputs[i]));
    EXPECT_EQ(fs::exists(sources / std::to_string(i) / "doc.txt"), isCopy);
    if (!isCopy) {
      EXPECT_EQ(transfers[i].context.file->path, outputs[i]);
    }
  }
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(runs));
  EXPECT_EQ(namesIn(folder).size(), static_cast<std::size_t>(runs));
}

TEST_F(FlowFileActionsTest, RunsPuttingFilesOfOneNameInOneFolderEachGetANameOfTheirOwn) {
  for (const bool isCopy : {false, true}) {
    fs::remove_all(root);
    fs::create_directories(archive);
    playEightRunsForOneName(inbox, archive, isCopy);
  }
}

TESTSUPPORT_CHILD_ENTRY_POINT(RunsPuttingFilesOfOneNameOnAnotherDiskEachGetANameOfTheirOwn) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto disk = mountStepTestDisk(place / "disk", 16 << 20);
  for (const bool isCopy : {false, true}) {
    const fs::path folder = home.home() / (isCopy ? "Copies" : "Moved");
    fs::create_directories(folder);
    playEightRunsForOneName(disk->path() / (isCopy ? "c" : "m"), folder, isCopy);
  }
}

TEST(FlowFileActionsOnDisks, RunsPuttingFilesOfOneNameOnAnotherDiskEachGetANameOfTheirOwn) {
  testsupport::runChildEntryWithOwnMounts("RunsPuttingFilesOfOneNameOnAnotherDiskEachGetANameOfTheirOwn");
}

// ---- runs racing for one file

// Two runs, both checked while the file was there, move it to two folders on
// another disk at once: one moves it, the other fails, naming the path, and
// leaves nothing in its folder. Where the second began only once the first
// had taken the file, it finds none.
TESTSUPPORT_CHILD_ENTRY_POINT(TwoRunsMovingOneFileToAnotherDiskMoveItOnce) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto disk = mountStepTestDisk(place / "disk", 64 << 20);
  const fs::path file = disk->path() / "In" / "scan.pdf";
  const std::string content(2 << 20, 's');
  int overlapped = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path first = home.home() / ("A" + std::to_string(round));
    const fs::path second = home.home() / ("B" + std::to_string(round));
    writeText(file, content);
    std::vector<CheckedTransfer> runs;
    for (const fs::path& folder : {first, second}) {
      runs.emplace_back(file, FlowFileActions::TransferOptions{.isCopy = false,
                                                               .destinationFolderTemplate = folder.string(),
                                                               .conflictPolicy = Policy::renameWithCounter});
    }
    const std::vector<std::string> outputs = applyAtOnce(runs);

    const int moved = static_cast<int>(std::count_if(
        outputs.begin(), outputs.end(), [](const std::string& out) { return !out.starts_with("failed"); }));
    ASSERT_EQ(moved, 1) << outputs[0] << "\n" << outputs[1];
    const std::size_t loser = outputs[0].starts_with("failed") ? 0 : 1;
    const fs::path kept = loser == 0 ? second : first;
    const fs::path empty = loser == 0 ? first : second;
    EXPECT_EQ(readText(kept / "scan.pdf"), content);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(!fs::exists(empty) || fs::is_empty(empty)) << namesIn(empty).size();
    if (outputs[loser] == "failed: " + sourceReplacedText + file.string()) {
      ++overlapped;
    } else {
      EXPECT_EQ(outputs[loser], "failed: Source file does not exist: " + file.string());
    }
  }
  EXPECT_GT(overlapped, 0) << "the two runs never overlapped";
}

TEST(FlowFileActionsOnDisks, TwoRunsMovingOneFileToAnotherDiskMoveItOnce) {
  testsupport::runChildEntryWithOwnMounts("TwoRunsMovingOneFileToAnotherDiskMoveItOnce");
}

// ---- failures that leave nothing behind

// A file and a folder on a read-only disk: moving either to the Trash fails,
// and no Trash holds a copy or a record of it; moving either to another disk
// fails and leaves nothing at the destination. Both stay whole.
TESTSUPPORT_CHILD_ENTRY_POINT(FailuresOnAReadOnlyDiskLeaveNothingBehind) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto disk = mountStepTestDisk(place / "disk", 8 << 20);
  const fs::path shared = disk->path() / "Shared";
  writeText(shared / "report.txt", "report");
  writeText(shared / "Project" / "main.c", "int main;");
  ASSERT_TRUE(testsupport::bindReadOnly(disk->path()));
  const filesteptest::StepTestMount readOnly(disk->path());
  ASSERT_NE(::mkdir((shared / "probe").c_str(), 0700), 0);
  ASSERT_EQ(errno, EROFS) << "the disk is not read-only";
  const fs::path trash = home.dataHome() / "Trash";
  const fs::path archive = home.home() / "Archive";

  for (const char* name : {"report.txt", "Project"}) {
    SCOPED_TRACE(name);
    auto context = contextFor(shared / name);
    EXPECT_NE(stepErrorText([&] { Steps::moveToTrash(context, false); }), "");
    EXPECT_TRUE(!fs::exists(trash / "files") || fs::is_empty(trash / "files"));
    EXPECT_TRUE(!fs::exists(trash / "info") || fs::is_empty(trash / "info"));

    const std::string moveError =
        stepErrorText([&] { Steps::moveFile(archive.string(), Policy::renameWithCounter, context, false); });
    EXPECT_NE(moveError.find("Read-only file system"), std::string::npos) << moveError;
    EXPECT_TRUE(!fs::exists(archive) || fs::is_empty(archive)) << namesIn(archive).size();
    ASSERT_TRUE(context.file);
    EXPECT_EQ(context.file->path, (shared / name).string());
  }
  EXPECT_EQ(readText(shared / "report.txt"), "report");
  EXPECT_EQ(readText(shared / "Project" / "main.c"), "int main;");
}

TEST(FlowFileActionsOnDisks, FailuresOnAReadOnlyDiskLeaveNothingBehind) {
  testsupport::runChildEntryWithOwnMounts("FailuresOnAReadOnlyDiskLeaveNothingBehind");
}

// `overwrite` onto a full disk: the step names the destination, not the hidden
// copy it began, and says it stayed as it was; it did, and nothing hidden is
// left beside it.
TESTSUPPORT_CHILD_ENTRY_POINT(AnOverwriteOnAFullDiskNamesTheDestination) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto disk = mountStepTestDisk(place / "disk", 1 << 20);
  const fs::path sorted = disk->path() / "Sorted";
  writeText(sorted / "doc.bin", "old");
  ASSERT_TRUE(testsupport::fillUp(disk->path()));
  struct statvfs room {};
  ASSERT_EQ(::statvfs(disk->path().c_str(), &room), 0);
  ASSERT_EQ(room.f_bavail, 0u) << "the disk is not full";
  const fs::path file = home.home() / "In" / "doc.bin";
  writeText(file, std::string(256 << 10, 'n'));

  for (const bool isCopy : {true, false}) {
    SCOPED_TRACE(isCopy ? "copy" : "move");
    auto context = contextFor(file);
    EXPECT_EQ(fileActionError([&] { Steps::transfer(isCopy, sorted.string(), Policy::overwrite, context, false); }),
              "Nothing was replaced: '" + file.string() + "' could not be copied over '" +
                  (sorted / "doc.bin").string() + "' (No space left on device), so '" + (sorted / "doc.bin").string() +
                  "' stays as it was");
    EXPECT_EQ(readText(sorted / "doc.bin"), "old");
    EXPECT_EQ(namesIn(sorted), std::vector<std::string>{"doc.bin"});
    EXPECT_TRUE(fs::exists(file));
  }
}

TEST(FlowFileActionsOnDisks, AnOverwriteOnAFullDiskNamesTheDestination) {
  testsupport::runChildEntryWithOwnMounts("AnOverwriteOnAFullDiskNamesTheDestination");
}

// ---- messages

// `overwrite` onto a name that is a link back to the run's file: they are the
// same file, which the step says, in a dry run too, changing nothing.
TEST_F(FlowFileActionsTest, AnOverwriteOntoALinkToTheFileItselfSaysTheyAreTheSameFile) {
  const fs::path file = makeFile(inbox / "doc.txt", "mine");
  fs::create_directories(archive);
  fs::create_symlink(file, archive / "doc.txt");
  ASSERT_TRUE(fs::equivalent(archive / "doc.txt", file));
  for (const bool isCopy : {false, true}) {
    for (const bool dryRun : {true, false}) {
      SCOPED_TRACE(std::string(isCopy ? "copy" : "move") + (dryRun ? ", dry run" : ""));
      auto context = contextFor(file);
      EXPECT_EQ(fileActionError([&] { Steps::transfer(isCopy, archive.string(), Policy::overwrite, context, dryRun); }),
                "'" + file.string() + "' and '" + (archive / "doc.txt").string() + "' are the same file");
      EXPECT_TRUE(fs::is_symlink(archive / "doc.txt"));
      EXPECT_EQ(readText(file), "mine");
      EXPECT_EQ(context.file->path, file.string());
    }
  }
}

}  // namespace
}  // namespace zivuzove
