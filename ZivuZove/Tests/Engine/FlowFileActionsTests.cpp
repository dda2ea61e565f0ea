/*
 * Runs the file steps of a flow (move, copy, rename, trash, folder, tag and zip) on real files and
 * checks the returned text, the disk, and the run's context that a following step would read. The
 * fixture supplies an inbox, an archive and a root below an isolated home; contextFor makes the
 * context for a path, and fileActionError and stepErrorText turn a failure into text. Tests that
 * need mounts of their own are child entry points, each started by a short TEST that passes its
 * name. Race tests use a swapping thread or a file lease to put a change in the middle of a step.
 * The last test pins the error texts in two languages.
 */
#include "ZivuZoveCore/Engine/FlowFileActions.hpp"

#include "FileStepTestSupport.hpp"

#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Files/FinderTagWriter.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/System/TarnProcessError.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include "EngineTestSupport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using enginetest::commandOutput;
using filesteptest::archiveEntries;
using filesteptest::bindStepTestMount;
using filesteptest::contextFor;
using filesteptest::diskWithOthersTrash;
using filesteptest::fileActionError;
using filesteptest::FlowFileActionsTest;
using filesteptest::kStepTestOtherUser;
using filesteptest::leavesTheFolder;
using filesteptest::mountStepTestDisk;
using filesteptest::Policy;
using filesteptest::setStepItemTimes;
using filesteptest::stepErrorText;
using filesteptest::stepItemStatus;
using filesteptest::Steps;
using filesteptest::StepTestMount;
using testsupport::readText;
using testsupport::writeText;

// ---- move and copy

TEST_F(FlowFileActionsTest, MoveTakesTheNextFreeCounterName) {
  auto file = makeFile(inbox / "a.pdf", "new");
  // Each taken file holds its own name as content, so an overwritten one would show. The plain
  // name counts as the first, so the search goes a.pdf, a-2.pdf, a-3.pdf, all taken, and ends at
  // a-4.pdf.
  for (const char* name : {"a.pdf", "a-2.pdf", "a-3.pdf"}) makeFile(archive / name, name);
  auto context = contextFor(file);

  std::string output = Steps::moveFile(archive.string(), Policy::renameWithCounter, context, false);

  EXPECT_EQ(output, (archive / "a-4.pdf").string());
  EXPECT_EQ(readText(archive / "a-4.pdf"), "new");
  EXPECT_EQ(readText(archive / "a.pdf"), "a.pdf");
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(context.file);
  // A move carries the run's file along: path and name must both give the new place, or the next
  // step would look for a file that is gone from the inbox.
  EXPECT_EQ(context.file->path, (archive / "a-4.pdf").string());
  EXPECT_EQ(context.file->name, "a-4.pdf");
}

// A skip comes back as ordinary output and not as an error, so the caller has to read the text to
// learn that nothing was done. The context is compared whole with a copy taken beforehand, since a
// file that stayed must still be the run's file at its old path.
TEST_F(FlowFileActionsTest, SkipLeavesBothFilesAndReportsTheTakenPath) {
  auto file = makeFile(inbox / "a.pdf", "new");
  makeFile(archive / "a.pdf", "old");
  auto context = contextFor(file);
  auto before = context;

  EXPECT_EQ(Steps::moveFile(archive.string(), Policy::skip, context, false),
            "Skipped (already exists): " + (archive / "a.pdf").string());
  // The dry run looks at the real disk for the conflict, so it foretells the skip instead of a
  // copy that would not happen.
  EXPECT_EQ(Steps::copyFile(archive.string(), Policy::skip, context, true),
            "[DRY RUN] Would skip copy (already exists): '" + (archive / "a.pdf").string() + "'");
  EXPECT_EQ(Steps::moveFile(archive.string(), Policy::skip, context, true),
            "[DRY RUN] Would skip move (already exists): '" + (archive / "a.pdf").string() + "'");
  EXPECT_EQ(readText(file), "new");
  EXPECT_EQ(readText(archive / "a.pdf"), "old");
  EXPECT_EQ(context, before);
}

// A file replaces a file, in one rename; an item of the other kind in the way is
// refused, in a dry run too, and what it holds stays.
TEST_F(FlowFileActionsTest, OverwriteReplacesOnlyAnItemOfTheSameKind) {
  for (bool isCopy : {false, true}) {
    SCOPED_TRACE(isCopy ? "copy" : "move");
    // Both functions have one signature, so a single pointer runs the same checks for copy and
    // move.
    auto action = isCopy ? &Steps::copyFile : &Steps::moveFile;
    // Each pass starts from an empty root. Otherwise the copy pass would meet the folder "b.pdf"
    // and the file "Project" that the move pass left in the archive.
    fs::remove_all(root);
    auto file = makeFile(inbox / "a.pdf", "new");
    makeFile(archive / "a.pdf", "old");
    auto context = contextFor(file);
    EXPECT_EQ(action(archive.string(), Policy::overwrite, context, false), (archive / "a.pdf").string());
    EXPECT_EQ(readText(archive / "a.pdf"), "new");
    EXPECT_EQ(fs::exists(file), isCopy);
    // The archive must hold a.pdf and nothing else. A second entry would be a temporary copy that
    // the step made beside the destination and did not clear away.
    EXPECT_EQ(std::distance(fs::directory_iterator(archive), fs::directory_iterator()), 1) << "a staging copy was left";

    // A folder where the file would go.
    auto next = makeFile(inbox / "b.pdf", "new");
    makeFile(archive / "b.pdf" / "inside.txt", "kept");
    auto nextContext = contextFor(next);
    // The dry run goes first, and the real run must then meet the same state and give the same
    // text. Both use one context, which works because a refused step has not moved the file.
    for (bool dryRun : {true, false}) {
      EXPECT_EQ(fileActionError([&] { action(archive.string(), Policy::overwrite, nextContext, dryRun); }),
                "A folder stands where the file would go and is not replaced by it: " + (archive / "b.pdf").string());
    }
    EXPECT_EQ(readText(archive / "b.pdf" / "inside.txt"), "kept");
    EXPECT_EQ(readText(next), "new");

    // A file where the folder would go.
    makeFile(root / "Project" / "main.c", "int main;");
    makeFile(archive / "Project", "a file in the way");
    auto folderContext = contextFor(root / "Project");
    // The same rule the other way round: the source is now a folder and the entry in its way a
    // plain file, and the message swaps the two words.
    EXPECT_EQ(fileActionError([&] { action(archive.string(), Policy::overwrite, folderContext, false); }),
              "A file stands where the folder would go and is not replaced by it: " + (archive / "Project").string());
    EXPECT_EQ(readText(archive / "Project"), "a file in the way");
    EXPECT_EQ(readText(root / "Project" / "main.c"), "int main;");
  }
}

// A folder replaces a folder whole: nothing of the old one stays mixed in.
TEST_F(FlowFileActionsTest, OverwriteReplacesAFolderWithAFolder) {
  // The two folders hold files of different names on purpose. A merge would leave new.c and old.c
  // side by side, so the missing old.c below is what tells a replacement from a merge.
  makeFile(root / "Project" / "new.c", "new");
  makeFile(archive / "Project" / "old.c", "old");
  auto context = contextFor(root / "Project");
  EXPECT_EQ(Steps::copyFile(archive.string(), Policy::overwrite, context, false), (archive / "Project").string());
  EXPECT_EQ(readText(archive / "Project" / "new.c"), "new");
  EXPECT_FALSE(fs::exists(archive / "Project" / "old.c"));
  // One entry means that neither a half-made copy nor the replaced folder, put aside under another
  // name, was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(archive), fs::directory_iterator()), 1);
}

TEST_F(FlowFileActionsTest, CopyMakesMissingFoldersKeepsTheContextAndTravelsWithTags) {
  auto file = makeFile(inbox / "report.txt", "data");
  // Tag and mode are set to values a fresh file would not have: under the common umask 022 a new
  // file gets 0644, not 0640. A copy that carried over the bytes alone would fail the checks
  // below.
  platform::writeFinderTags(file, {"Work"});
  chmod(file.c_str(), 0640);
  auto context = contextFor(file);
  auto before = context;

  std::string output =
      Steps::copyFile((archive / "{{year}}" / "deep").string(), Policy::renameWithCounter, context, false);

  // The path is taken from the step's output, because the {{year}} folder in it is filled in by
  // the step itself.
  fs::path copy = fs::path(output);
  EXPECT_EQ(copy.filename(), "report.txt");
  EXPECT_EQ(readText(copy), "data");
  EXPECT_EQ(readText(file), "data");
  EXPECT_EQ(platform::readFinderTags(copy), std::vector<std::string>{"Work"});
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::status(file).permissions() & fs::perms::all);
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(file));
  EXPECT_EQ(context, before);
}

TEST_F(FlowFileActionsTest, FoldersCopyAndMoveWholeWithTheirLinks) {
  auto folder = root / "Project";
  makeFile(folder / "src" / "main.c", "int main;");
  // The link's target is relative. Comparing read_symlink with the same text below shows that the
  // copy kept the link as a link, neither following it nor rewriting it to a full path.
  fs::create_symlink("src/main.c", folder / "link");
  auto context = contextFor(folder);

  fs::path copy = Steps::copyFile(archive.string(), Policy::renameWithCounter, context, false);
  EXPECT_EQ(readText(copy / "src" / "main.c"), "int main;");
  EXPECT_EQ(fs::read_symlink(copy / "link"), "src/main.c");

  // The copy above already took the name Project in the archive, so the move gets the counter name
  // Project-2. The copy left the context at the source folder, which is why the same context can
  // be used again.
  fs::path moved = Steps::moveFile(archive.string(), Policy::renameWithCounter, context, false);
  EXPECT_EQ(moved, archive / "Project-2");
  EXPECT_EQ(readText(moved / "src" / "main.c"), "int main;");
  EXPECT_TRUE(context.file->isDirectory);
}

TEST_F(FlowFileActionsTest, CopyingAFolderIntoItselfIsRefused) {
  auto folder = root / "Project";
  makeFile(folder / "a.txt");
  auto context = contextFor(folder);
  // The destination lies inside the folder being copied, so a plain recursive copy would keep
  // meeting its own output. The refusal is a std::filesystem error here, not one of the step's own
  // error type, so it is checked by type and not by text.
  EXPECT_THROW(Steps::copyFile((folder / "sub").string(), Policy::renameWithCounter, context, false),
               fs::filesystem_error);
  EXPECT_FALSE(fs::exists(folder / "sub" / "Project"));
  EXPECT_EQ(readText(folder / "a.txt"), "content");
}

TEST_F(FlowFileActionsTest, MoveIntoItsOwnFolderIsANoOp) {
  auto file = makeFile(inbox / "a.pdf");
  auto context = contextFor(file);
  auto before = context;

  // {{file.parent}} gives the inbox, so the destination is the file itself. Under overwrite,
  // taking it for a name in the way would mean removing the file to make room for itself; the step
  // returns the path it already has.
  EXPECT_EQ(Steps::moveFile("{{file.parent}}", Policy::overwrite, context, false), file.string());
  // No folder "x" exists, so the file system could not follow this path. The step has to resolve
  // "." and "x/.." in the text, which gives the inbox again.
  EXPECT_EQ(Steps::moveFile((inbox / "." / "x" / "..").string(), Policy::overwrite, context, true),
            "[DRY RUN] Source and destination are identical: '" + file.string() + "'");
  EXPECT_EQ(readText(file), "content");
  EXPECT_EQ(context, before);
}

// The source's own entry reached another way must count as the source, so that
// `overwrite` never removes the file it is about to move.
TEST_F(FlowFileActionsTest, DestinationReachingTheSourceAnotherWayIsTheSource) {
  auto file = makeFile(inbox / "a.pdf", "precious");
  fs::create_directory_symlink(inbox, root / "LinkedInbox");
  const fs::path folder = root / "LinkedInbox";

  for (bool isCopy : {false, true}) {
    // Either policy would do harm if the source were taken for another file: overwrite could
    // remove it, and the counter policy would make a needless a-2.pdf. The list of inbox names
    // after the loops rules out both.
    for (Policy policy : {Policy::overwrite, Policy::renameWithCounter}) {
      auto context = contextFor(file);
      auto action = isCopy ? &Steps::copyFile : &Steps::moveFile;
      EXPECT_EQ(action(folder.string(), policy, context, true),
                "[DRY RUN] Source and destination are identical: '" + file.string() + "'");
      // The returned path is spelled the way the template reached it, through the link, while the
      // context keeps the path it was given.
      EXPECT_EQ(action(folder.string(), policy, context, false), (folder / "a.pdf").string());
      EXPECT_EQ(readText(file), "precious");
      EXPECT_EQ(context.file->path, file.string());
    }
  }
  EXPECT_EQ(testsupport::namesIn(inbox), std::vector<std::string>{"a.pdf"});
}

// Another name of the same file (a hard link in the destination folder) is a name
// taken like any other: the conflict policy decides, a move leaves nothing at the
// source, and a copy onto it makes a copy of its own without emptying the source.
TEST_F(FlowFileActionsTest, AHardLinkAtTheDestinationIsATakenName) {
  const fs::path in = root / "in";
  const fs::path sorted = root / "Sorted";
  struct Case {
    bool isCopy;
    Policy policy;
    // For the skip case this is the finished text rather than a name, because a skip returns a
    // sentence and not a path.
    std::string output;  // the destination's name, or the whole output
    bool sourceStays;
  } cases[] = {
      {false, Policy::overwrite, "doc.txt", false},
      {false, Policy::renameWithCounter, "doc-2.txt", false},
      {false, Policy::skip, "Skipped (already exists): " + (sorted / "doc.txt").string(), true},
      {true, Policy::overwrite, "doc.txt", true},
      {true, Policy::renameWithCounter, "doc-2.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.isCopy ? "copy " : "move ") + std::string(platform::rawValue(c.policy)));
    fs::remove_all(root);
    const fs::path file = makeFile(in / "doc.txt", "precious");
    fs::create_directories(sorted);
    // Both names now lead to one inode, so a comparison by device and inode alone would take the
    // destination for the source. The expected results need the step to tell the two directory
    // entries apart.
    fs::create_hard_link(file, sorted / "doc.txt");
    auto action = c.isCopy ? &Steps::copyFile : &Steps::moveFile;
    const bool skipped = c.policy == Policy::skip;
    // For the skip case this joins a folder with a sentence and means nothing; each use below
    // checks skipped first.
    const fs::path destination = sorted / c.output;

    // The dry run gets a context of its own, because a dry-run move also writes the planned path
    // into the context, and the real run must start from the real file.
    auto dry = contextFor(file);
    if (!skipped) {
      EXPECT_EQ(action(sorted.string(), c.policy, dry, true), std::string("[DRY RUN] Would ") +
                                                                  (c.isCopy ? "copy" : "move") + " '" + file.string() +
                                                                  "' -> '" + destination.string() + "'");
    }
    auto context = contextFor(file);
    EXPECT_EQ(action(sorted.string(), c.policy, context, false), skipped ? c.output : destination.string());
    EXPECT_EQ(fs::exists(file), c.sourceStays);
    if (c.sourceStays) {
      EXPECT_EQ(readText(file), "precious");
    }
    // This holds under every policy: the entry was replaced by the moved or copied file, left
    // alone beside doc-2.txt, or skipped.
    EXPECT_EQ(readText(sorted / "doc.txt"), "precious");
    if (!skipped) {
      EXPECT_EQ(readText(destination), "precious");
    }
    // Only a move that took place changes the run's file; after a copy or a skip the following
    // steps go on with the source.
    EXPECT_EQ(context.file->path, c.isCopy || skipped ? file.string() : destination.string());
    if (c.isCopy) {
      // A copy of its own: writing it leaves the source as it was.
      writeText(destination, "changed");
      EXPECT_EQ(readText(file), "precious");
    }
  }

  // A rename onto another name of the file takes a free name, as onto any other.
  fs::remove_all(root);
  const fs::path file = makeFile(in / "doc.txt", "precious");
  fs::create_hard_link(file, in / "other.txt");
  auto context = contextFor(file);
  // rename(2) between two names of one inode does nothing and still reports success, so a plain
  // rename would leave both names and claim it was done. Taking a free name avoids that: doc.txt
  // becomes other-2.txt and other.txt stays.
  EXPECT_EQ(Steps::renameFile("other.txt", context, false), (in / "other-2.txt").string());
  EXPECT_EQ(testsupport::namesIn(in), (std::vector<std::string>{"other-2.txt", "other.txt"}));
  EXPECT_EQ(readText(in / "other.txt"), "precious");
}

TEST_F(FlowFileActionsTest, OverwriteNeverRemovesAFolderHoldingTheSource) {
  // The file and the folder holding it have the same name. "{{file.parent}}/.." leads to root, so
  // the destination would be root/a.pdf, the folder that holds the source; overwriting it would
  // delete the file before it could be moved. The error quotes the template and not the path it
  // gave.
  auto file = makeFile(root / "a.pdf" / "a.pdf", "precious");
  auto context = contextFor(file);
  EXPECT_EQ(fileActionError([&] { Steps::moveFile("{{file.parent}}/..", Policy::overwrite, context, false); }),
            "Destination path is empty or invalid: {{file.parent}}/..");
  EXPECT_EQ(readText(file), "precious");
}

// Between two file systems rename(2) fails with EXDEV, so the move has to copy the file and then
// remove the source. The tag is checked as well because a copy loses what it does not carry over
// itself, while a rename keeps it for nothing.
TEST_F(FlowFileActionsTest, CrossDeviceMoveCopiesThenRemoves) {
  fs::path otherDevice = "/dev/shm";
  struct stat a {
  }, b{};
  // The parent of root is asked because root itself does not exist until a test makes something in
  // it. Equal device numbers would mean that a plain rename works and the copying would go
  // untested, so the test is skipped.
  if (stat(otherDevice.c_str(), &a) != 0 || stat(root.parent_path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system here";
  }
  // The process id keeps test processes that run at the same time out of each other's folder, as
  // /dev/shm is shared by the whole system.
  fs::path away = otherDevice / ("zz-effects-" + std::to_string(getpid()));
  makeFile(away / "photo.jpg", "pixels");
  platform::writeFinderTags(away / "photo.jpg", {"Red"});
  auto context = contextFor(away / "photo.jpg");

  std::string output = Steps::moveFile(archive.string(), Policy::renameWithCounter, context, false);
  EXPECT_EQ(output, (archive / "photo.jpg").string());
  EXPECT_EQ(readText(archive / "photo.jpg"), "pixels");
  EXPECT_EQ(platform::readFinderTags(archive / "photo.jpg"), std::vector<std::string>{"Red"});
  EXPECT_FALSE(fs::exists(away / "photo.jpg"));
  // This folder lies outside the isolated home, so it has to be removed here.
  fs::remove_all(away);
}

// While moves and copies run, another process keeps swapping the destination
// folder with a link to a folder outside the one the template names. Each step
// either lands in the folder it checked, inside the named one, or fails: the
// folder is held open from the check to the move, so a swap after the check
// redirects nothing.
TEST_F(FlowFileActionsTest, ADestinationSwappedForALinkWhileStepsRunNeverLeadsOut) {
  const fs::path named = root / "Archive";
  const fs::path outside = root / "outside";
  fs::create_directories(named / "pdf");
  fs::create_directories(outside);
  // The link stands beside the real folder "pdf", ready to change places with it.
  fs::create_directory_symlink(outside, named / "pdf-swap");
  std::atomic<bool> stop = false;
  std::atomic<int> swaps = 0;
  std::thread swapper([&] {
    while (!stop) {
      // RENAME_EXCHANGE swaps the two names in one atomic step. The path "pdf" is therefore at no
      // moment missing: a step meets either the real folder or the link, which leaves one kind of
      // refusal to expect below.
      if (::renameat2(AT_FDCWD, (named / "pdf").c_str(), AT_FDCWD, (named / "pdf-swap").c_str(), RENAME_EXCHANGE) ==
          0) {
        ++swaps;
      }
    }
  });
  // Where the swaps keep pace with the steps (two cores), many steps in a row
  // may meet the link: go on until one has landed too.
  int landed = 0, refused = 0;
  // At least 300 rounds run; beyond that the loop goes on, up to 5000, only while no step has
  // landed. A run in which every step was refused would prove nothing about files landing in the
  // right folder.
  for (int i = 0; i < 300 || (landed == 0 && i < 5000); ++i) {
    const fs::path file = makeFile(inbox / ("r" + std::to_string(i) + ".pdf"), "report");
    auto context = contextFor(file);
    // Two moves, then one copy: r0 and r1 are moved, r2 is copied, r3 is moved again.
    const bool copy = i % 3 == 2;
    const std::string error = stepErrorText([&] {
      copy ? Steps::copyFile("~/work/Archive/{{file.ext}}", Policy::renameWithCounter, context, false)
           : Steps::moveFile("~/work/Archive/{{file.ext}}", Policy::renameWithCounter, context, false);
    });
    if (error.empty()) {
      ++landed;
    } else {
      ++refused;
      EXPECT_TRUE(error.starts_with("A symbolic link leads out of the folder the template names: ")) << error;
      // A refused step must leave its source whole, for a move as for a copy.
      EXPECT_EQ(readText(file), "report");
    }
  }
  // The swapping must end before the folders are read, or the names would change under the checks.
  // The join also ensures that swaps has its last value.
  stop = true;
  swapper.join();
  EXPECT_GT(swaps, 0);
  EXPECT_GT(landed, 0);
  EXPECT_TRUE(fs::is_empty(outside)) << testsupport::namesIn(outside).size() << " of " << landed + refused
                                     << " steps put their file outside";
  // Every file is in the inbox still (refused or copied) or inside the named folder.
  std::size_t inside = 0;
  // The swapper may have stopped with the real folder under either name, "pdf" or "pdf-swap".
  // Walking from the folder above finds it both ways, and the iterator does not follow the link,
  // so files outside are not counted.
  for (const auto& entry : fs::recursive_directory_iterator(named)) inside += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(inside, static_cast<std::size_t>(landed));
}

// The folder a template names renamed, and another made at its path, after the
// step was checked: the file lands in the folder that was checked, and the step
// says where that is now, as does the run's file for the steps that follow, not
// what the path holds now.
TEST_F(FlowFileActionsTest, AStepNamesWhereItsFileLandedWhenTheFolderWasRenamed) {
  for (const bool isCopy : {false, true}) {
    SCOPED_TRACE(isCopy ? "copy" : "move");
    fs::remove_all(root);
    const fs::path file = makeFile(inbox / "r.pdf", "report");
    fs::create_directories(archive);
    auto context = contextFor(file);
    // Under skip, a step that looked at the path again after the change would find the other r.pdf
    // there and report a skip. That it lands shows it kept to the folder it had checked.
    const FlowFileActions::TransferOptions transfer{
        .isCopy = isCopy, .destinationFolderTemplate = "~/work/Archive/{{file.ext}}", .conflictPolicy = Policy::skip};
    const std::string output = Steps::carryOut(
        [&](auto& r, auto& e) {
          // Planning comes first, then the folder is renamed and another put at its path, and only
          // then is the returned plan carried out. This puts the change exactly between check and
          // action, with no timing involved.
          FlowStepPlan plan = FlowFileActions::planTransfer(transfer, r, e);
          fs::rename(archive, root / "Archive-old");
          makeFile(archive / "pdf" / "r.pdf", "someone else's");
          return plan;
        },
        context, false);
    const fs::path landed = root / "Archive-old" / "pdf" / "r.pdf";
    EXPECT_EQ(output, landed.string());
    EXPECT_EQ(readText(landed), "report");
    EXPECT_EQ(readText(archive / "pdf" / "r.pdf"), "someone else's");
    ASSERT_TRUE(context.file);
    // After a copy the run's file is still the source. After a move it must be the path below
    // Archive-old, since the path the template gives now leads to someone else's file.
    EXPECT_EQ(context.file->path, (isCopy ? file : landed).string());
  }
}

// While archives are made, another process keeps swapping the folder they go
// to with a link to a folder outside the one the template names. No step writes
// anything there, not even the archiver's work in progress: the work folder is
// made in the folder held since the check, and the archiver reaches it through
// that hold, not by the path.
TEST_F(FlowFileActionsTest, AnArchiveFolderSwappedForALinkReceivesNothingOutside) {
  const fs::path named = root / "Archive";
  const fs::path outside = root / "outside";
  fs::create_directories(named / "pdf");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, named / "pdf-swap");
  // Looking at the folder once at the end would miss a work file that was made there and removed
  // again. The watch keeps a record of each entry made in it or moved into it during the run.
  // IN_NONBLOCK lets the read at the end return when there is nothing to report.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, outside.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop) {
      ::renameat2(AT_FDCWD, (named / "pdf").c_str(), AT_FDCWD, (named / "pdf-swap").c_str(), RENAME_EXCHANGE);
    }
  });
  // Where the swaps keep pace with the steps (two cores), many steps in a row
  // may meet the link: go on until one has landed too.
  int landed = 0;
  // At least 40 rounds, and up to 2000 while no archive has landed yet.
  for (int i = 0; i < 40 || (landed == 0 && i < 2000); ++i) {
    auto context = contextFor(makeFile(inbox / ("r" + std::to_string(i) + ".pdf"), "report"));
    const std::string error =
        stepErrorText([&] { Steps::zipArchive("~/work/Archive/{{file.ext}}/{{file.stem}}", context, false); });
    if (error.empty()) {
      ++landed;
    } else {
      EXPECT_TRUE(error.starts_with("A symbolic link leads out of the folder the template names: ")) << error;
    }
  }
  stop = true;
  swapper.join();
  alignas(inotify_event) char events[4096];
  // With no event waiting, the non-blocking read gives -1, so a result of zero or less means
  // nothing was made outside. A positive count would be the bytes of recorded events.
  const ssize_t got = ::read(watch, events, sizeof events);
  ::close(watch);
  EXPECT_LE(got, 0) << "something was made outside the folder the template names";
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_GT(landed, 0);
  std::size_t archives = 0;
  // The count must match exactly, which also shows that no work file of the archiver was left in
  // the named folder: it would be counted as one archive too many.
  for (const auto& entry : fs::recursive_directory_iterator(named)) archives += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(archives, static_cast<std::size_t>(landed));
}

// A folder moved to another disk while files arrive in it: what arrived after it
// was read stays where it was, and the step fails, naming it, rather than
// report a whole move. So does a file that grew after it was copied (a download
// still being written), and its copy, a snapshot of some moment of the writing,
// is not left at the destination looking whole. The copier is held up by a lease
// on a file, taken by this process, so the arrivals fall between the reading of
// the folders and the removal of what was copied: one in the folder itself, one
// in a folder inside it that was already copied whole (the file held is one
// that the folder lists after it).
TESTSUPPORT_CHILD_ENTRY_POINT(CrossDeviceMoveKeepsWhatArrivesMeanwhile) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  // The disk is a mount of its own, apart from the home where the archive is, so the move cannot
  // be a rename and has to copy.
  const auto diskMount = mountStepTestDisk(place / "disk", 16 << 20);
  const fs::path downloads = diskMount->path() / "Downloads";
  // Each file holds its own name, so a mix-up shows in the content. Files are written before and
  // after "inner" is made, so that some should be listed after it whether the file system lists in
  // the order of making or the reverse.
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) writeText(downloads / name, name);
  writeText(downloads / "inner" / "old.txt", "old");
  for (const char* name : {"d.bin", "e.bin", "f.bin"}) writeText(downloads / name, name);
  std::vector<std::string> listed;
  // The order of the listing is kept, unsorted, because the test relies on the move going through
  // the folder in this same order.
  for (const auto& entry : fs::directory_iterator(downloads)) listed.push_back(entry.path().filename().string());
  const auto inner = std::find(listed.begin(), listed.end(), "inner");
  ASSERT_NE(inner, listed.end());
  ASSERT_NE(inner + 1, listed.end()) << "the folder lists no file after the folder inside it";
  // The last file listed is the one held up, so by the time the move opens it the entries before
  // it, "inner" among them, have been dealt with. The file that will grow is the first listed, or
  // the second if "inner" is first. With a.bin, inner, b.bin, the held file is b.bin and the grown
  // one a.bin.
  const std::string held = listed.back();
  const std::string grown = listed.front() != "inner" ? listed.front() : listed[1];

  // The kernel tells a lease's holder of a break with SIGIO, whose default action would end the
  // process.
  std::signal(SIGIO, SIG_IGN);  // the lease's break is watched for, not signalled
  const int lease = ::open((downloads / held).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lease, 0);
  // Under a write lease, another open of the file waits until the lease is given up. That is what
  // stops the move at a known place without any change to the code under test.
  if (::fcntl(lease, F_SETLEASE, F_WRLCK) != 0) GTEST_SKIP() << "no file leases here";
  const fs::path archive = home.home() / "Archive";
  auto context = contextFor(downloads);
  std::string error;
  // The move needs a thread of its own: it will block on the lease, which this thread has to give
  // up.
  std::thread mover(
      [&] { error = stepErrorText([&] { Steps::moveFile(archive.string(), Policy::skip, context, false); }); });
  // Once another open is waiting, F_GETLEASE reports the kind of lease the holder should change to
  // and no longer F_WRLCK. That is the sign that the move has come to the held file.
  ASSERT_TRUE(testsupport::eventually([&] { return ::fcntl(lease, F_GETLEASE) != F_WRLCK; }, std::chrono::seconds(20)))
      << "the move never opened the leased file";
  writeText(downloads / "arrived.txt", "arrived");
  writeText(downloads / "inner" / "late.txt", "late");
  {
    // Appending changes a file that was already copied, so the copy at the destination is now
    // shorter than its source.
    std::ofstream more(downloads / grown, std::ios::app);
    more << " and more";
  }
  ::fcntl(lease, F_SETLEASE, F_UNLCK);
  ::close(lease);
  // The error text is written by the other thread and may be read only after this join.
  mover.join();

  EXPECT_EQ(readText(downloads / "arrived.txt"), "arrived") << error;
  EXPECT_EQ(readText(downloads / "inner" / "late.txt"), "late") << error;
  EXPECT_EQ(readText(downloads / grown), grown + " and more") << error;
  // The folder "inner" stays because late.txt is still in it; old.txt, which was copied, has gone
  // from it. The held file and the other unchanged files were removed as usual. Sorting matches
  // the order in which namesIn gives its names.
  std::vector<std::string> stayed{"arrived.txt", grown, "inner"};
  std::sort(stayed.begin(), stayed.end());
  EXPECT_EQ(testsupport::namesIn(downloads), stayed);
  EXPECT_EQ(testsupport::namesIn(downloads / "inner"), std::vector<std::string>{"late.txt"});
  std::vector<std::string> moved = listed;
  // Of the seven entries first listed, the grown one must be missing at the destination, which
  // leaves six. Its copy had to be taken away again, since it would pass for the whole file.
  moved.erase(std::find(moved.begin(), moved.end(), grown));
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(testsupport::namesIn(archive / "Downloads"), moved);
  EXPECT_EQ(readText(archive / "Downloads" / "inner" / "old.txt"), "old");
  EXPECT_EQ(readText(archive / "Downloads" / held), held);
  // The message lists the paths in sorted order and not in the order in which they were found.
  std::vector<fs::path> named{downloads / "arrived.txt", downloads / grown, downloads / "inner" / "late.txt"};
  std::sort(named.begin(), named.end());
  EXPECT_EQ(error, "Not everything was moved: what arrived or changed in '" + downloads.string() +
                       "' while it was copied to '" + (archive / "Downloads").string() + "' stays where it was: " +
                       named[0].string() + ", " + named[1].string() + ", " + named[2].string());
  EXPECT_EQ(context.file->path, downloads.string()) << "a step that fails leaves the run's file as it was";
}

TEST(FlowFileActionsOnDisks, CrossDeviceMoveKeepsWhatArrivesMeanwhile) {
  // The entry point is found by its name, so this string must match the macro's argument above.
  // The child process has mounts of its own, so what it mounts does not show in the test process.
  testsupport::runChildEntryWithOwnMounts("CrossDeviceMoveKeepsWhatArrivesMeanwhile");
}

// Root moving another user's files to another disk gives them back as they
// were: owner, group, mode, times and Finder tags, for a folder, what it holds
// (a link too) and a single file.
TESTSUPPORT_CHILD_ENTRY_POINT(CrossDeviceMoveKeepsOwnerModeTimesAndTags) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto diskMount = mountStepTestDisk(place / "disk", 16 << 20);
  const fs::path& disk = diskMount->path();
  const fs::path shared = disk / "Shared";
  writeText(shared / "report.txt", "report");
  writeText(disk / "single.txt", "single");
  fs::create_symlink("report.txt", shared / "latest");
  platform::writeFinderTags(shared / "report.txt", {"Red", "Work"});
  // Not every file system keeps the extended attributes that hold the tags. If they cannot be read
  // back from the source, the check at the end is left out rather than blamed on the move.
  const bool tagsHere = platform::readFinderTags(shared / "report.txt").size() == 2;
  struct Item {
    fs::path path;
    mode_t mode;
    std::time_t modified;
  };
  // The values are chosen to differ from what new files would get: fixed times in the past, and
  // 02750 with the set-group-ID bit on the folder. A link has no mode of its own to set, and Linux
  // reports 0777 for it.
  const std::vector<Item> items{{shared / "report.txt", 0640, 1300000000},
                                {shared / "latest", 0777, 1310000000},
                                {shared, 02750, 1320000000},
                                {disk / "single.txt", 0604, 1330000000}};
  for (const Item& item : items) {
    // lchown changes the link itself. chmod would follow the link and give report.txt the mode
    // meant for "latest", so links are left out below. The group is the user's number plus one, so
    // mixing up the two would show.
    ASSERT_EQ(::lchown(item.path.c_str(), kStepTestOtherUser, kStepTestOtherUser + 1), 0);
    if (!fs::is_symlink(item.path)) {
      ASSERT_EQ(::chmod(item.path.c_str(), item.mode), 0);
    }
    setStepItemTimes(item.path, item.modified);
  }
  const fs::path archive = home.home() / "Archive";
  for (const fs::path& moved : {shared, disk / "single.txt"}) {
    auto context = contextFor(moved);
    EXPECT_EQ(Steps::moveFile(archive.string(), Policy::renameWithCounter, context, false),
              (archive / moved.filename()).string());
    // symlink_status looks at the entry itself, so a leftover link would count as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(moved)));
  }
  for (const Item& item : items) {
    // The path below the disk is kept below the archive: disk/Shared/latest is looked for at
    // Archive/Shared/latest, and disk/single.txt at Archive/single.txt.
    const fs::path there = archive / item.path.lexically_relative(disk);
    SCOPED_TRACE(there);
    const struct stat st = stepItemStatus(there);
    EXPECT_EQ(st.st_uid, kStepTestOtherUser);
    EXPECT_EQ(st.st_gid, kStepTestOtherUser + 1);
    // The mask drops the bits for the file type and keeps the permissions with the set-group-ID
    // bit, so the folder has to come out as 02750.
    EXPECT_EQ(st.st_mode & 07777, item.mode);
    // For the folder this depends on order: making entries in a folder sets its time anew, so a
    // move that set the time before filling the folder would show the present time here.
    EXPECT_EQ(st.st_mtim.tv_sec, item.modified);
  }
  EXPECT_EQ(readText(archive / "Shared" / "latest"), "report");
  if (tagsHere) {
    EXPECT_EQ(platform::readFinderTags(archive / "Shared" / "report.txt"), (std::vector<std::string>{"Red", "Work"}));
  }
}

TEST(FlowFileActionsOnDisks, CrossDeviceMoveKeepsOwnerModeTimesAndTags) {
  testsupport::runChildEntryWithOwnMounts("CrossDeviceMoveKeepsOwnerModeTimesAndTags");
}

TEST_F(FlowFileActionsTest, DryRunMoveThenRenameFollowsThePlannedPlace) {
  auto file = makeFile(inbox / "x.txt");
  makeFile(archive / "report.txt");
  auto context = contextFor(file);

  EXPECT_EQ(Steps::moveFile(archive.string(), Policy::renameWithCounter, context, true),
            "[DRY RUN] Would move '" + file.string() + "' -> '" + (archive / "x.txt").string() + "'");
  // The file is still in the inbox, but the context already names the planned place, so that the
  // steps after it can be described as they would run.
  EXPECT_EQ(context.file->path, (archive / "x.txt").string());
  // The rename looks for the name in the planned folder, where report.txt is taken, and so arrives
  // at report-2.txt. Had it looked in the inbox, where the file really is, report.txt would have
  // been free.
  EXPECT_EQ(Steps::renameFile("report.txt", context, true), "[DRY RUN] Would rename 'x.txt' -> 'report-2.txt'");
  EXPECT_EQ(context.file->path, (archive / "report-2.txt").string());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(archive / "x.txt"));
}

TEST_F(FlowFileActionsTest, DryRunCopyDescribesAndDoesNotLookForTheSource) {
  // ghost.txt is not made at all. A dry-run copy describes the transfer without asking for the
  // source, so it also works for a file that an earlier step would have made.
  auto context = contextFor(inbox / "ghost.txt");
  auto before = context;
  EXPECT_EQ(Steps::copyFile("~/Backup", Policy::overwrite, context, true),
            "[DRY RUN] Would copy '" + (inbox / "ghost.txt").string() + "' -> '" +
                (home.home() / "Backup" / "ghost.txt").string() + "'");
  EXPECT_EQ(context, before);
  EXPECT_FALSE(fs::exists(home.home() / "Backup"));
}

TEST_F(FlowFileActionsTest, EmptyDestinationsNameTheTemplateAsWritten) {
  auto file = makeFile(inbox / "a.pdf");
  auto context = contextFor(file);
  // Blanks, control blanks and placeholders without a value all come down to an empty path. The
  // expected text ends in the template exactly as written, outer blanks included, so the user can
  // find it again in the flow.
  for (const std::string templ : {"   ", "\n\t", "{{clipboard}}{{prev.output}}", " {{ai.output|trim}} "}) {
    EXPECT_EQ(fileActionError([&] { Steps::moveFile(templ, Policy::skip, context, true); }),
              "Destination path is empty or invalid: " + templ);
    EXPECT_EQ(fileActionError([&] { Steps::createSubfolder(templ, context, false); }),
              "Destination path is empty or invalid: " + templ);
    EXPECT_EQ(fileActionError([&] { Steps::zipArchive(templ, context, false, {}); }),
              "Destination path is empty or invalid: " + templ);
  }
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(FlowFileActionsTest, ChecksComeInTheirFixedOrder) {
  FlowExecutionContext noFile = contextFor(inbox / "x");
  noFile.file.reset();
  const std::string missing = "No target file was supplied to this file action.";
  // These calls have two faults at once, no file and an empty text, so the message shows which
  // check comes first: a missing file is reported before anything about the template.
  EXPECT_EQ(fileActionError([&] { Steps::moveFile("", Policy::skip, noFile, false); }), missing);
  EXPECT_EQ(fileActionError([&] { Steps::copyFile("", Policy::skip, noFile, true); }), missing);
  EXPECT_EQ(fileActionError([&] { Steps::renameFile("", noFile, false); }), missing);
  EXPECT_EQ(fileActionError([&] { Steps::moveToTrash(noFile, true); }), missing);
  EXPECT_EQ(fileActionError([&] { Steps::setFinderTag("", true, noFile, false); }), missing);
  EXPECT_EQ(fileActionError([&] { Steps::zipArchive("", noFile, false, {}); }), missing);
  EXPECT_EQ(fileActionError([&] { Steps::revealInFinder(noFile, true); }), missing);

  auto gone = contextFor(inbox / "gone.txt");
  const std::string notFound = "Source file does not exist: " + (inbox / "gone.txt").string();
  // Here the context has a file that is not on the disk, and the destination is blank too. The
  // destination is complained about first, so the order is file supplied, destination valid,
  // source present. The expected text ends in two blanks: one belongs to the message and one is
  // the template.
  EXPECT_EQ(fileActionError([&] { Steps::moveFile(" ", Policy::skip, gone, false); }),
            "Destination path is empty or invalid:  ");
  EXPECT_EQ(fileActionError([&] { Steps::moveFile(archive.string(), Policy::skip, gone, false); }), notFound);
  EXPECT_EQ(fileActionError([&] { Steps::renameFile("b.txt", gone, false); }), notFound);
  EXPECT_EQ(fileActionError([&] { Steps::moveToTrash(gone, false); }), notFound);
  EXPECT_EQ(fileActionError([&] { Steps::setFinderTag("Red", true, gone, false); }), notFound);
  EXPECT_EQ(fileActionError([&] { Steps::zipArchive("b.zip", gone, false, {}); }), notFound);
  EXPECT_EQ(fileActionError([&] { Steps::revealInFinder(gone, false); }), notFound);
  // The failed moves must not have made the destination folder in passing.
  EXPECT_FALSE(fs::exists(archive));
}

// Without a file its placeholders render empty ("0" for the size). A path that a
// file value would have begun, "{{file.parent}}/Sorted" as "/Sorted", is refused;
// one that begins with the author's own folder is made, as it would be with a file.
TEST_F(FlowFileActionsTest, CreateFolderWithoutAFileRefusesOnlyAPathAFileValueWouldBegin) {
  FlowExecutionContext noFile = enginetest::fixedContext("Test");
  const std::string missing = "No target file was supplied to this file action.";
  for (const std::string& templ :
       std::vector<std::string>{"{{file.parent}}/Sorted/{{file.ext|upper}}", " {{ file.stem | slug }}",
                                "{{clipboard}}{{file.path}}/x", "{{file.name}}-copies"}) {
    for (bool dryRun : {true, false}) {
      EXPECT_EQ(fileActionError([&] { Steps::createSubfolder(templ, noFile, dryRun); }), missing) << templ;
    }
  }
  // With an empty {{file.parent}} the first template would have become "/Sorted", a folder at the
  // top of the file system.
  EXPECT_FALSE(fs::exists("/Sorted"));
  EXPECT_FALSE(fs::exists(root));

  const std::string year = FlowTemplateEngine::render("{{year}}", noFile, FlowTimeZone());
  // Only the start of the path matters. In the first template the empty extension leaves a closing
  // slash, which is dropped, so the folder is Sorted/<year>. In the second the size becomes "0".
  // In the third the workflow's name is "Test" and the empty file name adds nothing.
  const std::pair<std::string, fs::path> made[] = {
      {"~/Sorted/{{year}}/{{file.ext|upper}}", home.home() / "Sorted" / year},
      {"~/Sizes/{{file.size}}", home.home() / "Sizes" / "0"},
      {root.string() + "/{{workflow.name}}/{{file.name}}", root / "Test"},
  };
  for (const auto& [templ, folder] : made) {
    EXPECT_EQ(Steps::createSubfolder(templ, noFile, true),
              "[DRY RUN] Would ensure directory exists: '" + folder.string() + "'");
    EXPECT_EQ(Steps::createSubfolder(templ, noFile, false), folder.string()) << templ;
    EXPECT_TRUE(fs::is_directory(folder)) << templ;
  }
}

TEST_F(FlowFileActionsTest, CollisionNamesKeepTheExtension) {
  makeFile(archive / "report.pdf");
  makeFile(archive / "report-2.pdf");
  makeFile(archive / "notes");
  makeFile(archive / "archive.tar.gz");
  // The counter goes before the last extension: report.pdf and report-2.pdf are taken, so
  // report-3.pdf is next. A name without a dot gets the counter at its end. Of archive.tar.gz only
  // ".gz" counts as the extension, which gives archive.tar-2.gz.
  EXPECT_EQ(Steps::uniqueCollisionURL(archive / "report.pdf"), archive / "report-3.pdf");
  EXPECT_EQ(Steps::uniqueCollisionURL(archive / "notes"), archive / "notes-2");
  EXPECT_EQ(Steps::uniqueCollisionURL(archive / "archive.tar.gz"), archive / "archive.tar-2.gz");
}

// A counter added to a name already as long as a name may be (255 bytes)
// shortens the rest of the name between letters and keeps its extension, as the
// Trash does, for each further copy too.
TEST_F(FlowFileActionsTest, ACounterOnANameOfTheLongestLengthShortensItKeepingTheExtension) {
  const std::string ideograph = "\u6587";  // three bytes
  // The loop stops at 83 ideographs, which are 249 bytes; with "ww.txt" the name comes to 255.
  // Taking off two bytes for "-2" leaves room for just these 83 before the extension.
  std::string wide;
  while (wide.size() + ideograph.size() <= 249) wide += ideograph;
  // All three names are 255 bytes long: 251 + 4, 249 + 6, and 255 with no extension to keep.
  const std::pair<std::string, std::string> names[] = {
      {std::string(251, 'n') + ".pdf", ".pdf"},
      {wide + "ww.txt", ".txt"},
      {std::string(255, 'x'), ""},
  };
  for (const auto& [name, extension] : names) {
    SCOPED_TRACE(name.substr(0, 12) + "… " + std::to_string(name.size()) + " bytes");
    fs::remove_all(root);
    makeFile(archive / name, "old");
    // The files of earlier rounds stay in the archive, so each round meets one more taken name and
    // must go on to the next counter, shortening the name again from its full length.
    for (const int counter : {2, 3, 4}) {
      auto context = contextFor(makeFile(inbox / name, "new " + std::to_string(counter)));
      const fs::path landed = Steps::transfer(counter < 4, archive.string(), Policy::renameWithCounter, context, false);
      const std::string landedName = landed.filename().string();
      EXPECT_EQ(landed.parent_path(), archive);
      EXPECT_LE(landedName.size(), 255u);
      EXPECT_TRUE(landedName.ends_with("-" + std::to_string(counter) + extension)) << landedName;
      // The 2 stands for the hyphen and the one digit of the counter; what remains is how much of
      // the name was kept.
      const std::size_t kept = landedName.size() - extension.size() - 2;
      EXPECT_EQ(landedName.substr(0, kept), name.substr(0, kept));
      const std::vector<std::size_t> letters = platform::text::graphemeBoundaries(name);
      // The kept length must be one of the places where a letter of the whole name ends. The
      // search relies on the boundaries being in rising order.
      EXPECT_TRUE(std::binary_search(letters.begin(), letters.end(), kept)) << "cut inside a letter";
      EXPECT_EQ(readText(landed), "new " + std::to_string(counter));
    }
    EXPECT_EQ(readText(archive / name), "old");
  }
}

// ---- rename

TEST_F(FlowFileActionsTest, CounterSearchOnlyForTheExactCounterPlaceholder) {
  auto file = makeFile(inbox / "x.txt");
  makeFile(inbox / "x-1.txt");
  makeFile(inbox / "x-2.txt");

  auto spaced = contextFor(file);
  // With blanks inside the braces the placeholder is still filled in, with 1, but no free number
  // is looked for. The result x-1.txt is taken, so the ordinary collision counter is added:
  // x-1-2.txt.
  EXPECT_EQ(Steps::renameFile("{{ file.stem }}-{{ counter }}.{{ file.ext }}", spaced, true),
            "[DRY RUN] Would rename 'x.txt' -> 'x-1-2.txt'");

  auto context = contextFor(file);
  // Written exactly as {{counter}}, the number itself is raised until the name is free: x-1.txt
  // and x-2.txt are taken, x-3.txt is not. The search leaves the context's own counter at 1.
  EXPECT_EQ(Steps::renameFile("{{file.stem}}-{{counter}}.{{file.ext}}", context, false), (inbox / "x-3.txt").string());
  EXPECT_EQ(context.counter, 1);
  EXPECT_EQ(context.file->name, "x-3.txt");
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(FlowFileActionsTest, RenameReplacesSeparatorsAndKeepsAnEmptyName) {
  auto file = makeFile(inbox / "x.txt");
  auto context = contextFor(file);
  context.clipboardText = "a/b:c";
  // Both "/" and ":" become "-". Left in, the slash would turn the name into a path to another
  // folder. The extension is not put back either: the template alone makes the whole name.
  EXPECT_EQ(Steps::renameFile("{{clipboard}}", context, true), "[DRY RUN] Would rename 'x.txt' -> 'a-b-c'");

  auto unchanged = contextFor(file);
  // {{prev.output}} is empty here, so only blanks are left. An empty result means the name stays
  // as it is; it is not an error, unlike an empty destination.
  EXPECT_EQ(Steps::renameFile("  {{prev.output}} ", unchanged, true), "[DRY RUN] Name unchanged: 'x.txt'");
  // The file's own name is not a name taken by another, so no x-2.txt is made.
  EXPECT_EQ(Steps::renameFile("x.txt", unchanged, false), file.string());
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(FlowFileActionsTest, RenameNeverReplacesAnExistingFile) {
  auto file = makeFile(inbox / "x.txt", "mine");
  makeFile(inbox / "taken.txt", "theirs");
  auto context = contextFor(file);
  // A rename has no conflict policy to choose: a taken name gets a counter, and the other file is
  // left alone.
  EXPECT_EQ(Steps::renameFile("taken.txt", context, false), (inbox / "taken-2.txt").string());
  EXPECT_EQ(readText(inbox / "taken.txt"), "theirs");
  EXPECT_EQ(readText(inbox / "taken-2.txt"), "mine");
}

// A name of "." or ".." would make the file's own folder, or the one above it, the
// destination.
TEST_F(FlowFileActionsTest, DotNamesAreInvalidDestinationsNeverAMoveUpwards) {
  struct Case {
    std::string templ;
    std::string clipboard, previous;
  } cases[] = {
      {"{{clipboard}}", ".", ""},
      {"{{clipboard}}", "..", ""},
      {"{{prev.output}}", "", " .. "},
      {"..", "", ""},
      {" . ", "", ""},
  };
  for (const auto& c : cases) {
    for (bool dryRun : {true, false}) {
      auto file = makeFile(inbox / "x.txt");
      auto context = contextFor(file);
      context.clipboardText = c.clipboard;
      context.previousOutput = c.previous;
      auto before = context;
      // A ".." that came from a value is reported as leaving the folder, even with blanks around
      // it. A single dot, or a ".." the author wrote, is reported as an invalid destination.
      const bool climbs = c.clipboard == ".." || c.previous == " .. ";
      EXPECT_EQ(fileActionError([&] { Steps::renameFile(c.templ, context, dryRun); }),
                (climbs ? leavesTheFolder : "Destination path is empty or invalid: ") + c.templ);
      EXPECT_EQ(context, before);
      EXPECT_TRUE(fs::exists(file));
      // Had the file moved up, root would hold x.txt beside the inbox. The second count shows that
      // the inbox still holds one entry.
      EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1) << c.templ;
      EXPECT_EQ(std::distance(fs::directory_iterator(inbox), fs::directory_iterator()), 1) << c.templ;
    }
  }
}

// A ".." that comes from a placeholder's value never leaves the folder the
// template names, in any destination; one the author wrote is followed.
TEST_F(FlowFileActionsTest, ValuesNeverClimbOutOfTheNamedFolder) {
  using Action = std::function<std::string(const std::string&, FlowExecutionContext&, bool)>;
  // The steps take different arguments, so each is wrapped to one signature and run through the
  // same templates.
  const std::pair<const char*, Action> actions[] = {
      {"create",
       [](const std::string& t, FlowExecutionContext& c, bool dry) { return Steps::createSubfolder(t, c, dry); }},
      {"move", [](const std::string& t, FlowExecutionContext& c,
                  bool dry) { return Steps::moveFile(t, Policy::renameWithCounter, c, dry); }},
      {"copy", [](const std::string& t, FlowExecutionContext& c,
                  bool dry) { return Steps::copyFile(t, Policy::renameWithCounter, c, dry); }},
      {"archive",
       [](const std::string& t, FlowExecutionContext& c, bool dry) { return Steps::zipArchive(t, c, dry, {}); }},
  };
  // The first would lead to a folder beside the home, the others into the home or above the
  // working folder. In the third, neither part is a ".." by itself: the author's dot and the
  // value's dot make one together, so the check has to look at the finished path segment and not
  // at the value alone. The last has a blank before the dots that trimming takes off.
  const std::pair<std::string, std::string> refused[] = {
      {"~/Projects/{{clipboard}}", "../../escaped"},
      {"~/Projects/{{clipboard}}/inner", ".."},
      {"~/Projects/.{{clipboard}}/escaped", "."},
      {"{{clipboard}}/escaped", " .."},
  };
  for (const auto& [name, action] : actions) {
    for (const auto& [templ, value] : refused) {
      for (bool dryRun : {true, false}) {
        auto context = contextFor(makeFile(inbox / "x.txt"));
        context.clipboardText = value;
        // Structured bindings are captured through named references, since not every compiler lets
        // a lambda capture them directly.
        EXPECT_EQ(fileActionError([&, &action = action, &templ = templ] { action(templ, context, dryRun); }),
                  leavesTheFolder + templ)
            << name << " " << templ;
        EXPECT_FALSE(fs::exists(home.home() / "escaped")) << name << " " << templ;
        // "../../escaped" from ~/Projects climbs two folders, so it would end beside the home and
        // not in it.
        EXPECT_FALSE(fs::exists(home.home().parent_path() / "escaped")) << name << " " << templ;
      }
    }
    // Written by the author, ".." is followed; dots inside a value are names.
    auto context = contextFor(makeFile(inbox / "x.txt"));
    // Two dots in the middle of a value are part of a name: the last segment is a folder or file
    // called "a..b".
    context.clipboardText = "a..b";
    EXPECT_NO_THROW(action("~/Projects/../Other/{{clipboard}}", context, false)) << name;
    EXPECT_TRUE(fs::exists(home.home() / "Other")) << name;
  }
  auto context = contextFor(makeFile(inbox / "x.txt"));
  context.clipboardText = "..";
  // A rename takes a name and not a folder, yet a ".." from a value is refused there with the same
  // message.
  EXPECT_EQ(fileActionError([&] { Steps::renameFile("{{clipboard}}", context, false); }),
            leavesTheFolder + "{{clipboard}}");
}

// The file system follows a link below the folder a template names where the
// path's text does not go: a value that names such a link never takes a step
// out of the folder, and the step changes nothing.
TEST_F(FlowFileActionsTest, ALinkBelowTheNamedFolderNeverLeadsAValueOut) {
  using Action = std::function<std::string(FlowExecutionContext&, bool)>;
  const std::pair<const char*, Action> actions[] = {
      {"create",
       [](FlowExecutionContext& c, bool dry) { return Steps::createSubfolder("~/Archive/{{env.X}}/made", c, dry); }},
      {"move", [](FlowExecutionContext& c,
                  bool dry) { return Steps::moveFile("~/Archive/{{env.X}}", Policy::overwrite, c, dry); }},
      {"copy", [](FlowExecutionContext& c,
                  bool dry) { return Steps::copyFile("~/Archive/{{env.X}}", Policy::overwrite, c, dry); }},
      {"archive", [](FlowExecutionContext& c, bool dry) { return Steps::zipArchive("~/Archive/{{env.X}}/a", c, dry); }},
  };
  const fs::path named = home.home() / "Archive";
  const fs::path outside = home.home() / "outside";
  // The file outside has the same name as the incoming one, and move and copy run with overwrite.
  // A step that followed the link would therefore replace it, and the content check would show
  // that.
  makeFile(outside / "a.pdf", "outside's own");
  fs::create_directories(named / "sub");
  fs::create_symlink(outside, named / "link");
  // Seen from Archive/sub, "../../outside" is the folder "outside" in the home. One link is given
  // by its full path and one by a relative path, and the second is reached through a real folder
  // first.
  fs::create_symlink("../../outside", named / "sub" / "up");
  for (const auto& [value, link] : {std::pair{"link", named / "link"}, std::pair{"sub/up", named / "sub" / "up"}}) {
    for (const auto& [name, action] : actions) {
      for (bool dryRun : {true, false}) {
        const fs::path file = makeFile(inbox / "a.pdf", "incoming");
        auto context = contextFor(file);
        context.environment["X"] = value;
        const auto before = context;
        // The message names the link itself, by its path below the named folder, and neither its
        // target nor the template. For "sub/up" that is Archive/sub/up.
        EXPECT_EQ(fileActionError([&, &action = action] { action(context, dryRun); }),
                  "A symbolic link leads out of the folder the template names: " + link.string())
            << name << " " << value;
        EXPECT_EQ(context, before);
        EXPECT_EQ(readText(file), "incoming") << name;
        // No new entry may appear outside: neither the folder "made", nor an archive, nor a second
        // copy.
        EXPECT_EQ(testsupport::namesIn(outside), std::vector<std::string>{"a.pdf"}) << name << " " << value;
        EXPECT_EQ(readText(outside / "a.pdf"), "outside's own") << name;
      }
    }
  }
}

// What the author's own text names is followed wherever it leads: a named folder
// that is itself a link (kept on another disk), a link above it, and links below
// it that stay inside it. Only a link below it that leads out is refused.
TEST_F(FlowFileActionsTest, TheAuthorsLinksAreFollowedAndOnlyLinksOutRefused) {
  const fs::path disk = root / "disk";
  fs::create_directories(disk / "2025");
  // The named folder is a link here. It is the author's own choice, so the place it leads to is
  // where the values must stay.
  fs::create_symlink(disk, home.home() / "Sorted");
  fs::create_symlink(root, home.home() / "Via");
  fs::create_symlink("2025", disk / "latest");
  // This link goes back through ~/Sorted by its full path. Judged by its text it leaves the disk
  // folder, but followed to its end it is disk/2025 and so lies inside.
  fs::create_symlink(home.home() / "Sorted" / "2025", disk / "current");
  struct Case {
    std::string folderTemplate, value;
    fs::path landsIn;
  } cases[] = {
      {"~/Sorted/{{env.X}}", "2025", disk / "2025"},
      {"~/Sorted/{{env.X}}", "latest", disk / "2025"},
      {"~/Sorted/{{env.X}}", "current", disk / "2025"},
      {"~/Via/disk/{{env.X}}", "new", disk / "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folderTemplate + " " + c.value);
    const fs::path file = makeFile(inbox / "a.pdf", "incoming");
    auto context = contextFor(file);
    context.environment["X"] = c.value;
    Steps::createSubfolder(c.folderTemplate + "/made", context, false);
    EXPECT_TRUE(fs::is_directory(c.landsIn / "made"));
    Steps::copyFile(c.folderTemplate, Policy::overwrite, context, false);
    EXPECT_EQ(readText(c.landsIn / "a.pdf"), "incoming");
    Steps::zipArchive(c.folderTemplate + "/a", context, false);
    EXPECT_EQ(archiveEntries((c.landsIn / "a.zip").string()), std::vector<std::string>{"a.pdf"});
    // The copy above left "incoming" at the destination. The source gets new content, so that the
    // check below shows the move really replaced that copy.
    makeFile(file, "moved");
    Steps::moveFile(c.folderTemplate, Policy::overwrite, context, false);
    EXPECT_EQ(readText(c.landsIn / "a.pdf"), "moved");
    EXPECT_FALSE(fs::exists(file));
    // Three of the cases land in disk/2025, so what one case made there must go, or the next would
    // find it and pass without making anything.
    fs::remove_all(c.landsIn / "made");
    fs::remove(c.landsIn / "a.zip");
  }
  fs::create_directories(root / "outside");
  fs::create_symlink(root / "outside", disk / "away");
  auto context = contextFor(makeFile(inbox / "a.pdf"));
  context.environment["X"] = "away";
  // The error gives the path as the author reaches it, through ~/Sorted, and not the place on the
  // disk behind it.
  EXPECT_EQ(
      fileActionError([&] { Steps::createSubfolder("~/Sorted/{{env.X}}/made", context, false); }),
      "A symbolic link leads out of the folder the template names: " + (home.home() / "Sorted" / "away").string());
  EXPECT_TRUE(fs::is_empty(root / "outside"));
}

// A dot name is refused with any blank around it that trimming would strip, not
// only the common ones: "..<VT>" trimmed is "..", and would move the file up.
TEST_F(FlowFileActionsTest, DotNamesBehindAnyStrippedBlankAreRefused) {
  const std::vector<std::string> blanks = testsupport::whiteSpaceCharacters();
  // A few known blanks are looked up in the list first. Were the list empty or too short, the
  // loops below would pass without trying much.
  for (const char* seen : {"\v", "\f", "\u00a0", "\u3000", "\u2028", "\u0085"}) {
    EXPECT_NE(std::find(blanks.begin(), blanks.end(), seen), blanks.end()) << "not among ICU's blanks: " << seen;
  }
  using Action = std::function<std::string(const std::string&, FlowExecutionContext&)>;
  const std::pair<const char*, Action> actions[] = {
      {"move",
       [](const std::string& t, FlowExecutionContext& c) { return Steps::moveFile(t, Policy::overwrite, c, false); }},
      {"copy", [](const std::string& t,
                  FlowExecutionContext& c) { return Steps::copyFile(t, Policy::renameWithCounter, c, false); }},
      {"create", [](const std::string& t, FlowExecutionContext& c) { return Steps::createSubfolder(t, c, false); }},
      {"archive", [](const std::string& t, FlowExecutionContext& c) { return Steps::zipArchive(t, c, false); }},
  };
  const fs::path projects = home.home() / "Projects";
  fs::create_directories(projects);
  for (const std::string& blank : blanks) {
    // Ties the trimming to the same list: a blank that ICU lists but the trimming keeps would make
    // the cases below mean something else.
    EXPECT_EQ(platform::text::trimmed("x" + blank), "x") << "the trimming keeps a blank ICU lists";
    // The blanks stand after the dots, before them, inside a longer path and doubled. In the third
    // value the first segment is a dot with a blank, and the ".." follows as a segment of its own.
    for (const std::string& value : {".." + blank, blank + "..", "." + blank + "/..", ".." + blank + blank}) {
      for (const auto& [name, action] : actions) {
        auto file = makeFile(inbox / "x.txt");
        auto context = contextFor(file);
        context.clipboardText = value;
        EXPECT_EQ(fileActionError([&, &action = action] { action("~/Projects/{{clipboard}}", context); }),
                  leavesTheFolder + "~/Projects/{{clipboard}}")
            << name << " U+" << std::hex << static_cast<int>(icu::UnicodeString::fromUTF8(blank).char32At(0));
        EXPECT_EQ(readText(file), "content");
        // This is where the file would be if the ".." were followed from ~/Projects: one folder
        // up, in the home.
        EXPECT_FALSE(fs::exists(home.home() / "x.txt")) << name;
        EXPECT_FALSE(fs::exists(home.home() / "x.txt.zip")) << name;
        EXPECT_TRUE(fs::is_empty(projects)) << name;
      }
    }
  }
}

// ---- Trash, folders, tags

TEST_F(FlowFileActionsTest, TrashReturnsTheTrashedPathAndDropsTheFile) {
  auto file = makeFile(inbox / "old.log", "log");
  auto context = contextFor(file);
  EXPECT_EQ(Steps::moveToTrash(context, true), "[DRY RUN] Would move '" + file.string() + "' to macOS Trash");
  // Unlike a dry-run move, a dry-run trash leaves the file in the context as it is.
  EXPECT_TRUE(context.file);

  std::string output = Steps::moveToTrash(context, false);
  EXPECT_EQ(output, (home.dataHome() / "Trash" / "files" / "old.log").string());
  EXPECT_EQ(readText(output), "log");
  EXPECT_TRUE(fs::exists(home.dataHome() / "Trash" / "info" / "old.log.trashinfo"));
  // The trashed file is no longer the run's file, so a later step reports that it has none instead
  // of working on something in the Trash.
  EXPECT_FALSE(context.file);
  EXPECT_EQ(fileActionError([&] { Steps::revealInFinder(context, false); }),
            "No target file was supplied to this file action.");
}

// Names of 246 to 255 bytes, where the record's ".trashinfo" would not fit,
// and a second item of the same name, whose counter lengthens it: each is
// trashed under a name shortened at a character, keeping its extension, and its
// record keeps the whole original path.
TEST_F(FlowFileActionsTest, LongNamesAreShortenedInTheTrashAndKeptWholeInTheRecord) {
  const std::string cyrillic = "\u0436";   // two bytes
  const std::string ideograph = "\u6587";  // three bytes
  std::vector<std::string> names;
  // ".trashinfo" is 10 bytes. A name of 245 bytes still fits within 255 with it, and one of 246
  // comes to 256, which is why the lengths begin there. The four bytes taken off are for ".pdf".
  for (std::size_t length : {246u, 250u, 255u}) names.push_back(std::string(length - 4, 'n') + ".pdf");
  std::string wide;
  while (wide.size() + ideograph.size() <= 251) wide += ideograph;
  // 83 ideographs make 249 bytes; two "w" and ".txt" fill the name up to 255.
  names.push_back(wide + std::string(251 - wide.size(), 'w') + ".txt");
  // The single "x" puts the two-byte letters at odd offsets, so a cut made at an even offset falls
  // in the middle of one. With 127 letters the name is 255 bytes long and has no extension.
  std::string mixed = "x";
  while (mixed.size() + cyrillic.size() <= 255) mixed += cyrillic;
  names.push_back(mixed);
  names.push_back("a." + std::string(253, 'e'));  // an "extension" too long to keep
  // "e" and the accent are two characters of one and two bytes. A cut between them leaves valid
  // UTF-8, so only the check for whole letters further down can notice it. The name comes to 249 +
  // 4 = 253 bytes.
  std::string accented;                           // "e" and a combining acute accent: one letter
  while (accented.size() + 3 <= 251) accented += "e\u0301";
  names.push_back(accented + ".txt");
  const fs::path files = home.dataHome() / "Trash" / "files";
  for (const std::string& name : names) {
    SCOPED_TRACE(std::to_string(name.size()) + " bytes: " + name.substr(0, 12));
    // The second file has the same name as the first, already in the Trash, and so needs a counter
    // too. The content is the folder's name, which tells the two apart.
    for (const char* folder : {"first", "second"}) {
      const fs::path file = makeFile(root / folder / name, folder);
      auto context = contextFor(file);
      const fs::path trashed = Steps::moveToTrash(context, false);
      EXPECT_EQ(readText(trashed), folder);
      EXPECT_FALSE(fs::exists(file));
      const std::string entry = trashed.filename().string();
      EXPECT_LE(entry.size() + std::string(".trashinfo").size(), 255u);
      EXPECT_EQ(trashed.parent_path(), files);
      std::string roundTrip;
      // Half a character would not survive the way through ICU: it comes back as a replacement
      // character, and the text differs.
      EXPECT_EQ(icu::UnicodeString::fromUTF8(entry).toUTF8String(roundTrip), entry) << "cut inside a character";
      // The length of the common beginning of the two names is the place where the name was cut.
      const std::size_t kept = static_cast<std::size_t>(
          std::mismatch(entry.begin(), entry.end(), name.begin(), name.end()).first - entry.begin());
      const std::vector<std::size_t> letters = platform::text::graphemeBoundaries(name);
      EXPECT_TRUE(std::binary_search(letters.begin(), letters.end(), kept)) << "cut inside a letter: " << entry;
      const std::size_t dot = name.rfind('.');
      // An ending shorter than 10 bytes, dot included, must be kept. The name "a.eee…" has an
      // ending of 254 bytes, for which no room could be found, so it is left out of this check.
      if (dot != std::string::npos && name.size() - dot < 10) {
        EXPECT_TRUE(entry.ends_with(name.substr(dot))) << entry;
      }
      const std::string info = readText(files.parent_path() / "info" / (entry + ".trashinfo"));
      // The 5 is the length of "Path="; the value ends at the line break before DeletionDate.
      const std::string recorded =
          info.substr(info.find("Path=") + 5, info.find("\nDeletionDate") - info.find("Path=") - 5);
      // The record holds the path percent-encoded, so it is decoded before the comparison. It must
      // give back the long name whole, although the trashed file's name was shortened.
      EXPECT_EQ(platform::percentDecoded(recorded), file.string());
    }
  }
}

// The Path= line of an item's record in the Trash.
std::string trashRecordedPath(const fs::path& trashed) {
  // An item in Trash/files has its record in Trash/info, under the item's name with ".trashinfo"
  // added.
  const std::string info =
      readText(trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo"));
  const std::size_t start = info.find("\nPath=");
  // The record itself is returned in place of a path, so that the failing comparison prints what
  // was in it.
  if (start == std::string::npos) return "<no Path= in " + info + ">";
  // The 6 is the line break and "Path=". The value is returned as it stands, still encoded; the
  // paths compared with it use plain characters.
  return info.substr(start + 6, info.find('\n', start + 6) - start - 6);
}

// A file on another disk reached through a linked folder, or through a bind
// mount of a folder of that disk, goes to the Trash at the disk's top, where
// Trash views look, with its path from there; no Trash is made inside the
// project folder.
TESTSUPPORT_CHILD_ENTRY_POINT(TrashFindsTheDisksTopFromWhereTheFileIs) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto diskMount = mountStepTestDisk(place / "disk", 4 << 20);
  const fs::path& disk = diskMount->path();
  fs::create_directories(disk / "projects" / "p1");
  // The two ways in differ: a symbolic link is resolved by following it, while a bind mount looks
  // like the top of a file system although its folder lies deeper in the disk.
  fs::create_directory_symlink(disk / "projects" / "p1", home.home() / "p1");
  const auto bound = bindStepTestMount(disk / "projects", home.home() / "bound");
  // Away from the home's file system, a user's Trash is the folder .Trash-<uid> at the top of the
  // disk.
  const fs::path trash = disk / (".Trash-" + std::to_string(::getuid()));
  const std::pair<fs::path, std::string> cases[] = {
      {home.home() / "p1" / "notes.txt", "projects/p1/notes.txt"},
      {home.home() / "bound" / "p1" / "plan.txt", "projects/p1/plan.txt"},
  };
  for (const auto& [file, recorded] : cases) {
    SCOPED_TRACE(file);
    writeText(file, "kept");
    auto context = contextFor(file);
    const fs::path trashed = Steps::moveToTrash(context, false);
    EXPECT_EQ(trashed, trash / "files" / file.filename());
    EXPECT_EQ(readText(trashed), "kept");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(trashRecordedPath(trashed), recorded);
  }
  EXPECT_TRUE(fs::is_empty(disk / "projects" / "p1")) << "a Trash was made in the project";
  EXPECT_EQ(testsupport::namesIn(disk / "projects"), std::vector<std::string>{"p1"});
}

TEST(FlowFileActionsOnDisks, TrashFindsTheDisksTopFromWhereTheFileIs) {
  testsupport::runChildEntryWithOwnMounts("TrashFindsTheDisksTopFromWhereTheFileIs");
}

// A file reached through a bind mount of the home Trash's own file system goes
// to the home Trash: renamed through the home Trash's mount where that shows
// the file, copied (times kept) where it does not, here because the folder of
// the home Trash is a bind mount of itself.
TESTSUPPORT_CHILD_ENTRY_POINT(TrashOfAFileOnABindMountOfHomesDisk) {
  testsupport::IsolatedHome home;
  const fs::path data = home.home() / "data";
  const fs::path bound = home.home() / "bound";
  fs::create_directories(data);
  // The folder "data" can now be reached by two mounts of one file system. rename(2) refuses to go
  // from one mount to another with EXDEV even then, so the step cannot go by the device number
  // alone.
  const auto boundMount = bindStepTestMount(data, bound);
  std::unique_ptr<StepTestMount> trashMount;
  const fs::path files = home.dataHome() / "Trash" / "files";
  for (const bool trashOnItsOwnMount : {false, true}) {
    SCOPED_TRACE(trashOnItsOwnMount ? "the Trash's folder mounted on itself" : "home's mount shows the file");
    if (trashOnItsOwnMount) trashMount = bindStepTestMount(home.dataHome(), home.dataHome());
    // The second round uses another name, because a.txt is already in the Trash and a counter
    // would change the expected path.
    const fs::path file = bound / (trashOnItsOwnMount ? "b.txt" : "a.txt");
    writeText(file, "kept");
    // A time far in the past shows whether it was kept: a copy without its times would have the
    // present one. A renamed file keeps it anyway, so one check serves both rounds.
    setStepItemTimes(file, 1300000000);
    auto context = contextFor(file);
    const fs::path trashed = Steps::moveToTrash(context, false);
    EXPECT_EQ(trashed, files / file.filename());
    EXPECT_EQ(readText(trashed), "kept");
    EXPECT_EQ(stepItemStatus(trashed).st_mtim.tv_sec, 1300000000);
    // The home Trash records the full path, in the way the user reached the file, through the bind
    // mount.
    EXPECT_EQ(trashRecordedPath(trashed), file.string());
    EXPECT_FALSE(fs::exists(file));
  }
  // "data" is the same folder as "bound", seen from the other side: the file must be gone from
  // there too.
  EXPECT_TRUE(fs::is_empty(data));
}

TEST(FlowFileActionsOnDisks, TrashOfAFileOnABindMountOfHomesDisk) {
  testsupport::runChildEntryWithOwnMounts("TrashOfAFileOnABindMountOfHomesDisk");
}

// The copy into the home Trash, for a disk whose own Trash cannot be used (here
// another user's): special files are made anew as what they are, times are
// kept, and a full home disk is named as what it is, with the user's paths; the
// item then stays whole where it was and the Trash keeps no part of it.
TESTSUPPORT_CHILD_ENTRY_POINT(TrashCopyIntoHomeNamesRealReasons) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto diskMount = diskWithOthersTrash(place / "disk");
  const fs::path& disk = diskMount->path();
  // This folder has the name of the running user's Trash but belongs to someone else, so the step
  // has to fall back to the home Trash. It must still be empty at the end.
  const fs::path othersTrash = disk / (".Trash-" + std::to_string(::getuid()));

  const fs::path box = disk / "box";
  writeText(box / "old.txt", "old");
  // Opening a pipe that nobody writes to would block, so the copy must make a new one and not read
  // it. The mode 0640 is checked on the copy as well.
  ASSERT_EQ(::mkfifo((box / "pipe").c_str(), 0640), 0);
  testsupport::makeSocketAt(box / "socket");
  setStepItemTimes(box / "old.txt", 1300000000);
  // The folder's time is set last, as making the entries above changed it. The copy is under the
  // same rule: it has to set the time after the folder has been filled.
  setStepItemTimes(box, 1310000000);
  auto context = contextFor(box);
  const fs::path trashed = Steps::moveToTrash(context, false);
  EXPECT_EQ(trashed, home.dataHome() / "Trash" / "files" / "box");
  EXPECT_TRUE(S_ISFIFO(stepItemStatus(trashed / "pipe").st_mode));
  EXPECT_EQ(stepItemStatus(trashed / "pipe").st_mode & 07777, 0640u);
  EXPECT_TRUE(S_ISSOCK(stepItemStatus(trashed / "socket").st_mode));
  EXPECT_EQ(stepItemStatus(trashed / "old.txt").st_mtim.tv_sec, 1300000000);
  EXPECT_EQ(stepItemStatus(trashed).st_mtim.tv_sec, 1310000000);
  EXPECT_FALSE(fs::exists(box));
  EXPECT_TRUE(fs::is_empty(othersTrash));

  // The home disk full.
  const auto fullTrash = mountStepTestDisk(home.dataHome() / "Trash", 256 << 10);
  const fs::path big = disk / "big.bin";
  // 1 MiB (1048576 bytes) does not fit on the Trash's new disk of 256 KiB (262144 bytes), so the
  // copying fails part of the way through.
  const std::string bytes(1 << 20, 'b');
  writeText(big, bytes);
  auto bigContext = contextFor(big);
  const std::string error = stepErrorText([&] { Steps::moveToTrash(bigContext, false); });
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_NE(error.find(big.string()), std::string::npos) << error;
  // The user should read the path of the file as he knows it, not one under /proc/ by which the
  // program may reach an open folder.
  EXPECT_EQ(error.find("/proc/"), std::string::npos) << error;
  EXPECT_EQ(readText(big), bytes);
  // Both folders are checked: a part of the file in "files", or a record in "info" without its
  // item, would be a leftover of the failed copy.
  EXPECT_TRUE(fs::is_empty(home.dataHome() / "Trash" / "files"));
  EXPECT_TRUE(fs::is_empty(home.dataHome() / "Trash" / "info"));
}

TEST(FlowFileActionsOnDisks, TrashCopyIntoHomeNamesRealReasons) {
  testsupport::runChildEntryWithOwnMounts("TrashCopyIntoHomeNamesRealReasons");
}

// A folder with a disk mounted inside it (a memory card's folder) is neither
// moved to another disk nor trashed by copying: the copy would take the disk's
// files along, and removing what was copied would then empty the disk. The step
// fails naming where the disk is mounted, and nothing of either is lost.
TESTSUPPORT_CHILD_ENTRY_POINT(StepsLeaveADiskMountedInAFolderWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  // The disk's own Trash belongs to someone else, so trashing has to copy into the home, as a move
  // to another disk does. Without this the trash step could be a plain rename.
  const auto diskMount = diskWithOthersTrash(place / "disk");
  const fs::path box = diskMount->path() / "box";
  writeText(box / "doc.txt", "doc");
  const auto card = mountStepTestDisk(box / "card", 1 << 20);
  writeText(card->path() / "photo.jpg", "pixels");
  const fs::path archive = home.home() / "Archive";
  const std::pair<const char*, std::function<void(FlowExecutionContext&)>> steps[] = {
      {"move", [&](FlowExecutionContext& c) { Steps::moveFile(archive.string(), Policy::skip, c, false); }},
      {"trash", [](FlowExecutionContext& c) { Steps::moveToTrash(c, false); }},
  };
  // Both steps run on the same folder one after the other. That works because each must leave it
  // as it found it, which the two content checks confirm.
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    auto context = contextFor(box);
    const auto& run = step;  // a lambda may not capture a structured binding in every compiler
    const std::string error = stepErrorText([&] { run(context); });
    EXPECT_NE(error.find("Device or resource busy"), std::string::npos) << error;
    // The message must name the place where the inner disk is mounted and not just the folder
    // given to the step, so that the user knows what to unmount.
    EXPECT_NE(error.find(card->path().string()), std::string::npos) << error;
    EXPECT_EQ(readText(card->path() / "photo.jpg"), "pixels");
    EXPECT_EQ(readText(box / "doc.txt"), "doc");
  }
  EXPECT_FALSE(fs::exists(archive / "box"));
  for (const char* part : {"files", "info"}) {
    const fs::path folder = home.dataHome() / "Trash" / part;
    // A step may fail before it has made the Trash folders, so a missing folder is as good as an
    // empty one.
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << folder;
  }
}

TEST(FlowFileActionsOnDisks, StepsLeaveADiskMountedInAFolderWhole) {
  testsupport::runChildEntryWithOwnMounts("StepsLeaveADiskMountedInAFolderWhole");
}

TEST_F(FlowFileActionsTest, CreateFolderMakesItsParentsAndAcceptsAnExistingOne) {
  auto context = contextFor(makeFile(inbox / "Invoice.PDF"));
  // The blanks at both ends and the closing slash must go, and the filter turns the extension PDF
  // into pdf. The result is ~/Sorted/pdf/Invoice.
  const std::string templ = " ~/Sorted/{{file.ext|lower}}/{{file.stem}}/ ";
  const fs::path folder = home.home() / "Sorted" / "pdf" / "Invoice";
  EXPECT_EQ(Steps::createSubfolder(templ, context, true),
            "[DRY RUN] Would ensure directory exists: '" + folder.string() + "'");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(Steps::createSubfolder(templ, context, false), folder.string());
  EXPECT_TRUE(fs::is_directory(folder));
  // Running the step again on a folder that is there gives the same output and no error, so a flow
  // can run this step for each file it handles.
  EXPECT_EQ(Steps::createSubfolder(templ, context, false), folder.string());
}

TEST_F(FlowFileActionsTest, TagsAppendIgnoringCaseOrReplace) {
  auto file = makeFile(inbox / "a.pdf");
  platform::writeFinderTags(file, {"Work", "Red"});
  auto context = contextFor(file);

  // The blanks are trimmed and "work" is found to be the same tag as "Work", so nothing is added
  // and the first spelling stays.
  EXPECT_EQ(Steps::setFinderTag(" work ", true, context, false), "Work, Red");
  // The attribute is read with an outside tool, so the stored form itself is checked: a comma
  // without a blank, unlike the ", " in the step's output.
  EXPECT_EQ(commandOutput("getfattr --only-values -n user.xdg.tags '" + file.string() + "'"), "Work,Red");
  EXPECT_EQ(Steps::setFinderTag("Blue", true, context, false), "Work, Red, Blue");
  EXPECT_EQ(context.file->finderTags, (std::vector<std::string>{"Work", "Red", "Blue"}));

  // Without append the old tags are dropped, so there is nothing to compare with and the new tag
  // keeps its own spelling.
  EXPECT_EQ(Steps::setFinderTag("work", false, context, false), "work");
  EXPECT_EQ(commandOutput("getfattr --only-values -n user.xdg.tags '" + file.string() + "'"), "work");
  EXPECT_EQ(context.file->finderTags, std::vector<std::string>{"work"});
}

// A linked file's tags are its target's: read from and written to the same file,
// so appending keeps what the target carried.
TEST_F(FlowFileActionsTest, TagsOfALinkedFileAreReadAndWrittenOnOneFile) {
  const fs::path target = makeFile(root / "away" / "a.pdf");
  platform::writeFinderTags(target, {"Work", "Red"});
  const fs::path link = inbox / "a.pdf";
  fs::create_directories(inbox);
  fs::create_symlink(target, link);
  auto context = contextFor(link);
  // The dry run already lists Work and Red, although the context was made for the link: the tags
  // were read through it from the target.
  EXPECT_EQ(Steps::setFinderTag("Blue", true, context, true),
            "[DRY RUN] Would set Finder tag 'Blue' on 'a.pdf' (tags: [Work, Red, Blue])");

  // A fresh context is needed, since the dry run has put Blue into the old one and the real run
  // would start from tags the file does not have.
  context = contextFor(link);
  EXPECT_EQ(Steps::setFinderTag("Blue", true, context, false), "Work, Red, Blue");
  EXPECT_EQ(platform::readFinderTags(target), (std::vector<std::string>{"Work", "Red", "Blue"}));
  EXPECT_EQ(context.file->finderTags, (std::vector<std::string>{"Work", "Red", "Blue"}));
  EXPECT_EQ(context.file->path, link.string());
  // Writing must change the target's attribute and must not put a new file in the link's place.
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(FlowFileActionsTest, DryRunTagsComeFromTheContext) {
  auto file = makeFile(inbox / "a.pdf");
  auto context = contextFor(file);
  // The tag is put into the context alone and the file has none. "Work" in the output can thus
  // only come from the context, which is what lets several dry-run steps build on each other.
  context.file->finderTags = {"Work"};
  EXPECT_EQ(Steps::setFinderTag("Red", true, context, true),
            "[DRY RUN] Would set Finder tag 'Red' on 'a.pdf' (tags: [Work, Red])");
  EXPECT_EQ(context.file->finderTags, (std::vector<std::string>{"Work", "Red"}));
  // Replacing drops both earlier tags, Work and Red, and keeps the capitals just given.
  EXPECT_EQ(Steps::setFinderTag("RED", false, context, true),
            "[DRY RUN] Would set Finder tag 'RED' on 'a.pdf' (tags: [RED])");
  EXPECT_TRUE(platform::readFinderTags(file).empty());
}

TEST_F(FlowFileActionsTest, TagsThatCannotBeWrittenFailAsTagWrites) {
  auto file = makeFile(inbox / "a.pdf");
  auto context = contextFor(file);
  // The clipboard is empty, so only blanks are left of the name. The dry run refuses it as well.
  EXPECT_EQ(fileActionError([&] { Steps::setFinderTag("  {{clipboard}} ", true, context, true); }),
            "Failed to write Finder tag: Tag name cannot be empty.");
  // Tags are stored as one text separated by commas, so "a,b" would be read back as two tags.
  EXPECT_EQ(fileActionError([&] { Steps::setFinderTag("a,b", true, context, false); }),
            "Failed to write Finder tag: A tag name cannot contain a comma: 'a,b'");
  EXPECT_TRUE(platform::readFinderTags(file).empty());
}

// ---- zip archives

TEST_F(FlowFileActionsTest, ArchiveKeepsTheParentFolderAndItsExtension) {
  auto folder = root / "Photos";
  makeFile(folder / "a.jpg", "a");
  makeFile(folder / "trip" / "b.jpg", "b");
  auto context = contextFor(folder);
  auto before = context;

  // The working folder belongs to the whole process, so it must be set back for the tests that
  // follow, also if this one ends early. The old folder is stored when the object is made, which
  // has to happen before the change below.
  struct Cwd {
    fs::path saved = fs::current_path();
    ~Cwd() { fs::current_path(saved); }
  } restore;
  fs::current_path(root);
  // A relative template starts from the working folder, here root. The ending ".ZIP" already
  // counts as the archive's extension, whatever its case, so no second one is added.
  EXPECT_EQ(Steps::zipArchive("backup/{{file.stem}}.ZIP", context, true, {}),
            "[DRY RUN] Would archive '" + folder.string() + "' -> '" + (root / "backup" / "Photos.ZIP").string() +
                "' via ditto");
  std::string output = Steps::zipArchive("backup/{{file.stem}}", context, false, {});
  EXPECT_EQ(output, (root / "backup" / "Photos.zip").string());
  // The entries begin with the folder's own name, so unpacking gives one folder and not loose
  // files.
  EXPECT_EQ(archiveEntries(output),
            (std::vector<std::string>{"Photos/", "Photos/a.jpg", "Photos/trip/", "Photos/trip/b.jpg"}));
  EXPECT_EQ(context, before);

  // A second run replaces the archive rather than adding to it.
  fs::remove(folder / "a.jpg");
  Steps::zipArchive("backup/{{file.stem}}", context, false, {});
  EXPECT_EQ(archiveEntries(output), (std::vector<std::string>{"Photos/", "Photos/trip/", "Photos/trip/b.jpg"}));
}

TEST_F(FlowFileActionsTest, ArchiveOfOddNamesStoresThemLiterally) {
  auto file = makeFile(inbox / "-n [1]*.txt", "odd");
  // The name begins with a hyphen and holds brackets and a star. Handed on carelessly, it would be
  // read as an option or as a pattern for other names.
  auto context = contextFor(file);
  std::string output = Steps::zipArchive((root / "odd").string(), context, false, {});
  EXPECT_EQ(archiveEntries(output), std::vector<std::string>{"-n [1]*.txt"});
}

TEST_F(FlowFileActionsTest, ArchiveOntoItsOwnSourceFailsAndKeepsTheSource) {
  auto file = makeFile(inbox / "data.zip", "not really a zip");
  auto context = contextFor(file);
  // The path already ends in .zip, so nothing is added and the archive would be written over the
  // very file it is to hold. The step has to notice this before it starts.
  EXPECT_EQ(fileActionError([&] { Steps::zipArchive("{{file.path}}", context, false, {}); }),
            "Zip archive failed: The archive would replace its own source: " + file.string());
  EXPECT_EQ(readText(file), "not really a zip");
}

TEST_F(FlowFileActionsTest, ArchiverFailureShowsItsErrorOrExitStatus) {
  auto file = makeFile(inbox / "a.txt");
  const std::string archiveTemplate = (root / "a").string();
  auto context = contextFor(file);
  // /bin/false prints nothing, so the exit status is all there is to report.
  EXPECT_EQ(fileActionError([&] { Steps::zipArchive(archiveTemplate, context, false, {}, "/bin/false"); }),
            "Zip archive failed: exit 1");

  auto script = makeFile(root / "bin" / "archiver", "#!/bin/sh\necho '  disk full  ' >&2\nexit 3\n");
  // The script needs the execute permission, or it could not be started and the test would meet
  // another error.
  fs::permissions(script, fs::perms::owner_all);
  // When the archiver printed something, the text is shown in place of the exit status 3, with the
  // blanks around it trimmed.
  EXPECT_EQ(fileActionError([&] { Steps::zipArchive(archiveTemplate, context, false, {}, script); }),
            "Zip archive failed: '" + (root / "a.zip").string() + "' was not made: disk full");

  // The archive it was writing is named by the path the user knows.
  auto naming = makeFile(root / "bin" / "naming", "#!/bin/sh\necho \"cannot write $7\" >&2\nexit 2\n");
  fs::permissions(naming, fs::perms::owner_all);
  // The seventh argument the archiver gets is the file it is to write. It begins with root/.a.zip.
  // and ends in /a.zip, so it lies in a hidden work folder beside the destination and the finished
  // archive is put in place afterwards.
  const std::string named = fileActionError([&] { Steps::zipArchive(archiveTemplate, context, false, {}, naming); });
  EXPECT_TRUE(named.starts_with("Zip archive failed: '" + (root / "a.zip").string() + "' was not made: cannot write " +
                                (root / ".a.zip.").string()))
      << named;
  EXPECT_TRUE(named.ends_with("/a.zip")) << named;

  // An archiver that cannot be started is a system error and not a failed archive, so it comes as
  // another type.
  EXPECT_THROW(Steps::zipArchive(archiveTemplate, context, false, {}, root / "bin" / "missing"), std::system_error);
}

// Files of a folder that vanish while it is archived: the step fails naming
// each one that the archiver could not read, by the path the user knows, and
// leaves no archive. The archiver is held up by a lease on the
// file it reads first, so that the others vanish after it listed them.
TEST_F(FlowFileActionsTest, AnArchiveOfAFolderWhoseFilesVanishNamesThem) {
  const fs::path folder = root / "Photos";
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) makeFile(folder / name, name);
  std::vector<fs::path> listed;
  for (const auto& entry : fs::directory_iterator(folder)) listed.push_back(entry.path());
  // The listing gives the order in which the archiver is expected to go through the files. The
  // first is held up and the last two vanish, so they are known to it but not read yet. The error
  // names them in this same order.
  const std::vector<fs::path> vanished{listed[3], listed[4]};

  std::signal(SIGIO, SIG_IGN);  // the lease's break is watched for, not signalled
  const int lease = ::open(listed.front().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lease, 0);
  // The lease stops the archiver when it opens this first file, until the lease is given up
  // further down.
  if (::fcntl(lease, F_SETLEASE, F_WRLCK) != 0) {
    ::close(lease);
    GTEST_SKIP() << "no file leases here";
  }
  auto context = contextFor(folder);
  std::string error;
  std::thread archiving(
      [&] { error = stepErrorText([&] { Steps::zipArchive((root / "out").string(), context, false); }); });
  // The result is kept and checked only after the join. Leaving the test here would destroy a
  // std::thread that is still running, which ends the whole process.
  const bool opened =
      testsupport::eventually([&] { return ::fcntl(lease, F_GETLEASE) != F_WRLCK; }, std::chrono::seconds(20));
  for (const fs::path& path : vanished) fs::remove(path);
  ::fcntl(lease, F_SETLEASE, F_UNLCK);
  ::close(lease);
  archiving.join();
  ASSERT_TRUE(opened) << "the archiver never opened the leased file";

  EXPECT_EQ(error, "Zip archive failed: '" + (root / "out.zip").string() +
                       "' was not made: vanished while being archived: " + vanished[0].string() + ", " +
                       vanished[1].string());
  // Neither out.zip nor a work folder may be left beside the source.
  EXPECT_EQ(testsupport::namesIn(root), std::vector<std::string>{"Photos"});
}

TEST_F(FlowFileActionsTest, CancellingTheTokenStopsTheArchiver) {
  auto file = makeFile(inbox / "a.txt");
  const std::string archiveTemplate = (root / "a").string();
  auto context = contextFor(file);
  // The script sleeps for 30 seconds, far more than the 5 allowed below, so an archiver that was
  // left to finish cannot pass for one that was stopped.
  auto script = makeFile(root / "bin" / "slow", "#!/bin/sh\nsleep 30\n");
  fs::permissions(script, fs::perms::owner_all);
  std::stop_source token;

  auto started = std::chrono::steady_clock::now();
  // The stop is asked for after 300 ms, to give the archiver time to start. The jthread joins by
  // itself when the test ends, and the token it refers to was declared before it and so outlives
  // it.
  std::jthread canceller([&token] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    token.request_stop();
  });
  try {
    Steps::zipArchive(archiveTemplate, context, false, token.get_token(), script);
    FAIL() << "the archiver was not stopped";
  } catch (const tarnkit::TarnProcessError& error) {
    // Stopping must be told apart from a failed archive: the error says it was cancelled and is
    // not the step's own "Zip archive failed".
    EXPECT_TRUE(error.isCancelled());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace zivuzove

namespace zivuzove {
namespace {

TEST(FlowFileActionError, TextsFollowTheInterfaceLanguageWhenRead) {
  testsupport::IsolatedHome home;
  struct Case {
    // The second argument of kindInTheWay is true when a folder stands in the way of a file. Texts
    // handed in from elsewhere, such as "Device or resource busy" or "Tag name cannot be empty.",
    // stay in English inside the Turkish sentence.
    FlowFileActionError error;
    std::string english, turkish;
  } cases[] = {
      {FlowFileActionError::sourceNotFound("/a/b.pdf"), "Source file does not exist: /a/b.pdf",
       "Kaynak dosya bulunamadı: /a/b.pdf"},
      {FlowFileActionError::invalidDestination("{{clipboard}}"), "Destination path is empty or invalid: {{clipboard}}",
       "Hedef yol boş veya geçersiz: {{clipboard}}"},
      {FlowFileActionError::pathClimbsOut("~/P/{{x}}"),
       "A placeholder's value is \".\" or \"..\" or leads out of the folder the template names: ~/P/{{x}}",
       "Bir yer tutucunun değeri \".\" ya da \"..\" oluyor veya şablonun adlandırdığı klasörün dışına çıkıyor: "
       "~/P/{{x}}"},
      {FlowFileActionError::blankValueBeginsPath("{{env.B}}/x"),
       "A placeholder that begins the path has no value: {{env.B}}/x",
       "Yolu başlatan bir yer tutucunun değeri yok: {{env.B}}/x"},
      {FlowFileActionError::linkLeadsOut("/h/Archive/link"),
       "A symbolic link leads out of the folder the template names: /h/Archive/link",
       "Bir sembolik bağlantı şablonun adlandırdığı klasörün dışına çıkıyor: /h/Archive/link"},
      {FlowFileActionError::kindInTheWay("/a/b", true),
       "A folder stands where the file would go and is not replaced by it: /a/b",
       "Dosyanın gideceği yerde bir klasör var ve dosyayla değiştirilmez: /a/b"},
      {FlowFileActionError::kindInTheWay("/a/b", false),
       "A file stands where the folder would go and is not replaced by it: /a/b",
       "Klasörün gideceği yerde bir dosya var ve klasörle değiştirilmez: /a/b"},
      {FlowFileActionError::leftBehind("/d/In", "/h/Archive/In", "/d/In/new.txt"),
       "Not everything was moved: what arrived or changed in '/d/In' while it was copied to '/h/Archive/In' stays "
       "where it was: /d/In/new.txt",
       "Her şey taşınmadı: '/d/In', '/h/Archive/In' konumuna kopyalanırken oraya gelen veya orada değişen şunlar "
       "yerinde kaldı: /d/In/new.txt"},
      {FlowFileActionError::sourceReplaced("/d/In/a.pdf"),
       "The path no longer leads to the file this step was given: /d/In/a.pdf",
       "Yol artık bu adıma verilen dosyaya götürmüyor: /d/In/a.pdf"},
      {FlowFileActionError::notReplaced("/h/A/p", "/d/p", "/h/A/p/card", "Device or resource busy"),
       "Nothing was replaced: '/h/A/p/card' cannot be removed (Device or resource busy), so '/h/A/p' stays as it "
       "was and '/d/p' stays where it was",
       "Hiçbir şey değiştirilmedi: '/h/A/p/card' kaldırılamıyor (Device or resource busy), bu yüzden '/h/A/p' "
       "olduğu gibi, '/d/p' de yerinde kaldı"},
      {FlowFileActionError::archiveFailed("exit 1"), "Zip archive failed: exit 1",
       "ZIP arşivleme başarısız oldu: exit 1"},
      {FlowFileActionError::tagWriteFailed("Tag name cannot be empty."),
       "Failed to write Finder tag: Tag name cannot be empty.", "Finder etiketi yazılamadı: Tag name cannot be empty."},
      {FlowFileActionError::missingTargetFile(), "No target file was supplied to this file action.",
       "Bu dosya eylemi için hedef dosya sağlanmadı."},
  };
  for (const auto& c : cases) {
    {
      // The language comes from the environment here and not from setCurrent. The inner braces end
      // this setting before the Turkish one is made, and the same error object is read under both,
      // so its text cannot have been fixed when it was built.
      testsupport::ScopedEnv language("LANGUAGE", "en");
      EXPECT_EQ(c.error.description(), c.english);
    }
    testsupport::ScopedEnv language("LANGUAGE", "tr");
    EXPECT_EQ(c.error.description(), c.turkish);
  }
}

}  // namespace
}  // namespace zivuzove
