#include "ZivuZoveCore/Services/FolderListing.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <fstream>
#include <functional>
#include <set>

namespace zivuzove {

// Reports in failure messages as "created /path/file" and "/path/file 4 B".
void PrintTo(const FolderChange& change, std::ostream* out) {
  *out << platform::rawValue(change.event) << " " << change.path;
}
void PrintTo(const FileEntrySnapshot& entry, std::ostream* out) {
  *out << entry.path << " " << entry.sizeBytes << " B at " << entry.modifiedEpoch << " #" << entry.inode << " born "
       << entry.birthTimeNs;
}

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
    std::vector<FolderChange> expected;                        // paths relative to the folder
    std::vector<std::pair<std::string, std::string>> moved{};  // as the events would show them
  };
  const std::vector<Case> cases{
      {"nothing", [](const fs::path&, const fs::path&) {}, {}},
      {"a file made", [](const fs::path& f, const fs::path&) { writeFile(f / "c.txt", "c"); }, {{"c.txt", E::created}}},
      {"a file renamed",
       [](const fs::path& f, const fs::path&) { fs::rename(f / "a.txt", f / "z.txt"); },
       {{"z.txt", E::renamed}},
       {{"a.txt", "z.txt"}}},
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
    FolderMoves moves;
    for (const auto& [from, to] : c.moved) moves.add((folder / from).string(), (folder / to).string());
    EXPECT_EQ(after.changesSince(before, moves), expected);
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

// A listing taken again from the last one, reading only the folders where
// events came (and the folders new to it), is the listing taken whole: the same
// files followed and held, the same first file past them, the same news.
TEST(FolderWatcherListing, RetakingTheChangedFoldersFindsWhatTakingItAllFinds) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& root, const fs::path& outside)> change;
    std::vector<std::string> changed;    // where events came, relative to the root ("" the root)
    std::vector<std::string> arrived{};  // folders made or moved in
    std::vector<std::pair<std::string, std::string>> moved{};
    int manyFiles = 0;  // in each of "many-1" and "many-2", past what a listing follows together
  };
  auto makeFiles = [](const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) writeFile(folder / ("m-" + std::to_string(i)), "m");
  };
  // The folder of the two whose files the listing meets first.
  auto firstMany = [](const fs::path& root) {
    for (const auto& entry : fs::directory_iterator(root)) {
      if (entry.path().filename().string().starts_with("many-")) return entry.path();
    }
    return fs::path();
  };
  const std::vector<Case> cases{
      {"nothing", [](const fs::path&, const fs::path&) {}, {}},
      {"a file made deep down",
       [](const fs::path& r, const fs::path&) { writeFile(r / "b" / "c" / "new.txt", "n"); },
       {"b/c"}},
      {"a file deleted", [](const fs::path& r, const fs::path&) { fs::remove(r / "a" / "a1.txt"); }, {"a"}},
      {"a file grown", [](const fs::path& r, const fs::path&) { writeFile(r / "d" / "d1.txt", "grown"); }, {"d"}},
      {"a folder made with files",
       [](const fs::path& r, const fs::path&) {
         fs::create_directories(r / "b" / "new" / "inner");
         writeFile(r / "b" / "new" / "n1.txt", "n");
         writeFile(r / "b" / "new" / "inner" / "n2.txt", "n");
       },
       {"b"},
       {"b/new"}},
      {"a folder moved to another",
       [](const fs::path& r, const fs::path&) { fs::rename(r / "b" / "c", r / "a" / "c2"); },
       {"a", "b"},
       {"a/c2"},
       {{"b/c", "a/c2"}}},
      {"a folder moved in from outside",
       [](const fs::path& r, const fs::path& o) {
         fs::create_directories(o / "in");
         writeFile(o / "in" / "i.txt", "i");
         fs::rename(o / "in", r / "in");
       },
       {""},
       {"in"}},
      {"folders deleted and made anew",
       [](const fs::path& r, const fs::path&) {
         fs::remove_all(r / "b");
         fs::create_directories(r / "b" / "c");
         writeFile(r / "b" / "c" / "c1.txt", "again");
       },
       {""},
       {"b"}},
      {"a folder deleted", [](const fs::path& r, const fs::path&) { fs::remove_all(r / "a"); }, {""}},
      {"a linked file changed outside",
       [](const fs::path&, const fs::path& o) { writeFile(o / "target.txt", "changed, longer"); },
       {}},
      {"files deleted before the end of the followed part",
       [&](const fs::path& r, const fs::path&) {
         const fs::path first = firstMany(r);
         for (int i = 0; i < 600; ++i) fs::remove(first / ("m-" + std::to_string(i)));
       },
       {"many-1", "many-2"},
       {},
       {},
       1200},
      {"files made before the end of the followed part",
       [&](const fs::path& r, const fs::path&) {
         const fs::path first = firstMany(r);
         for (int i = 0; i < 50; ++i) writeFile(first / ("added-" + std::to_string(i)), "a");
       },
       {"many-1", "many-2"},
       {},
       {},
       1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir root, outside;
    for (const char* sub : {"a", "b/c", "d"}) fs::create_directories(root / sub);
    writeFile(root / "r1.txt", "r");
    writeFile(root / "a" / "a1.txt", "a");
    writeFile(root / "a" / "a2.txt", "a");
    writeFile(root / "b" / "c" / "c1.txt", "c");
    writeFile(root / "d" / "d1.txt", "d");
    writeFile(outside / "target.txt", "t");
    fs::create_symlink(outside / "target.txt", root / "b" / "link.txt");
    if (c.manyFiles > 0) {
      for (const char* many : {"many-1", "many-2"}) {
        fs::create_directory(root / many);
        makeFiles(root / many, c.manyFiles);
      }
    }
    const auto before = FolderListing::take(root.path().string(), true);
    ASSERT_TRUE(before.succeeded());
    c.change(root.path(), outside.path());
    std::set<std::string> changed;
    for (const auto& folder : c.changed)
      changed.insert(folder.empty() ? root.path().string() : (root / folder).string());
    std::set<std::string> arrived;
    for (const auto& folder : c.arrived) arrived.insert((root / folder).string());
    FolderMoves moves;
    for (const auto& [from, to] : c.moved) moves.add((root / from).string(), (root / to).string());
    const auto whole = FolderListing::take(root.path().string(), true);
    const auto retaken = before.retake(changed, arrived);
    ASSERT_TRUE(retaken.succeeded());
    EXPECT_EQ(retaken.folders(), whole.folders());
    EXPECT_EQ(retaken.followed(), whole.followed());
    EXPECT_EQ(retaken.firstUnfollowed(), whole.firstUnfollowed());
    for (const auto& file : FolderListing::files(root.path().string(), true, 1'000'000)) {
      EXPECT_TRUE(retaken.holds(file.string())) << file;
    }
    EXPECT_FALSE(retaken.holds((root / "a" / "a1.txt").string()) && !fs::exists(root / "a" / "a1.txt"));
    EXPECT_EQ(retaken.changesSince(before, moves), whole.changesSince(before, moves));
  }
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
