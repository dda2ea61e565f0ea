#include "ZivuZoveCore/Services/FolderListing.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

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
  EXPECT_EQ(now.arrivedSince(last).files,
            (std::vector<FolderChange>{{(folder / "arrived.txt").string(), E::created},
                                       {(folder / "just before.txt").string(), E::created},
                                       {(folder / "replaced.txt").string(), E::created}}));
  EXPECT_EQ(now.arrivedSince(empty).files,
            (std::vector<FolderChange>{{(folder / "arrived.txt").string(), E::created},
                                       {(folder / "replaced.txt").string(), E::created}}));
}

// When `file` was born; nothing where the file system keeps no birth times.
std::optional<std::int64_t> birthOf(const fs::path& file) {
  struct statx info {};
  if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME)) return {};
  return std::int64_t{info.stx_btime.tv_sec} * 1'000'000'000 + info.stx_btime.tv_nsec;
}

// Waits until the clock that stamps births has passed `born`: what is born from
// then on is surely born later.
void waitPast(std::int64_t born) {
  while (FolderListing::birthClockNow() <= born) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A path that led to one folder leads to another now: of that folder's files,
// the ones born, or moved in, after the path was last seen leading to the first
// are news, the older ones are not, even changed since; a folder made after
// that holds only news, files moved in included. Only a file moved in is news
// by its change time, which the result says.
TEST(FolderWatcherListing, WhatCameAfterThePathWasLastSeenElsewhereIsNews) {
  testsupport::TempDir before, existing, outside, settled;
  writeFile(outside / "moved-in.txt", "m");
  writeFile(outside / "moved-later.txt", "l");
  writeFile(existing / "old.txt", "o");
  writeFile(settled / "old.txt", "o");
  const auto oldBirth = birthOf(existing / "old.txt");
  if (!oldBirth) GTEST_SKIP() << "the file system keeps no birth times";
  waitPast(*oldBirth);
  const auto last = FolderListing::take(before.path().string(), false);
  writeFile(existing / "before-the-change.txt", "b");
  waitPast(*birthOf(existing / "before-the-change.txt"));
  const std::int64_t seen = FolderListing::birthClockNow();
  writeFile(existing / "after-the-change.txt", "a");
  fs::rename(outside / "moved-later.txt", existing / "moved-later.txt");
  const fs::path made = outside / "made";
  fs::create_directory(made);
  fs::rename(outside / "moved-in.txt", made / "moved-in.txt");
  writeFile(made / "new.txt", "n");
  fs::permissions(existing / "old.txt", fs::perms::owner_read);
  fs::permissions(settled / "old.txt", fs::perms::owner_read);

  const auto now = FolderListing::take(existing.path().string(), false);
  EXPECT_EQ(now.arrivedSince(last, seen).files,
            (std::vector<FolderChange>{{(existing / "after-the-change.txt").string(), E::created},
                                       {(existing / "moved-later.txt").string(), E::created},
                                       {(existing / "old.txt").string(), E::created}}))
      << "a file changed since in a folder a file was moved into cannot be told from one moved in";
  EXPECT_TRUE(now.arrivedSince(last, seen).byChangeTime);
  const auto untouchedNames = FolderListing::take(settled.path().string(), false).arrivedSince(last, seen);
  EXPECT_EQ(untouchedNames.files, std::vector<FolderChange>{}) << "only changed since, in a folder no file came into";
  EXPECT_FALSE(untouchedNames.byChangeTime);
  EXPECT_EQ(now.arrivedSince(last).files,
            (std::vector<FolderChange>{{(existing / "after-the-change.txt").string(), E::created},
                                       {(existing / "before-the-change.txt").string(), E::created}}))
      << "with no time the path was seen (a new watch), the listing's own start counts, and only births";
  const auto inMade = FolderListing::take(made.string(), false).arrivedSince(last, seen);
  EXPECT_EQ(inMade.files, (std::vector<FolderChange>{{(made / "moved-in.txt").string(), E::created},
                                                     {(made / "new.txt").string(), E::created}}));
  EXPECT_FALSE(inMade.byChangeTime);
}

// A listing taken again from the last one, reading only the folders that hold
// what events named (and the folders new to it), is the listing taken whole: the
// same files followed and held, the same first file past them, the same news.
TEST(FolderWatcherListing, RetakingWhatEventsNamedFindsWhatTakingItAllFinds) {
  using Named = std::vector<fs::path>;
  struct Case {
    std::string name;
    // Makes the change; returns what its events name, and the folders they
    // show made or moved in.
    std::function<std::pair<Named, Named>(const fs::path& root, const fs::path& outside)> change;
    std::vector<std::pair<std::string, std::string>> moved{};  // relative to the root
    int manyFiles = 0;  // in each of "many-1" and "many-2", past what a listing follows together
  };
  // The folder of the two whose files the listing meets first.
  auto firstMany = [](const fs::path& root) {
    for (const auto& entry : fs::directory_iterator(root)) {
      if (entry.path().filename().string().starts_with("many-")) return entry.path();
    }
    return fs::path();
  };
  const std::vector<Case> cases{
      {"nothing", [](const fs::path&, const fs::path&) { return std::pair<Named, Named>{}; }},
      {"a file made deep down",
       [](const fs::path& r, const fs::path&) {
         writeFile(r / "b" / "c" / "new.txt", "n");
         return std::pair<Named, Named>{{r / "b" / "c" / "new.txt"}, {}};
       }},
      {"a file deleted",
       [](const fs::path& r, const fs::path&) {
         fs::remove(r / "a" / "a1.txt");
         return std::pair<Named, Named>{{r / "a" / "a1.txt"}, {}};
       }},
      {"a file grown",
       [](const fs::path& r, const fs::path&) {
         writeFile(r / "d" / "d1.txt", "grown");
         return std::pair<Named, Named>{{r / "d" / "d1.txt"}, {}};
       }},
      {"a folder made with files",
       [](const fs::path& r, const fs::path&) {
         fs::create_directories(r / "b" / "new" / "inner");
         writeFile(r / "b" / "new" / "n1.txt", "n");
         writeFile(r / "b" / "new" / "inner" / "n2.txt", "n");
         return std::pair<Named, Named>{{r / "b" / "new"}, {r / "b" / "new"}};
       }},
      {"a folder moved to another",
       [](const fs::path& r, const fs::path&) {
         fs::rename(r / "b" / "c", r / "a" / "c2");
         return std::pair<Named, Named>{{r / "b" / "c", r / "a" / "c2"}, {r / "a" / "c2"}};
       },
       {{"b/c", "a/c2"}}},
      {"a folder moved in from outside",
       [](const fs::path& r, const fs::path& o) {
         fs::create_directories(o / "in");
         writeFile(o / "in" / "i.txt", "i");
         fs::rename(o / "in", r / "in");
         return std::pair<Named, Named>{{r / "in"}, {r / "in"}};
       }},
      {"folders deleted and made anew",
       [](const fs::path& r, const fs::path&) {
         fs::remove_all(r / "b");
         fs::create_directories(r / "b" / "c");
         writeFile(r / "b" / "c" / "c1.txt", "again");
         return std::pair<Named, Named>{{r / "b"}, {r / "b"}};
       }},
      {"a folder deleted",
       [](const fs::path& r, const fs::path&) {
         fs::remove_all(r / "a");
         return std::pair<Named, Named>{{r / "a"}, {}};
       }},
      {"a file replaced by one made on its name",
       [](const fs::path& r, const fs::path&) {
         fs::remove(r / "d" / "d1.txt");
         writeFile(r / "d" / "d1.txt", "d");
         return std::pair<Named, Named>{{r / "d" / "d1.txt"}, {}};
       }},
      {"a linked file changed outside",
       [](const fs::path&, const fs::path& o) {
         writeFile(o / "target.txt", "changed, longer");
         return std::pair<Named, Named>{};
       }},
      {"files deleted before the end of the followed part",
       [&](const fs::path& r, const fs::path&) {
         const fs::path first = firstMany(r);
         Named named;
         for (int i = 0; i < 600; ++i) {
           named.push_back(first / ("m-" + std::to_string(i)));
           fs::remove(named.back());
         }
         return std::pair<Named, Named>{named, {}};
       },
       {},
       1200},
      {"files made before the end of the followed part",
       [&](const fs::path& r, const fs::path&) {
         const fs::path first = firstMany(r);
         Named named;
         for (int i = 0; i < 50; ++i) {
           named.push_back(first / ("added-" + std::to_string(i)));
           writeFile(named.back(), "a");
         }
         return std::pair<Named, Named>{named, {}};
       },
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
    for (int n = 1; n <= (c.manyFiles > 0 ? 2 : 0); ++n) {
      const fs::path many = root / ("many-" + std::to_string(n));
      fs::create_directory(many);
      for (int i = 0; i < c.manyFiles; ++i) writeFile(many / ("m-" + std::to_string(i)), "m");
    }
    const auto before = FolderListing::take(root.path().string(), true);
    ASSERT_TRUE(before.succeeded());
    const auto [namedPaths, renewedPaths] = c.change(root.path(), outside.path());
    std::set<std::string> named, renewed;
    for (const auto& path : namedPaths) named.insert(path.string());
    for (const auto& path : renewedPaths) renewed.insert(path.string());
    FolderMoves moves;
    for (const auto& [from, to] : c.moved) moves.add((root / from).string(), (root / to).string());
    const auto whole = FolderListing::take(root.path().string(), true);
    const auto retaken = before.retake(named, renewed);
    ASSERT_TRUE(retaken.succeeded());
    EXPECT_EQ(retaken.folders(), whole.folders());
    EXPECT_EQ(retaken.followed(), whole.followed());
    EXPECT_EQ(retaken.firstUnfollowed(), whole.firstUnfollowed());
    for (const auto& file : FolderListing::files(root.path().string(), true, 1'000'000)) {
      EXPECT_TRUE(retaken.holds(file.string())) << file;
    }
    EXPECT_EQ(retaken.holds((root / "a" / "a1.txt").string()), fs::exists(root / "a" / "a1.txt"));
    EXPECT_EQ(retaken.changesSince(before, moves), whole.changesSince(before, moves));
  }
}

std::uint64_t serialNumberOf(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? std::uint64_t{info.st_ino} : 0;
}

// A file that comes into the followed part on the serial number of a file that
// left from past it is renamed only when it is that file: the earlier listing
// kept no birth for it, so the new file's own birth must tell. A file made
// anew on the freed number, and renamed once made, is news; the file itself,
// renamed, is not.
TEST(FolderWatcherListing, TheSerialNumberOfAFileLeftFromPastTheFollowedOnesIsNoRename) {
  struct Case {
    std::string name;
    bool madeAnew;
    FolderWatchEvent expected;
  };
  for (const Case& c : {Case{"renamed", false, E::renamed}, Case{"made anew on its number", true, E::created}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    for (std::size_t i = 0; i <= FolderListing::followedLimit; ++i) writeFile(folder / ("f-" + std::to_string(i)), "f");
    const auto before = FolderListing::take(folder.path().string(), false);
    ASSERT_TRUE(before.succeeded());
    ASSERT_EQ(before.unfollowedCount(), 1u);
    if (before.followed().front().birthTimeNs == 0) GTEST_SKIP() << "the file system keeps no birth times";
    const fs::path left = before.firstUnfollowed();
    const std::uint64_t number = serialNumberOf(left);
    ASSERT_NE(number, 0u);
    fs::path arrived = left;
    if (c.madeAnew) {
      // Born surely after the earlier listing was taken.
      waitPast(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count());
      fs::remove(left);
      // The file system hands a freed number to a file made in the same folder
      // soon, most often the next one; the others made meanwhile go again.
      arrived.clear();
      std::vector<fs::path> others;
      for (int i = 0; i < 1000 && arrived.empty(); ++i) {
        const fs::path made = folder / ("made-" + std::to_string(i));
        writeFile(made, "m");
        if (serialNumberOf(made) == number) {
          arrived = made;
        } else {
          others.push_back(made);
        }
      }
      if (arrived.empty()) GTEST_SKIP() << "the file system gave the freed serial number to no new file";
      for (const auto& other : others) fs::remove(other);
    }
    // Under a name of its own, and with one followed file gone, so that the
    // listing follows every file, wherever the name falls in it.
    fs::rename(arrived, folder / "arrived");
    fs::remove(before.followed().front().path);
    const auto after = FolderListing::take(folder.path().string(), false);
    ASSERT_TRUE(after.succeeded());
    ASSERT_EQ(after.unfollowedCount(), 0u);
    EXPECT_EQ(after.changesSince(before, FolderMoves::unknown()),
              (std::vector<FolderChange>{{(folder / "arrived").string(), c.expected}}));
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
