#include "Platform/Files/TreeCopy.hpp"

#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Files/FinderTagWriter.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::fileops::copyTree;
using platform::fileops::ItemPlace;
using platform::fileops::removeCopied;
using testsupport::namesIn;
using testsupport::readText;
using testsupport::TempDir;
using testsupport::writeText;

struct stat copiedStatus(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

void setCopyTimes(const fs::path& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every kind of item is copied as what it is, with its mode, its times and its
// tags; a folder that its own mode makes read-only is still filled.
TEST(TreeCopy, EachKindIsCopiedAsWhatItIsWithItsModeTimesAndTags) {
  TempDir dir;
  const fs::path from = dir / "from";
  writeText(from / "script.sh", "#!/bin/sh\n");
  ::chmod((from / "script.sh").c_str(), 0751);
  platform::writeFinderTags(from / "script.sh", {"Red"});
  const bool tagsHere = !platform::readFinderTags(from / "script.sh").empty();
  ASSERT_EQ(::mkfifo((from / "pipe").c_str(), 0600), 0);
  ::chmod((from / "pipe").c_str(), 0620);
  testsupport::makeSocketAt(from / "socket");
  fs::create_symlink("script.sh", from / "link");
  writeText(from / "sealed" / "inside.txt", "inside");
  ::chmod((from / "sealed").c_str(), 0500);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod((from / "null").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
  }
  for (const char* name : {"script.sh", "pipe", "socket", "link", "sealed/inside.txt", "sealed", ""}) {
    setCopyTimes(from / name, 1300000000 + static_cast<std::time_t>(std::string(name).size()));
  }

  copyTree(ItemPlace::atPath(from), ItemPlace::atPath(dir / "to"), {});
  const fs::path to = dir / "to";
  ::chmod((from / "sealed").c_str(), 0700);
  EXPECT_EQ(readText(to / "script.sh"), "#!/bin/sh\n");
  EXPECT_EQ(copiedStatus(to / "script.sh").st_mode & 07777, 0751u);
  if (tagsHere) {
    EXPECT_EQ(platform::readFinderTags(to / "script.sh"), std::vector<std::string>{"Red"});
  }
  EXPECT_TRUE(S_ISFIFO(copiedStatus(to / "pipe").st_mode));
  EXPECT_EQ(copiedStatus(to / "pipe").st_mode & 07777, 0620u);
  EXPECT_TRUE(S_ISSOCK(copiedStatus(to / "socket").st_mode));
  EXPECT_EQ(fs::read_symlink(to / "link"), "script.sh");
  EXPECT_EQ(copiedStatus(to / "sealed").st_mode & 07777, 0500u);
  EXPECT_EQ(readText(to / "sealed" / "inside.txt"), "inside");
  if (root) {
    EXPECT_TRUE(S_ISCHR(copiedStatus(to / "null").st_mode));
    EXPECT_EQ(copiedStatus(to / "null").st_rdev, makedev(1, 3));
  }
  for (const char* name : {"script.sh", "pipe", "socket", "link", "sealed/inside.txt", "sealed", ""}) {
    EXPECT_EQ(copiedStatus(to / name).st_mtim.tv_sec, 1300000000 + static_cast<std::time_t>(std::string(name).size()))
        << name;
  }
  ::chmod((to / "sealed").c_str(), 0700);
}

// A move keeps the owner; a copy belongs to whoever copies, and drops the
// set-user-ID bit of a file whose owner it does not keep.
TEST(TreeCopy, AMoveKeepsTheOwnerACopyDropsTheSetIDBitsItWouldGiveAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
  TempDir dir;
  writeText(dir / "tool", "tool");
  ASSERT_EQ(::chown((dir / "tool").c_str(), 4242, 4243), 0);
  ASSERT_EQ(::chmod((dir / "tool").c_str(), 06755), 0);

  copyTree(ItemPlace::atPath(dir / "tool"), ItemPlace::atPath(dir / "kept"), {.keepOwner = true});
  EXPECT_EQ(copiedStatus(dir / "kept").st_uid, 4242u);
  EXPECT_EQ(copiedStatus(dir / "kept").st_gid, 4243u);
  EXPECT_EQ(copiedStatus(dir / "kept").st_mode & 07777, 06755u);

  copyTree(ItemPlace::atPath(dir / "tool"), ItemPlace::atPath(dir / "mine"), {.keepOwner = false});
  EXPECT_EQ(copiedStatus(dir / "mine").st_uid, 0u);
  EXPECT_EQ(copiedStatus(dir / "mine").st_mode & 07777, 0755u);
}

// After a copy, only what was copied and has not changed since is removed; what
// arrived, what changed and what took a copied item's name stay, with the
// folders holding them, and are named. The copy of a file that changed is a
// snapshot torn at some moment of the change: it goes, so that only the source
// holds the file; the copy of one that another took the name of is whole.
TEST(TreeCopy, RemovingWhatWasCopiedLeavesWhatArrivedOrChanged) {
  TempDir dir;
  const fs::path from = dir / "from";
  const fs::path to = dir / "to";
  for (const char* name : {"same.txt", "grown.txt", "touched.txt", "replaced.txt", "gone.txt", "sub/same.txt"}) {
    writeText(from / name, "copied");
  }
  writeText(from / "whole" / "a.txt", "a");
  writeText(from / "sub" / "grown.txt", "copied");
  const auto copied = copyTree(ItemPlace::atPath(from), ItemPlace::atPath(to), {});

  writeText(from / "new.txt", "arrived");
  writeText(from / "sub" / "late.txt", "arrived");
  writeText(from / "grown.txt", "copied and more");
  writeText(from / "sub" / "grown.txt", "copied and more");
  setCopyTimes(from / "touched.txt", 1300000000);
  writeText(from / "replacement", "copied");  // saved as editors save: a new file renamed over the old
  fs::rename(from / "replacement", from / "replaced.txt");
  fs::remove(from / "gone.txt");

  const std::vector<fs::path> stayed = removeCopied(ItemPlace::atPath(from), ItemPlace::atPath(to), copied);
  EXPECT_EQ(stayed,
            (std::vector<fs::path>{from / "grown.txt", from / "new.txt", from / "replaced.txt",
                                   from / "sub" / "grown.txt", from / "sub" / "late.txt", from / "touched.txt"}));
  EXPECT_EQ(namesIn(from), (std::vector<std::string>{"grown.txt", "new.txt", "replaced.txt", "sub", "touched.txt"}));
  EXPECT_EQ(namesIn(from / "sub"), (std::vector<std::string>{"grown.txt", "late.txt"}));
  EXPECT_EQ(readText(from / "grown.txt"), "copied and more");
  EXPECT_EQ(namesIn(to), (std::vector<std::string>{"gone.txt", "replaced.txt", "same.txt", "sub", "whole"}));
  EXPECT_EQ(namesIn(to / "sub"), std::vector<std::string>{"same.txt"});

  // With nothing new, all goes.
  const auto again = copyTree(ItemPlace::atPath(from), ItemPlace::atPath(dir / "again"), {});
  EXPECT_TRUE(removeCopied(ItemPlace::atPath(from), ItemPlace::atPath(dir / "again"), again).empty());
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(readText(dir / "again" / "grown.txt"), "copied and more");

  // A file moved alone that changed stays, its copy goes, and the move fails
  // for it: nothing was moved.
  writeText(dir / "single.txt", "copied");
  const ItemPlace single = ItemPlace::atPath(dir / "single.txt");
  const ItemPlace copy = ItemPlace::atPath(dir / "copy.txt");
  const auto copiedSingle = copyTree(single, copy, {});
  writeText(dir / "single.txt", "copied and more");
  try {
    platform::fileops::finishMove(single, copy, copiedSingle);
    ADD_FAILURE() << "a move of a file that changed was finished";
  } catch (const platform::fileops::NotMovedInUse& error) {
    EXPECT_EQ(error.reason(), platform::fileops::NotMovedInUse::Reason::changedWhileCopied);
    EXPECT_EQ(error.source(), dir / "single.txt");
    EXPECT_EQ(error.destination(), dir / "copy.txt");
  }
  EXPECT_EQ(readText(dir / "single.txt"), "copied and more");
  EXPECT_FALSE(fs::exists(dir / "copy.txt"));
}

// A copy that fails names the item that failed, where it was going and why, and
// leaves no part of itself; an item already at the destination is never taken
// for part of the copy.
TEST(TreeCopy, AFailedCopyNamesTheItemAndTheReasonAndLeavesNothing) {
  TempDir dir;
  const fs::path from = dir / "from";
  writeText(from / "small.txt", "small");
  writeText(from / "deep" / "big.bin", std::string(256 * 1024, 'b'));
  try {
    testsupport::ScopedFileSizeLimit limit(64 * 1024);
    copyTree(ItemPlace::atPath(from), ItemPlace::atPath(dir / "to"), {});
    ADD_FAILURE() << "a copy past the size limit succeeded";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::file_too_large);
    EXPECT_EQ(error.path1(), from / "deep" / "big.bin");
    EXPECT_EQ(error.path2(), dir / "to" / "deep" / "big.bin");
  }
  EXPECT_FALSE(fs::exists(dir / "to"));

  writeText(dir / "taken", "someone's");
  EXPECT_THROW(copyTree(ItemPlace::atPath(from), ItemPlace::atPath(dir / "taken"), {}), fs::filesystem_error);
  EXPECT_EQ(readText(dir / "taken"), "someone's");
}

// A copy that fails after some of its folders were finished read-only (as
// their originals are) is still removed whole, for a user whom those folders'
// modes stop as they stop anyone but root.
TEST(TreeCopy, AFailedCopyWithReadOnlyFoldersIsRemovedWhole) {
  TempDir dir;
  const fs::path from = dir / "from";
  for (int i = 0; i < 4; ++i) writeText(from / ("sealed" + std::to_string(i)) / "one.txt", "one");
  // The folder copied last holds a file too big to copy: every other one is
  // finished, and sealed, when the copy fails.
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(from)) listed.push_back(entry.path().filename().string());
  writeText(from / listed.back() / "big.bin", std::string(256 * 1024, 'b'));
  for (const std::string& name : listed) ASSERT_EQ(::chmod((from / name).c_str(), 0555), 0);
  constexpr uid_t user = 4242;
  if (::geteuid() == 0) {
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0);
    }
    ASSERT_EQ(::chown(dir.path().c_str(), user, user), 0);
  }

  const bool failedAsItShould = testsupport::runInChildProcess([&] {
    if (::geteuid() == 0 && (::setgid(user) != 0 || ::setuid(user) != 0)) throw std::runtime_error("cannot drop root");
    testsupport::ScopedFileSizeLimit limit(64 * 1024);
    try {
      copyTree(ItemPlace::atPath(from), ItemPlace::atPath(dir / "to"), {});
    } catch (const fs::filesystem_error& error) {
      if (error.code() == std::errc::file_too_large) return;
    }
    throw std::runtime_error("the copy did not fail for the file's size");
  });
  EXPECT_TRUE(failedAsItShould);
  EXPECT_FALSE(fs::exists(dir / "to"));
  for (const std::string& name : listed) ::chmod((from / name).c_str(), 0755);
  if (fs::exists(dir / "to")) {
    for (const auto& entry : fs::recursive_directory_iterator(dir / "to")) ::chmod(entry.path().c_str(), 0755);
  }
}

// A copy's folder stands in the destination's folder, which another user may
// write to. One who moves it aside while it is being filled and puts a folder
// of their own in its place, holding someone's files, loses none of those when
// the copy then fails: only what the copier made is removed. The copier is held
// up by a lease on a file it copies, so the folders trade places while it waits,
// and a file after that one is too big to copy.
TEST(TreeCopy, AFailedCopyRemovesOnlyWhatItMade) {
  TempDir dir;
  const fs::path from = dir / "from";
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) writeText(from / name, name);
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(from)) listed.push_back(entry.path().filename().string());
  writeText(from / listed.back(), std::string(256 * 1024, 'b'));
  const fs::path inbox = dir / "inbox";
  fs::create_directory(inbox);
  std::signal(SIGIO, SIG_IGN);  // the lease's break is watched for, not signalled
  const int lease = ::open((from / listed.front()).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lease, 0);
  if (::fcntl(lease, F_SETLEASE, F_WRLCK) != 0) GTEST_SKIP() << "no file leases here";

  testsupport::ScopedFileSizeLimit limit(64 * 1024);
  std::thread copier([&] {
    EXPECT_THROW(copyTree(ItemPlace::atPath(from), ItemPlace::atPath(inbox / "box"), {}), fs::filesystem_error);
  });
  ASSERT_TRUE(testsupport::eventually([&] { return ::fcntl(lease, F_GETLEASE) != F_WRLCK; }, std::chrono::seconds(20)))
      << "the copy never opened the leased file";
  fs::rename(inbox / "box", inbox / ".moved");
  writeText(inbox / ".theirs" / "kept.txt", "someone's");
  fs::rename(inbox / ".theirs", inbox / "box");
  ::fcntl(lease, F_SETLEASE, F_UNLCK);
  ::close(lease);
  copier.join();

  EXPECT_TRUE(fs::exists(inbox / "box" / "kept.txt")) << "the failed copy removed what it did not make";
}

// A node the copier makes (a FIFO here) stands in the destination's folder,
// which another user may write to. One who puts a link to someone else's file
// in its place the moment it appears (as a watcher of the folder can) changes
// nothing of that file: not its owner, mode or times.
TEST(TreeCopy, ALinkPutInPlaceOfAMadeNodeRedirectsNothing) {
  TempDir dir;
  const fs::path victim = dir / "victim";
  writeText(victim, "secret");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  setCopyTimes(victim, 1200000000);
  const struct stat before = copiedStatus(victim);
  const fs::path pipe = dir / "from" / "pipe";
  fs::create_directories(pipe.parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(pipe.c_str(), 0666), 0);
  setCopyTimes(pipe, 1300000000);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(pipe.c_str(), 4242, 4242), 0);
  }
  const fs::path inbox = dir / "inbox";
  fs::create_directory(inbox);

  int swapped = 0;
  for (int round = 0; round < 400; ++round) {
    fs::remove(inbox / "pipe");
    fs::create_symlink(victim, inbox / ".swap");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, inbox.c_str(), IN_CREATE), 0);
    std::thread swapper([&] {
      alignas(inotify_event) char events[4096];
      for (;;) {
        const ssize_t got = ::read(watch, events, sizeof events);
        if (got <= 0) return;
        for (char* at = events; at < events + got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(at);
          if (event->len > 0 && std::string(event->name) == "pipe") {
            swapped += ::rename((inbox / ".swap").c_str(), (inbox / "pipe").c_str()) == 0 ? 1 : 0;
            return;
          }
          at += sizeof(inotify_event) + event->len;
        }
      }
    });
    try {
      copyTree(ItemPlace::atPath(pipe), ItemPlace::atPath(inbox / "pipe"), {.keepOwner = root});
    } catch (const fs::filesystem_error&) {
      // The copy may see what was put in its place and stop; either is fine.
    }
    swapper.join();
    ::close(watch);
    const struct stat after = copiedStatus(victim);
    ASSERT_EQ(after.st_mode, before.st_mode) << "round " << round;
    ASSERT_EQ(after.st_uid, before.st_uid) << "round " << round;
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "round " << round;
  }
  EXPECT_GT(swapped, 0);
}

// Removing a folder never empties a disk mounted inside it: that fails, naming
// where the disk is mounted, and what the disk holds stays.
TESTSUPPORT_CHILD_ENTRY_POINT(RemovingAFolderStopsAtADiskMountedInIt) {
  TempDir dir;
  writeText(dir / "box" / "doc.txt", "doc");
  fs::create_directories(dir / "box" / "card");
  ASSERT_TRUE(testsupport::mountSmallDisk(dir / "box" / "card", 1 << 20));
  writeText(dir / "box" / "card" / "photo.jpg", "pixels");
  try {
    platform::fileops::removeTree(ItemPlace::atPath(dir / "box"));
    ADD_FAILURE() << "a folder holding a mounted disk was removed";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::device_or_resource_busy);
    EXPECT_EQ(error.path1(), dir / "box" / "card");
  }
  EXPECT_EQ(readText(dir / "box" / "card" / "photo.jpg"), "pixels");
  ::umount2((dir / "box" / "card").c_str(), MNT_DETACH);
}

TEST(TreeCopy, RemovingAFolderStopsAtADiskMountedInIt) {
  testsupport::runChildEntryWithOwnMounts("RemovingAFolderStopsAtADiskMountedInIt");
}

// A tag that another program keeps rewriting, longer and shorter, while the file
// is copied reaches the copy whole, as one of the values it had: a value that
// grew between asking for its size and reading it is read again.
TEST(TreeCopy, AnAttributeChangingSizeWhileCopiedArrivesWhole) {
  TempDir dir;
  const fs::path file = dir / "tagged.txt";
  writeText(file, "tagged");
  const std::string shortValue = "a", longValue(3000, 'b');
  if (::setxattr(file.c_str(), "user.xdg.tags", shortValue.data(), shortValue.size(), 0) != 0) {
    GTEST_SKIP() << "no user attributes on this file system";
  }
  std::atomic<bool> stop = false;
  std::thread rewriter([&] {
    for (bool longer = true; !stop; longer = !longer) {
      const std::string& value = longer ? longValue : shortValue;
      ::setxattr(file.c_str(), "user.xdg.tags", value.data(), value.size(), 0);
    }
  });
  int missing = 0, torn = 0;
  for (int round = 0; round < 8000; ++round) {
    const fs::path copy = dir / ("copy" + std::to_string(round));
    try {
      copyTree(ItemPlace::atPath(file), ItemPlace::atPath(copy), {});
    } catch (const fs::filesystem_error& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    std::string value(4096, '\0');
    const ssize_t length = ::getxattr(copy.c_str(), "user.xdg.tags", value.data(), value.size());
    if (length < 0) {
      ++missing;
    } else if (value.substr(0, static_cast<std::size_t>(length)) != shortValue &&
               value.substr(0, static_cast<std::size_t>(length)) != longValue) {
      ++torn;
    }
    fs::remove(copy);
  }
  stop = true;
  rewriter.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(torn, 0);
}

}  // namespace
