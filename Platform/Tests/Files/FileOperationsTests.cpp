#include "Platform/Files/FileOperations.hpp"

#include "Platform/Text/Text.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace platform::fileops;
using testsupport::namesIn;
using testsupport::readText;
using testsupport::ScopedFileSizeLimit;
using testsupport::TempDir;
using testsupport::writeText;

ino_t inodeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

using Replace = void (*)(const fs::path&, const fs::path&);
const std::pair<const char*, Replace> replacers[] = {{"move", &moveItemReplacing}, {"copy", &copyItemReplacing}};

// A file never takes a folder's place, nor a folder a file's: nothing is removed.
TEST(FileOperationsTest, ReplacingRefusesAnItemOfTheOtherKind) {
  for (const auto& [name, replace] : replacers) {
    SCOPED_TRACE(name);
    TempDir dir;
    writeText(dir / "file", "incoming");
    writeText(dir / "taken" / "inside.txt", "kept");
    try {
      replace(dir / "file", dir / "taken");
      ADD_FAILURE() << "a folder was replaced by a file";
    } catch (const fs::filesystem_error& error) {
      EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
    EXPECT_EQ(readText(dir / "taken" / "inside.txt"), "kept");

    fs::create_directories(dir / "folder");
    writeText(dir / "folder" / "a", "a");
    try {
      replace(dir / "folder", dir / "file");
      ADD_FAILURE() << "a file was replaced by a folder";
    } catch (const fs::filesystem_error& error) {
      EXPECT_EQ(error.code(), std::errc::not_a_directory);
    }
    EXPECT_EQ(readText(dir / "file"), "incoming");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"file", "folder", "taken"}));
  }
}

TEST(FileOperationsTest, AFileTakesAFilesPlaceAndTheRestStaysAsItWas) {
  TempDir dir;
  writeText(dir / "new", "new");
  writeText(dir / "old", "old");
  const ino_t moved = inodeOf(dir / "new");
  moveItemReplacing(dir / "new", dir / "old");
  EXPECT_EQ(readText(dir / "old"), "new");
  EXPECT_EQ(inodeOf(dir / "old"), moved) << "a move on one file system renames, it does not copy";
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"old"});

  writeText(dir / "source", "copied");
  copyItemReplacing(dir / "source", dir / "old");
  EXPECT_EQ(readText(dir / "old"), "copied");
  EXPECT_EQ(readText(dir / "source"), "copied");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"old", "source"}));

  // Nothing in the way: the plain move and copy.
  moveItemReplacing(dir / "source", dir / "fresh");
  EXPECT_EQ(readText(dir / "fresh"), "copied");
  EXPECT_THROW(moveItemReplacing(dir / "fresh", dir / "fresh"), fs::filesystem_error);
  EXPECT_EQ(readText(dir / "fresh"), "copied");
}

// rename(2) does nothing when both names are one file; a move onto another name
// of the source still leaves only the destination, and a copy onto it makes a
// file of its own, never emptying the source. One entry reached through a linked
// folder, or two names in one folder, are refused whole.
TEST(FileOperationsTest, ReplacingAnotherNameOfTheSameFile) {
  TempDir dir;
  writeText(dir / "in" / "doc.txt", "precious");
  fs::create_directories(dir / "Sorted");
  fs::create_hard_link(dir / "in" / "doc.txt", dir / "Sorted" / "doc.txt");
  moveItemReplacing(dir / "in" / "doc.txt", dir / "Sorted" / "doc.txt");
  EXPECT_EQ(namesIn(dir / "in"), std::vector<std::string>{});
  EXPECT_EQ(readText(dir / "Sorted" / "doc.txt"), "precious");

  fs::create_hard_link(dir / "Sorted" / "doc.txt", dir / "in" / "doc.txt");
  copyItemReplacing(dir / "in" / "doc.txt", dir / "Sorted" / "doc.txt");
  EXPECT_NE(inodeOf(dir / "in" / "doc.txt"), inodeOf(dir / "Sorted" / "doc.txt"));
  EXPECT_EQ(readText(dir / "in" / "doc.txt"), "precious");
  EXPECT_EQ(readText(dir / "Sorted" / "doc.txt"), "precious");
  EXPECT_EQ(namesIn(dir / "Sorted"), std::vector<std::string>{"doc.txt"});

  fs::create_directory_symlink(dir / "in", dir / "Linked");
  fs::create_hard_link(dir / "in" / "doc.txt", dir / "in" / "same.txt");
  EXPECT_TRUE(sameEntry(dir / "in" / "doc.txt", dir / "Linked" / "doc.txt"));
  EXPECT_TRUE(sameEntry(dir / "in" / "doc.txt", dir / "in" / "same.txt"));
  EXPECT_FALSE(sameEntry(dir / "in" / "doc.txt", dir / "Sorted" / "doc.txt"));
  for (const auto& [name, replace] : replacers) {
    SCOPED_TRACE(name);
    for (const fs::path& other : {dir / "Linked" / "doc.txt", dir / "in" / "same.txt"}) {
      try {
        replace(dir / "in" / "doc.txt", other);
        ADD_FAILURE() << "replaced " << other;
      } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::invalid_argument);
      }
    }
    EXPECT_EQ(namesIn(dir / "in"), (std::vector<std::string>{"doc.txt", "same.txt"}));
    EXPECT_EQ(readText(dir / "in" / "doc.txt"), "precious");
  }
}

TEST(FileOperationsTest, AFolderTakesAFoldersPlaceWhole) {
  for (const auto& [name, replace] : replacers) {
    SCOPED_TRACE(name);
    TempDir dir;
    writeText(dir / "new" / "a.txt", "new a");
    writeText(dir / "old" / "a.txt", "old a");
    writeText(dir / "old" / "b.txt", "old b");
    replace(dir / "new", dir / "old");
    EXPECT_EQ(namesIn(dir / "old"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(readText(dir / "old" / "a.txt"), "new a");
    const std::vector<std::string> left =
        std::string(name) == "move" ? std::vector<std::string>{"old"} : std::vector<std::string>{"new", "old"};
    EXPECT_EQ(namesIn(dir.path()), left);
  }
}

// A replacement that cannot be written whole leaves the old item as it was, and
// no part of the new one behind: across file systems a move is a copy first.
// The failure names the old item, where the user knows it, not the hidden
// copy begun beside it.
TEST(FileOperationsTest, AReplacementThatFailsPartWayKeepsTheOldItem) {
  TempDir dir;
  const std::string big(256 * 1024, 'n');
  writeText(dir / "big", big);
  writeText(dir / "old", "old");
  {
    ScopedFileSizeLimit limit(64 * 1024);
    try {
      copyItemReplacing(dir / "big", dir / "old");
      ADD_FAILURE() << "a copy past the size limit replaced the old item";
    } catch (const platform::fileops::CopyNotMade& error) {
      EXPECT_EQ(error.destination(), dir / "old");
      EXPECT_EQ(error.source(), dir / "big");
      EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
  }
  EXPECT_EQ(readText(dir / "old"), "old");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"big", "old"}));

  struct stat shm {
  }, here{};
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system here";
  }
  const fs::path away = fs::path("/dev/shm") / ("zz-replace-" + std::to_string(getpid()));
  writeText(away / "big", big);
  {
    ScopedFileSizeLimit limit(64 * 1024);
    EXPECT_THROW(moveItemReplacing(away / "big", dir / "old"), platform::fileops::CopyNotMade);
  }
  EXPECT_EQ(readText(dir / "old"), "old");
  EXPECT_EQ(readText(away / "big"), big);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"big", "old"}));

  moveItemReplacing(away / "big", dir / "old");
  EXPECT_EQ(readText(dir / "old"), big);
  EXPECT_FALSE(fs::exists(away / "big"));
  fs::remove_all(away);
}

// Which link along a path below a folder takes it out of the folder, as the file
// system follows it: the folder's own path may hold links, and a link that lands
// inside is fine however it is written.
TEST(FileOperationsTest, LinksLeavingAFolderAreNamedAndThoseStayingInsideAreNot) {
  TempDir dir;
  const fs::path disk = dir / "disk";  // where the folder really is
  const fs::path outside = dir / "outside";
  fs::create_directories(disk / "2025" / "inner");
  fs::create_directories(outside / "sub");
  fs::create_symlink(disk, dir / "Sorted");  // the folder is itself a link
  const fs::path folder = dir / "Sorted";
  fs::create_symlink(outside, disk / "away");
  fs::create_symlink("../outside/sub", disk / "climbs");
  fs::create_symlink("2025", disk / "latest");
  fs::create_symlink(folder / "2025", disk / "current");  // absolute, but inside
  fs::create_symlink(outside / "missing", disk / "dangling");
  fs::create_symlink(outside, disk / "2025" / "deeper");
  fs::create_symlink("..", disk / "2025" / "up");           // the folder itself
  fs::create_symlink("../..", disk / "2025" / "upAndOut");  // past it
  writeText(outside / "secret.txt", "secret");
  fs::create_symlink(outside / "secret.txt", disk / "secret.txt");

  const std::pair<fs::path, std::optional<fs::path>> cases[] = {
      {folder / "2025" / "inner" / "new", std::nullopt},
      {folder / "new" / "deeper", std::nullopt},
      {folder / "latest" / "inner", std::nullopt},
      {folder / "current" / "inner" / "new", std::nullopt},
      {folder / "2025" / "up" / "latest", std::nullopt},
      {folder, std::nullopt},
      {folder / "away", folder / "away"},
      {folder / "away" / "made", folder / "away"},
      {folder / "climbs" / "made", folder / "climbs"},
      {folder / "dangling" / "made", folder / "dangling"},
      {folder / "2025" / "deeper" / "x", folder / "2025" / "deeper"},
      {folder / "latest" / "deeper", folder / "latest" / "deeper"},
      {folder / "2025" / "upAndOut" / "outside", folder / "2025" / "upAndOut"},
      {folder / "secret.txt", folder / "secret.txt"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(linkLeavingFolder(folder, path), expected) << path;
  }
  // Through the folder's real place, or a link in the text above it, the same.
  EXPECT_EQ(linkLeavingFolder(disk, disk / "away" / "made"), disk / "away");
  fs::create_symlink(dir.path(), dir / "via");
  EXPECT_EQ(linkLeavingFolder(dir / "via" / "Sorted", dir / "via" / "Sorted" / "2025"), std::nullopt);
  // A folder that is not there has nothing below it to follow.
  EXPECT_EQ(linkLeavingFolder(dir / "none", dir / "none" / "x"), std::nullopt);
}

TEST(FileOperationsTest, StagingNamesAreHiddenBesideTheItemAndFitTheFileSystem) {
  const fs::path staged = stagingPathBeside("/a/b/report.zip");
  EXPECT_EQ(staged.parent_path(), "/a/b");
  EXPECT_TRUE(staged.filename().string().starts_with(".report.zip."));
  EXPECT_EQ(staged.filename().string().size(), std::string(".report.zip.").size() + 10);
  EXPECT_NE(staged, stagingPathBeside("/a/b/report.zip"));
  EXPECT_LE(stagingPathBeside("/a/" + std::string(255, 'x')).filename().string().size(), 255u);
  // A long name is shortened between letters: here each "e" keeps its accent.
  std::string accented = "ab";
  while (accented.size() + 3 <= 255) accented += "e\u0301";
  const std::string name = stagingPathBeside("/a/" + accented).filename().string();
  EXPECT_LE(name.size(), 255u);
  const std::string kept = name.substr(1, name.size() - 1 - 11);
  EXPECT_TRUE(accented.starts_with(kept));
  const std::vector<std::size_t> letters = platform::text::graphemeBoundaries(accented);
  EXPECT_TRUE(std::binary_search(letters.begin(), letters.end(), kept.size())) << kept;
}

}  // namespace
