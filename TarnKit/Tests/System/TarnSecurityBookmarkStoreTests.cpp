/*
 * Drives a bookmark store that keeps one JSON map, from item path to bookmark data, under a single
 * defaults key. Each test works in its own isolated home, saves real files through the store, and
 * then looks at two sides of the result: what resolves, and the map read straight from the
 * defaults. The cases cover sharing between stores and processes, items that vanish or are
 * replaced, and stored data that is damaged or of another shape. The last one checks that scoped
 * access runs the caller's work and hands back its result or exception.
 */
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Json/Json.hpp"
#include "TarnKit/System/TarnSecurityBookmarkStore.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarnkit;
namespace fs = std::filesystem;
using platform::Json;

namespace {

constexpr const char* key = "com.tarnhouse.test.bookmarks";

class TarnSecurityBookmarkStoreTest : public testing::Test {
 protected:
  testsupport::IsolatedHome home;
  // Members are built in declaration order, so the isolated home is in place before the defaults,
  // and the defaults before the store that is given them.
  platform::UserDefaults defaults{"com.tarnhouse.test"};
  TarnSecurityBookmarkStore store{key, defaults};

  fs::path file(const std::string& relative, const std::string& text = "x") {
    const auto path = home.home() / relative;
    testsupport::writeText(path, text);
    return path;
  }
  Json stored() const { return defaults.object(key).value_or(Json()); }
};

TEST_F(TarnSecurityBookmarkStoreTest, ResolvesEverySavedItemSortedByPath) {
  const auto b = file("b/file");
  const auto a = file("a/file");
  // Saved as b then a, so the expected {a, b} can only come from sorting, not from the order of
  // saving.
  store.saveBookmark(b);
  store.saveBookmark(a);
  EXPECT_EQ(store.resolveAllBookmarks(), (std::vector<fs::path>{a, b}));
  EXPECT_EQ(stored()[a.string()], platform::BookmarkData::create(a).toJSON());

  // A new store on the same key, and a new process, see the same bookmarks.
  EXPECT_EQ(TarnSecurityBookmarkStore(key, platform::UserDefaults("com.tarnhouse.test")).resolveAllBookmarks(),
            (std::vector<fs::path>{a, b}));
  const auto c = file("c/file");
  // The write happens in another process, so the store in this one has to read the defaults again
  // to see c; a map cached since the last call would miss it.
  ASSERT_TRUE(testsupport::runInChildProcess(
      [&] { TarnSecurityBookmarkStore(key, platform::UserDefaults("com.tarnhouse.test")).saveBookmark(c); }));
  EXPECT_EQ(store.resolveAllBookmarks(), (std::vector<fs::path>{a, b, c}));
}

TEST_F(TarnSecurityBookmarkStoreTest, SavingTheSameItemAgainReplacesItsBookmark) {
  const auto path = file("notes.txt", "old");
  store.saveBookmark(path);
  const auto replacement = file("notes.new", "new");
  // The rename puts a different file at the same path. One entry afterwards shows the map is keyed
  // by path, and the comparison with a fresh bookmark shows the old data was overwritten.
  fs::rename(replacement, path);  // another file now, with another inode
  store.saveBookmark(path);
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[path.string()], platform::BookmarkData::create(path).toJSON());
}

TEST_F(TarnSecurityBookmarkStoreTest, KeepsItemsUnderTheirStandardizedPath) {
  const auto path = file("docs/report.txt");
  // The folder "sub" is never created, so the dots must be collapsed before the item is looked up:
  // docs/./sub/../report.txt becomes docs/report.txt.
  const auto winding = home.home() / "docs" / "." / "sub" / ".." / "report.txt";
  store.saveBookmark(winding);
  EXPECT_TRUE(stored().contains(path.string()));

  store.removeBookmark(winding.string());  // the text is taken as it is
  EXPECT_EQ(store.resolveAllBookmarks(), (std::vector<fs::path>{path}));
  store.removeBookmark(path.string());
  EXPECT_TRUE(store.resolveAllBookmarks().empty());
  // Removing the last bookmark leaves an empty object under the key.
  EXPECT_EQ(stored(), Json::object());
}

TEST_F(TarnSecurityBookmarkStoreTest, AGoneItemIsLeftOutButKeptAndAReplacedOneStillResolves) {
  const auto kept = file("kept.txt");
  const auto gone = file("gone.txt");
  const auto replaced = file("replaced.txt");
  for (const auto& path : {kept, gone, replaced}) store.saveBookmark(path);
  fs::remove(gone);
  // Puts another file at the saved path, so the bookmark has to resolve by its path even though
  // the file behind it has changed.
  fs::rename(file("other.txt"), replaced);

  EXPECT_EQ(store.resolveAllBookmarks(), (std::vector<fs::path>{kept, replaced}));
  EXPECT_TRUE(stored().contains(gone.string()));

  // Once the item is back at its path, its bookmark resolves again.
  file("gone.txt");
  EXPECT_EQ(store.resolveAllBookmarks(), (std::vector<fs::path>{gone, kept, replaced}));
}

TEST_F(TarnSecurityBookmarkStoreTest, DamagedEntriesAreSkippedAndKept) {
  const auto good = file("good.txt");
  store.saveBookmark(good);
  Json map = stored();
  // Three kinds of damage: a value that is no object, an object without its inode, and a complete
  // one whose path is relative.
  map["/damaged/number"] = 5;
  map["/damaged/partial"] = Json{{"path", "/damaged/partial"}, {"device", 1}};
  map["/damaged/relative"] = Json{{"path", "relative"}, {"device", 1}, {"inode", 2}};
  defaults.set(key, map);

  EXPECT_EQ(store.resolveAllBookmarks(), (std::vector<fs::path>{good}));
  const auto more = file("more.txt");
  store.saveBookmark(more);
  EXPECT_EQ(store.resolveAllBookmarks(), (std::vector<fs::path>{good, more}));
  EXPECT_EQ(stored()["/damaged/number"], 5);
  // Five entries are good.txt, more.txt and the three damaged ones, which the save carried over.
  EXPECT_EQ(stored().size(), 5u);
}

TEST_F(TarnSecurityBookmarkStoreTest, AValueOfAnotherShapeReadsAsNoBookmarks) {
  defaults.set(key, "not a map");
  EXPECT_TRUE(store.resolveAllBookmarks().empty());
  const auto path = file("first.txt");
  store.saveBookmark(path);
  EXPECT_EQ(stored(), Json({{path.string(), platform::BookmarkData::create(path).toJSON()}}));
}

TEST_F(TarnSecurityBookmarkStoreTest, AnItemThatIsNotThereIsRefusedAndNothingIsStored) {
  store.saveBookmark(file("present.txt"));
  const Json before = stored();
  // The refusal must come before any write, so the earlier bookmark is compared as part of the
  // whole map.
  EXPECT_THROW(store.saveBookmark(home.home() / "absent.txt"), platform::BookmarkError);
  EXPECT_EQ(stored(), before);
}

// A damaged defaults file reads as no bookmarks, but saving or removing one
// must not write that empty map over the bookmarks the file may still hold.
TEST_F(TarnSecurityBookmarkStoreTest, ADamagedDefaultsFileIsKeptAndTheChangeRefused) {
  testsupport::writeText(defaults.file(), "{nope");
  testing::internal::CaptureStderr();
  // The item itself exists, so the error can only come from reading the defaults.
  EXPECT_THROW(store.saveBookmark(file("present.txt")), platform::FileReadError);
  EXPECT_THROW(store.removeBookmark("/somewhere"), platform::FileReadError);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(testsupport::readText(defaults.file()), "{nope");
}

TEST_F(TarnSecurityBookmarkStoreTest, ScopedAccessRunsTheWorkAndPassesOnItsOutcome) {
  const auto path = file("scoped.txt");
  EXPECT_EQ(store.withScopedAccess(path, [] { return std::string("result"); }), "result");
  int runs = 0;
  store.withScopedAccess(path, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  // The return type is spelled out because a lambda that only throws would otherwise be deduced as
  // void, which the call above already covers.
  EXPECT_THROW(store.withScopedAccess(path, []() -> int { throw std::runtime_error("work failed"); }),
               std::runtime_error);
}

}  // namespace
