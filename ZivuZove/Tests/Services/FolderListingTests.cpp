#include "ZivuZoveCore/Services/FolderListing.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <fstream>
#include <functional>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using E = FolderWatchEvent;

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What one change to a folder of a.txt and b.txt is, to a listing taken after it
// compared with one taken before: news only for what the earlier listing did
// not hold, under any name.
TEST(FolderWatcherListing, ChangesSinceAnEarlierListing) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& folder, const fs::path& outside)> change;
    std::vector<FolderChange> expected;  // paths relative to the folder
  };
  const std::vector<Case> cases{
      {"nothing", [](const fs::path&, const fs::path&) {}, {}},
      {"a file made", [](const fs::path& f, const fs::path&) { writeFile(f / "c.txt", "c"); }, {{"c.txt", E::created}}},
      {"a file renamed",
       [](const fs::path& f, const fs::path&) { fs::rename(f / "a.txt", f / "z.txt"); },
       {{"z.txt", E::renamed}}},
      {"a file grown",
       [](const fs::path& f, const fs::path&) { writeFile(f / "a.txt", "grown"); },
       {{"a.txt", E::modified}}},
      {"a file deleted", [](const fs::path& f, const fs::path&) { fs::remove(f / "a.txt"); }, {}},
      {"a file moved in",
       [](const fs::path& f, const fs::path& o) { fs::rename(o / "in.txt", f / "in.txt"); },
       {{"in.txt", E::created}}},
      {"a file deleted and another made, perhaps on its serial number",
       [](const fs::path& f, const fs::path&) {
         fs::remove(f / "a.txt");
         writeFile(f / "new.txt", "n");
       },
       {{"new.txt", E::created}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder, outside;
    writeFile(folder / "a.txt", "a");
    writeFile(folder / "b.txt", "b");
    writeFile(outside / "in.txt", "i");
    const auto before = FolderListing::take(folder.path().string(), false);
    ASSERT_TRUE(before.succeeded());
    c.change(folder.path(), outside.path());
    const auto after = FolderListing::take(folder.path().string(), false);
    ASSERT_TRUE(after.succeeded());
    std::vector<FolderChange> expected;
    for (const auto& change : c.expected) expected.push_back({(folder / change.path).string(), change.event});
    EXPECT_EQ(after.changesSince(before), expected);
  }
}

// While no watch was on a folder, what was born there is news and what the last
// listing held is not; a file that kept its name but was made anew is news. Of
// an empty listing, a file made the moment before it was begun is no news and
// files made the moment it returns are, although the file system stamps their
// births from a clock that runs up to a tick behind.
TEST(FolderWatcherListing, ArrivedSinceTheLastListing) {
  testsupport::TempDir folder;
  writeFile(folder / "kept.txt", "k");
  writeFile(folder / "replaced.txt", "r");
  const auto last = FolderListing::take(folder.path().string(), false);
  writeFile(folder / "just before.txt", "b");
  const auto empty = FolderListing::nothingYet();
  fs::remove(folder / "replaced.txt");
  writeFile(folder / "replaced.txt", "made anew");
  writeFile(folder / "arrived.txt", "a");
  const auto now = FolderListing::take(folder.path().string(), false);
  if (now.followed().front().birthTimeNs == 0) GTEST_SKIP() << "the file system keeps no birth times";
  EXPECT_EQ(now.arrivedSince(last), (std::vector<FolderChange>{{(folder / "arrived.txt").string(), E::created},
                                                               {(folder / "just before.txt").string(), E::created},
                                                               {(folder / "replaced.txt").string(), E::created}}));
  EXPECT_EQ(now.arrivedSince(empty), (std::vector<FolderChange>{{(folder / "arrived.txt").string(), E::created},
                                                                {(folder / "replaced.txt").string(), E::created}}));
}

TEST(FolderWatcherListing, AFolderThatCannotBeListedFailsAndSaysWhich) {
  testsupport::TempDir dir;
  writeFile(dir / "file", "f");
  EXPECT_EQ(FolderListing::take((dir / "missing").string(), false).error(), ENOENT);
  EXPECT_EQ(FolderListing::take((dir / "file").string(), false).error(), ENOTDIR);
  const auto listing = FolderListing::take(dir.path().string(), false);
  ASSERT_TRUE(listing.succeeded());
  struct stat info {};
  ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
  EXPECT_EQ(listing.folder(), (FolderIdentity{.device = info.st_dev, .inode = info.st_ino}));
}

}  // namespace
}  // namespace zivuzove
