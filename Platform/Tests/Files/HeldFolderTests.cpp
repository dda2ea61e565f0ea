#include "Platform/Files/HeldFolder.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace {

namespace fs = std::filesystem;
using platform::fileops::HeldFolder;
using platform::fileops::LinkLeavesFolder;
using testsupport::TempDir;

ino_t inodeOfHeld(int fd) {
  struct stat st {};
  EXPECT_EQ(::fstat(fd, &st), 0);
  return st.st_ino;
}

ino_t inodeAtPath(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// The folder below a held one is reached part by part: real folders are made
// where missing, a link is followed to a folder inside however it is written,
// and one that leads out, or nowhere, is named and nothing is made beyond it.
TEST(HeldFolder, WithinFollowsOnlyLinksThatStayInside) {
  TempDir dir;
  const fs::path disk = dir / "disk";
  const fs::path outside = dir / "outside";
  fs::create_directories(disk / "2025");
  fs::create_directories(outside);
  fs::create_directory_symlink(disk, dir / "Sorted");  // the held folder is itself a link
  const fs::path folder = dir / "Sorted";
  fs::create_directory_symlink("2025", disk / "latest");
  fs::create_directory_symlink(folder / "2025", disk / "current");  // absolute, but inside
  fs::create_directory_symlink("..", disk / "2025" / "up");         // the folder itself
  fs::create_directory_symlink(outside, disk / "away");
  fs::create_directory_symlink("../..", disk / "2025" / "upAndOut");
  fs::create_directory_symlink(outside / "missing", disk / "dangling");

  const HeldFolder held = HeldFolder::open(folder);
  const std::pair<fs::path, std::optional<fs::path>> cases[] = {
      {"2025/made", std::nullopt},
      {"latest/made", std::nullopt},
      {"current/deeper", std::nullopt},
      {"2025/up/2025", std::nullopt},
      {".", std::nullopt},
      {"away/made", folder / "away"},
      {"2025/upAndOut", folder / "2025" / "upAndOut"},
      {"dangling/made", folder / "dangling"},
  };
  for (const auto& [below, leaving] : cases) {
    SCOPED_TRACE(below);
    try {
      const HeldFolder reached = held.within(below, true);
      EXPECT_FALSE(leaving) << "followed a link out";
      EXPECT_EQ(reached.path(), (folder / below).lexically_normal().string().ends_with("/")
                                    ? (folder / below).lexically_normal().parent_path()
                                    : (folder / below).lexically_normal());
      EXPECT_EQ(inodeOfHeld(reached.descriptor()), inodeAtPath(folder / below));
    } catch (const LinkLeavesFolder& error) {
      EXPECT_EQ(error.link(), leaving);
    }
  }
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_THROW(held.within("..", true), fs::filesystem_error);
  EXPECT_THROW(held.within("none/deeper", false), fs::filesystem_error);
  EXPECT_FALSE(fs::exists(disk / "none"));
}

// What is held is the folder opened: its path renamed away and a link to
// another folder put in its place afterwards sends nothing there, neither
// through the held folder nor through its descriptor's path, which another
// program (a shell here) can write by.
TEST(HeldFolder, AFolderSwappedAfterItWasOpenedStillReceives) {
  TempDir dir;
  fs::create_directories(dir / "Archive");
  fs::create_directories(dir / "outside");
  const HeldFolder held = HeldFolder::open(dir / "Archive");
  fs::rename(dir / "Archive", dir / "moved");
  fs::create_directory_symlink(dir / "outside", dir / "Archive");

  held.within("2025", true);
  EXPECT_TRUE(fs::is_directory(dir / "moved" / "2025"));
  EXPECT_NE(held.descriptorPath(), held.path());
  const std::string written = "echo written > '" + (held.descriptorPath() / "note.txt").string() + "'";
  EXPECT_EQ(std::system(written.c_str()), 0);
  EXPECT_EQ(testsupport::readText(dir / "moved" / "note.txt"), "written\n");
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  EXPECT_THROW(HeldFolder::open(dir / "nothing"), fs::filesystem_error);
}

}  // namespace
