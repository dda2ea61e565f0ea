// The file steps take the run's file from its folder, held from the check, and
// act on that very file or on none: a folder or the file swapped for a link
// redirects nothing, a move across disks keeps holes and hard links, and a
// replacement that cannot be made leaves everything where it was.
#include "ZivuZoveCore/Engine/FlowFileActions.hpp"

#include "FileStepTestSupport.hpp"

#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Files/FinderTagWriter.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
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
using testsupport::readText;
using testsupport::writeText;

using filesteptest::sourceReplacedText;

// One file step of each kind that takes the run's file, each putting what it
// makes under `out`; the output names where the file, or what was made of it,
// is.
struct SourceStep {
  const char* name;
  std::function<std::string(FlowExecutionContext&, const fs::path& out)> run;
};

std::vector<SourceStep> stepsTakingTheFile() {
  return {
      {"rename",
       [](auto& c, const fs::path&) { return Steps::renameFile("{{file.stem}}-done.{{file.ext}}", c, false); }},
      {"move", [](auto& c, const fs::path& out) { return Steps::moveFile(out.string(), Policy::skip, c, false); }},
      {"copy", [](auto& c, const fs::path& out) { return Steps::copyFile(out.string(), Policy::skip, c, false); }},
      {"tag", [](auto& c, const fs::path&) { return Steps::setFinderTag("Seen", true, c, false); }},
      {"archive",
       [](auto& c, const fs::path& out) { return Steps::zipArchive((out / "{{file.stem}}").string(), c, false); }},
      {"trash", [](auto& c, const fs::path&) { return Steps::moveToTrash(c, false); }},
  };
}

// The file's folder, or the file itself, swapped for a link to another folder's
// file of the same name after the run was given the file: every step fails
// naming the path, and neither file is touched.
TEST_F(FlowFileActionsTest, AFileSwappedForAnotherAfterTheRunWasGivenItIsNotTaken) {
  const fs::path other = root / "other";
  for (const bool folderSwapped : {true, false}) {
    for (const SourceStep& step : stepsTakingTheFile()) {
      SCOPED_TRACE(std::string(step.name) + (folderSwapped ? ", folder swapped" : ", file swapped"));
      fs::remove_all(root);
      const fs::path file = makeFile(inbox / "a.pdf", "report");
      writeText(other / "a.pdf", "someone else's");
      auto context = contextFor(file);
      const fs::path kept = folderSwapped ? root / "inbox-seen" / "a.pdf" : inbox / "a-seen.pdf";
      if (folderSwapped) {
        fs::rename(inbox, root / "inbox-seen");
        fs::create_directory_symlink(other, inbox);
      } else {
        fs::rename(file, kept);
        fs::create_symlink(other / "a.pdf", file);
      }
      const auto before = context;

      EXPECT_EQ(fileActionError([&] { step.run(context, archive); }), sourceReplacedText + file.string());
      EXPECT_EQ(readText(kept), "report");
      EXPECT_EQ(testsupport::namesIn(other), std::vector<std::string>{"a.pdf"});
      EXPECT_EQ(readText(other / "a.pdf"), "someone else's");
      EXPECT_TRUE(platform::readFinderTags(other / "a.pdf").empty());
      EXPECT_TRUE(platform::readFinderTags(kept).empty());
      EXPECT_FALSE(fs::exists(archive));
      EXPECT_FALSE(fs::exists(home.dataHome() / "Trash" / "files" / "a.pdf"));
      EXPECT_EQ(context, before);
    }
  }
}

// While steps run, another process keeps trading the file's folder for a link
// to a folder holding other files of the same names. A step either acts on the
// file it was given, in the folder it was in, or fails naming its path; no
// other folder's file is renamed, moved, copied, tagged, archived or trashed.
TEST_F(FlowFileActionsTest, AFolderSwappedForALinkWhileStepsRunNeverGivesThemAnotherFile) {
  const fs::path other = root / "other";
  fs::create_directories(inbox);
  fs::create_directories(other);
  fs::create_directory_symlink(other, root / "inbox-swap");
  // The folder itself, by a name no swap changes.
  const platform::FileDescriptor held(::open(inbox.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(held.get(), 0);
  const fs::path real = "/proc/self/fd/" + std::to_string(held.get());
  const auto steps = stepsTakingTheFile();

  std::atomic<bool> stop = false;
  std::atomic<int> swaps = 0;
  std::thread swapper([&] {
    while (!stop) {
      if (::renameat2(AT_FDCWD, inbox.c_str(), AT_FDCWD, (root / "inbox-swap").c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  struct Landed {
    std::size_t step;
    std::string name;
    std::string output;
  };
  std::vector<Landed> landed;
  int met = 0;
  // Where the swaps keep pace with the steps, many steps in a row may meet the
  // link: go on until steps have both met it and landed.
  for (std::size_t i = 0; i < 300 || ((landed.empty() || met == 0) && i < 5000); ++i) {
    const std::string name = "r" + std::to_string(i) + ".pdf";
    writeText(real / name, "report");
    writeText(other / name, "someone else's");
    // The run is given the file as it is, then named by its usual path.
    auto context = contextFor(real / name);
    context.file = context.file->relocated(inbox / name);
    const std::size_t which = i % steps.size();
    const std::string error = stepErrorText([&] {
      const std::string output = steps[which].run(context, archive);
      landed.push_back({which, name, output});
    });
    if (!error.empty()) {
      ++met;
      EXPECT_EQ(error, sourceReplacedText + (inbox / name).string());
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps, 0);
  EXPECT_GT(met, 0) << "no step met the link: the race was not reached";
  EXPECT_FALSE(landed.empty());

  for (const auto& entry : fs::directory_iterator(other)) {
    SCOPED_TRACE(entry.path());
    EXPECT_EQ(readText(entry.path()), "someone else's");
    EXPECT_TRUE(platform::readFinderTags(entry.path()).empty());
  }
  EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(other), fs::directory_iterator())),
            met + static_cast<int>(landed.size()));
  for (const Landed& done : landed) {
    SCOPED_TRACE(std::string(steps[done.step].name) + " " + done.output);
    const std::string step = steps[done.step].name;
    if (step == "rename") {
      EXPECT_EQ(readText(real / fs::path(done.output).filename()), "report");
    } else if (step == "tag") {
      EXPECT_EQ(platform::readFinderTags(real / done.name), std::vector<std::string>{"Seen"});
    } else if (step == "archive") {
      EXPECT_EQ(enginetest::commandOutput("unzip -p '" + done.output + "'"), "report");
    } else {
      EXPECT_EQ(readText(done.output), "report");
    }
  }
}

// While a file is moved to another disk, another process keeps trading it for a
// link to another file. The move either takes the file, whole, or fails naming
// its path, leaving the file on its disk under one of the two names; what lands
// at the destination is never the link, and no file is lost.
TESTSUPPORT_CHILD_ENTRY_POINT(AFileSwappedForALinkWhileMovedAcrossDisksIsNeverLost) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto diskMount = mountStepTestDisk(place / "disk", 64 << 20);
  const fs::path disk = diskMount->path();
  const fs::path archive = home.home() / "Archive";
  fs::create_directories(archive);
  writeText(disk / "elsewhere.txt", "someone else's");
  const std::string body(256 << 10, 'r');  // long enough to be copied while a swap comes

  std::atomic<int> target = -1;  // the file being swapped, by number; -1 for none
  // Each round of the swapper notes the generation it began in, so that once
  // the target is cleared, a round that began later shows the swaps have ended.
  std::atomic<int> generation = 0, roundBegan = 0, swaps = 0;
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop) {
      const int began = generation;
      const int i = target;
      if (i >= 0) {
        const fs::path file = disk / ("f" + std::to_string(i));
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, (file.string() + "-swap").c_str(), RENAME_EXCHANGE) == 0) {
          ++swaps;
        }
      }
      roundBegan = began;
    }
  });
  int moved = 0, met = 0;
  // The swapper is stopped and joined however the rounds end.
  const auto joinSwapper = [&] {
    stop = true;
    if (swapper.joinable()) swapper.join();
  };
  try {
    for (int i = 0; i < 60 || ((moved == 0 || met == 0) && i < 3000); ++i) {
      const fs::path file = disk / ("f" + std::to_string(i));
      writeText(file, body);
      fs::create_symlink(disk / "elsewhere.txt", file.string() + "-swap");
      auto context = contextFor(file);
      target = i;
      const std::string error = stepErrorText([&] { Steps::moveFile(archive.string(), Policy::skip, context, false); });
      target = -1;
      const int cleared = ++generation;
      while (roundBegan < cleared) std::this_thread::yield();
      SCOPED_TRACE("move " + std::to_string(i) + ": " + error);
      const fs::path landed = archive / file.filename();
      const std::vector<fs::path> places{file, file.string() + "-swap", landed};
      int wholeFiles = 0;
      for (const fs::path& at : places) {
        if (fs::is_regular_file(fs::symlink_status(at)) && readText(at) == body) ++wholeFiles;
      }
      EXPECT_EQ(wholeFiles, 1) << "the file is lost or doubled";
      EXPECT_FALSE(fs::is_symlink(landed)) << "the link went across";
      if (error.empty()) {
        ++moved;
        EXPECT_EQ(readText(landed), body);
      } else {
        ++met;
        EXPECT_EQ(error, sourceReplacedText + file.string());
        EXPECT_FALSE(fs::exists(fs::symlink_status(landed)));
      }
      // A file left on the small disk by a move that met the link is taken
      // away, so that rounds that keep meeting it never fill the disk.
      fs::remove(file);
      fs::remove(file.string() + "-swap");
    }
  } catch (const std::exception& error) {
    ADD_FAILURE() << "a round threw: " << error.what();
  }
  joinSwapper();
  EXPECT_GT(swaps, 0);
  EXPECT_GT(met, 0) << "no move met the link: the race was not reached";
  EXPECT_GT(moved, 0);
  EXPECT_EQ(readText(disk / "elsewhere.txt"), "someone else's");
}

TEST(FlowFileActionsOnDisks, AFileSwappedForALinkWhileMovedAcrossDisksIsNeverLost) {
  testsupport::runChildEntryWithOwnMounts("AFileSwappedForALinkWhileMovedAcrossDisksIsNeverLost");
}

// The room a file takes on its disk.
off_t roomTaken(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<off_t>(st.st_blocks) * 512;
}

// A sparse file of 200 MB holding 2 MB of data, moved or copied onto a disk of
// 16 MB: its copy keeps the holes, so it fits, and reads back the same.
TESTSUPPORT_CHILD_ENTRY_POINT(AMoveAcrossDisksKeepsAFileSparse) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto source = mountStepTestDisk(place / "big", std::size_t(512) << 20);
  const auto small = mountStepTestDisk(place / "small", 16 << 20);
  const off_t size = off_t(200) << 20;
  const std::string data(1 << 20, 'd');
  const off_t dataAt[] = {0, off_t(120) << 20};
  for (const bool isCopy : {true, false}) {
    SCOPED_TRACE(isCopy ? "copy" : "move");
    const fs::path image = source->path() / "disk.img";
    {
      const platform::FileDescriptor out(::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      ASSERT_GE(out.get(), 0);
      for (const off_t at : dataAt) {
        ASSERT_EQ(::pwrite(out.get(), data.data(), data.size(), at), static_cast<ssize_t>(data.size()));
      }
      ASSERT_EQ(::ftruncate(out.get(), size), 0);
    }
    ASSERT_LT(roomTaken(image), off_t(4) << 20) << "this disk keeps no holes";
    auto context = contextFor(image);
    const fs::path folder = small->path() / (isCopy ? "copies" : "moved");
    const std::string error =
        stepErrorText([&] { Steps::transfer(isCopy, folder.string(), Policy::skip, context, false); });
    ASSERT_EQ(error, "");
    const fs::path copy = folder / "disk.img";
    EXPECT_EQ(fs::file_size(copy), static_cast<std::uintmax_t>(size));
    EXPECT_LT(roomTaken(copy), off_t(4) << 20);
    const platform::FileDescriptor in(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    std::string read(data.size(), '\0');
    for (const off_t at : {dataAt[0], dataAt[1], off_t(60) << 20}) {
      ASSERT_EQ(::pread(in.get(), read.data(), read.size(), at), static_cast<ssize_t>(read.size()));
      EXPECT_EQ(read, at == off_t(60) << 20 ? std::string(data.size(), '\0') : data) << at;
    }
    EXPECT_EQ(fs::exists(image), isCopy);
    fs::remove(copy);
  }
}

TEST(FlowFileActionsOnDisks, AMoveAcrossDisksKeepsAFileSparse) {
  testsupport::runChildEntryWithOwnMounts("AMoveAcrossDisksKeepsAFileSparse");
}

// A folder holding one file under two names, and a file with another name
// outside it, moved or copied to another disk: the two names inside stay one
// file, the one whose other name stayed outside is a file of its own.
TESTSUPPORT_CHILD_ENTRY_POINT(AMoveAcrossDisksKeepsHardLinksInTheTree) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto diskMount = mountStepTestDisk(place / "disk", 16 << 20);
  const fs::path archive = home.home() / "Archive";
  for (const bool isCopy : {true, false}) {
    SCOPED_TRACE(isCopy ? "copy" : "move");
    const fs::path project = diskMount->path() / "Project";
    writeText(project / "a.txt", "shared");
    fs::create_directories(project / "sub" / "deeper");
    fs::create_hard_link(project / "a.txt", project / "sub" / "deeper" / "b.txt");
    fs::create_hard_link(project / "a.txt", project / "c.txt");
    writeText(project / "lone.txt", "lone");
    fs::create_hard_link(project / "lone.txt", diskMount->path() / "outside.txt");
    auto context = contextFor(project);
    const fs::path copy = Steps::transfer(isCopy, archive.string(), Policy::renameWithCounter, context, false);
    const auto inode = [](const fs::path& p) { return filesteptest::stepItemStatus(p).st_ino; };
    EXPECT_EQ(inode(copy / "a.txt"), inode(copy / "sub" / "deeper" / "b.txt"));
    EXPECT_EQ(inode(copy / "a.txt"), inode(copy / "c.txt"));
    EXPECT_EQ(fs::hard_link_count(copy / "a.txt"), 3u);
    EXPECT_EQ(fs::hard_link_count(copy / "lone.txt"), 1u);
    EXPECT_EQ(readText(copy / "sub" / "deeper" / "b.txt"), "shared");
    EXPECT_EQ(readText(copy / "lone.txt"), "lone");
    EXPECT_EQ(fs::exists(project), isCopy);
    EXPECT_EQ(readText(diskMount->path() / "outside.txt"), "lone");
    fs::remove_all(project);
    fs::remove(diskMount->path() / "outside.txt");
  }
}

TEST(FlowFileActionsOnDisks, AMoveAcrossDisksKeepsHardLinksInTheTree) {
  testsupport::runChildEntryWithOwnMounts("AMoveAcrossDisksKeepsHardLinksInTheTree");
}

// `overwrite` onto a folder that cannot be removed whole (a disk mounted inside
// it, a folder in it that may not be changed), by a move or a copy, from the
// same disk or another: the step fails saying what stayed where, the old folder
// stays as it was, the new one where it was, and nothing hidden is left beside
// them.
TESTSUPPORT_CHILD_ENTRY_POINT(AnOverwriteThatCannotRemoveTheOldFolderChangesNothing) {
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const auto otherDisk = mountStepTestDisk(place / "disk", 16 << 20);
  const fs::path archive = home.home() / "Archive";
  const fs::path old = archive / "proj";
  const fs::path blocker = old / "m-inner";
  // What keeps the old folder from being removed whole, each in its turn, with
  // the reason the step gives. Each puts a file in the blocking folder and says
  // whether it blocks here.
  std::unique_ptr<filesteptest::StepTestMount> mounted;
  std::unique_ptr<testsupport::ScopedUnwritable> unwritable;
  struct Blocker {
    const char* what;
    std::function<bool()> put;
    std::string reason;
  } blockers[] = {
      {"a disk mounted inside",
       [&] {
         mounted = mountStepTestDisk(blocker, 1 << 20);
         writeText(blocker / "kept.txt", "kept");
         return true;
       },
       "Device or resource busy"},
      {"a folder that may not be changed",
       [&] {
         mounted.reset();
         writeText(blocker / "kept.txt", "kept");
         unwritable = std::make_unique<testsupport::ScopedUnwritable>(blocker);
         return unwritable->binds();
       },
       std::generic_category().message(::geteuid() == 0 ? EPERM : EACCES)},
  };
  const fs::path sources[] = {home.home() / "src" / "proj", otherDisk->path() / "proj"};
  for (const Blocker& b : blockers) {
    writeText(old / "a-old.txt", "old");
    writeText(old / "z-old.txt", "old");
    fs::create_directories(blocker);
    if (!b.put()) continue;  // nothing blocks here
    const std::vector<std::string> oldNames = testsupport::namesIn(old);
    for (const fs::path& source : sources) {
      for (const bool isCopy : {true, false}) {
        SCOPED_TRACE(std::string(b.what) + (isCopy ? ", copy from " : ", move from ") + source.string());
        writeText(source / "new.txt", "new");
        auto context = contextFor(source);
        const std::string error =
            fileActionError([&] { Steps::transfer(isCopy, archive.string(), Policy::overwrite, context, false); });
        EXPECT_EQ(error, "Nothing was replaced: '" + blocker.string() + "' cannot be removed (" + b.reason + "), so '" +
                             old.string() + "' stays as it was and '" + source.string() + "' stays where it was");
        EXPECT_EQ(testsupport::namesIn(archive), std::vector<std::string>{"proj"});
        EXPECT_EQ(testsupport::namesIn(old), oldNames);
        EXPECT_EQ(readText(old / "a-old.txt"), "old");
        EXPECT_EQ(readText(blocker / "kept.txt"), "kept");
        EXPECT_EQ(testsupport::namesIn(source), std::vector<std::string>{"new.txt"});
        EXPECT_EQ(testsupport::namesIn(source.parent_path()), std::vector<std::string>{"proj"});
      }
    }
  }
}

TEST(FlowFileActionsOnDisks, AnOverwriteThatCannotRemoveTheOldFolderChangesNothing) {
  testsupport::runChildEntryWithOwnMounts("AnOverwriteThatCannotRemoveTheOldFolderChangesNothing");
}

}  // namespace
}  // namespace zivuzove
