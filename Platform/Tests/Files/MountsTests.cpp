#include "Platform/Files/Mounts.hpp"

#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::fileops::HeldFolder;
namespace mounts = platform::mounts;

// Undoes the case's mounts before its temporary folder is removed, however the
// case ends, so that removing it neither fails on a busy mount point nor leaves
// the folder behind.
struct MountsUndoneAtEnd {
  std::vector<fs::path> points;
  MountsUndoneAtEnd() = default;
  MountsUndoneAtEnd(const MountsUndoneAtEnd&) = delete;
  MountsUndoneAtEnd& operator=(const MountsUndoneAtEnd&) = delete;
  ~MountsUndoneAtEnd() {
    for (auto point = points.rbegin(); point != points.rend(); ++point) ::umount2(point->c_str(), MNT_DETACH);
  }
};

// A disk of its own (a tmpfs, mounted where the path has a space, which the
// mount table writes as "\040") seen through a linked folder and through a bind
// mount of one of its folders: each reaches the folder from the disk's own
// mount. With the disk's own mount gone, the bind mount is the top there is. A
// bind mount of the temporary folder's own disk reaches the folder through the
// mount that holds the temporary folder, and a folder of another disk is not
// reached through it.
TESTSUPPORT_CHILD_ENTRY_POINT(MountsReachAFolderFromItsDisksTop) {
  testsupport::TempDir place;
  MountsUndoneAtEnd mounted;
  const fs::path disk = place / "my disk";
  fs::create_directories(disk);
  ASSERT_TRUE(testsupport::mountSmallDisk(disk, 1 << 20));
  mounted.points.push_back(disk);
  fs::create_directories(disk / "projects" / "p1");
  fs::create_directory_symlink(disk / "projects" / "p1", place / "link");
  fs::create_directories(place / "bound");
  ASSERT_EQ(::mount((disk / "projects").c_str(), (place / "bound").c_str(), nullptr, MS_BIND, nullptr), 0);
  mounted.points.push_back(place / "bound");

  for (const fs::path& way : {place / "link", place / "bound" / "p1", disk / "projects" / "p1"}) {
    SCOPED_TRACE(way);
    const auto reached = mounts::fromFileSystemTop(HeldFolder::open(way));
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->top, disk);
    EXPECT_EQ(reached->folder.path(), disk / "projects" / "p1");
  }

  const fs::path data = place / "data";
  fs::create_directories(data / "inner");
  fs::create_directories(place / "rebound");
  ASSERT_EQ(::mount(data.c_str(), (place / "rebound").c_str(), nullptr, MS_BIND, nullptr), 0);
  mounted.points.push_back(place / "rebound");
  const HeldFolder placeFolder = HeldFolder::open(place.path());
  const auto through = mounts::throughMountOf(HeldFolder::open(place / "rebound" / "inner"), placeFolder.descriptor());
  ASSERT_TRUE(through);
  EXPECT_EQ(through->path(), data / "inner");
  EXPECT_FALSE(mounts::throughMountOf(HeldFolder::open(place / "bound" / "p1"), placeFolder.descriptor()));

  ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
  const auto onlyBound = mounts::fromFileSystemTop(HeldFolder::open(place / "bound" / "p1"));
  ASSERT_TRUE(onlyBound);
  EXPECT_EQ(onlyBound->top, place / "bound");
  EXPECT_EQ(onlyBound->folder.path(), place / "bound" / "p1");
}

TEST(Mounts, AFolderIsReachedFromItsDisksTop) {
  testsupport::runChildEntryWithOwnMounts("MountsReachAFolderFromItsDisksTop");
}

// LeakSanitizer looks for leaks through /proc when the program ends: where it
// watches, it looks now, before /proc goes, and not again at the end.
void checkLeaksWhileProcIsThere() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
  __lsan_do_leak_check();
#endif
#endif
}

// Without /proc (no mount table, no descriptor paths) the top is found by
// climbing from the folder's real path while the kernel says the mount is the
// same: a bind mount of a folder of the same disk as what holds it is a top of
// its own, as a disk is.
TESTSUPPORT_CHILD_ENTRY_POINT(MountsFindATopWithoutProc) {
  testsupport::TempDir place;
  MountsUndoneAtEnd mounted;
  fs::create_directories(place / "data" / "projects" / "p1");
  fs::create_directories(place / "bound");
  ASSERT_EQ(::mount((place / "data").c_str(), (place / "bound").c_str(), nullptr, MS_BIND, nullptr), 0);
  mounted.points.push_back(place / "bound");
  const fs::path disk = place / "disk";
  fs::create_directories(disk);
  ASSERT_TRUE(testsupport::mountSmallDisk(disk, 1 << 20));
  mounted.points.push_back(disk);
  fs::create_directories(disk / "projects" / "p1");
  fs::create_directory_symlink(disk / "projects" / "p1", place / "link");
  checkLeaksWhileProcIsThere();
  if (::umount2("/proc", MNT_DETACH) != 0) GTEST_SKIP() << "/proc cannot be unmounted here";
  ASSERT_TRUE(mounts::readMountTable().empty());

  const std::pair<fs::path, fs::path> cases[] = {
      {place / "bound" / "projects" / "p1", place / "bound"},
      {place / "link", disk},
  };
  for (const auto& [way, top] : cases) {
    SCOPED_TRACE(way);
    const auto reached = mounts::fromFileSystemTop(HeldFolder::open(way));
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->top, top);
  }
}

TEST(Mounts, ATopIsFoundWithoutProc) { testsupport::runChildEntryWithOwnMounts("MountsFindATopWithoutProc"); }

}  // namespace
