/*
 * Makes bookmarks for files in a temporary folder and resolves them again after the file is
 * rewritten, replaced or removed. A bookmark carries a path with device and inode numbers, so
 * resolving can tell the same file from another one at that path. A missing item makes create
 * throw, while resolveBookmark returns nullopt.
 */
#include "Platform/Files/Bookmark.hpp"
#include "Platform/Json/Json.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(Bookmark, ResolvesToTheItemAndReadsStaleOnceAnotherStandsInItsPlace) {
  testsupport::TempDir dir;
  const auto file = dir / "report.txt";
  testsupport::writeText(file, "first");
  // No "sub" folder exists, so the dots must go by text: "./sub/../report.txt" becomes
  // "report.txt".
  const auto bookmark = BookmarkData::create(dir.path() / "." / "sub" / ".." / "report.txt");
  EXPECT_EQ(bookmark.path, file.string());

  auto resolved = resolveBookmark(bookmark);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->url, file);
  EXPECT_FALSE(resolved->isStale);

  // Written again in place: still the same file.
  testsupport::writeText(file, "rewritten");
  EXPECT_FALSE(resolveBookmark(bookmark)->isStale);

  // Replaced by another file, as an editor's atomic save does.
  testsupport::writeText(dir / "new.txt", "second");
  // Both files exist until the rename, so their inode numbers differ; removing and rewriting could
  // reuse the old number.
  fs::rename(dir / "new.txt", file);
  resolved = resolveBookmark(bookmark);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->url, file);
  EXPECT_TRUE(resolved->isStale);

  fs::remove(file);
  EXPECT_EQ(resolveBookmark(bookmark), std::nullopt);
}

TEST(Bookmark, CannotBeMadeForAnItemThatIsNotThere) {
  testsupport::TempDir dir;
  try {
    BookmarkData::create(dir / "missing");
    FAIL() << "made a bookmark for nothing";
  } catch (const BookmarkError& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(error.what()).find((dir / "missing").string()), std::string::npos);
  }
}

TEST(Bookmark, DecodesOnlyWholeBookmarksWithAbsolutePaths) {
  // The inode is the largest 64-bit value, which a trip through a double would round.
  const BookmarkData data{.path = "/home/me/a b.txt", .device = 2049, .inode = 18446744073709551615u};
  EXPECT_EQ(BookmarkData::fromJSON(data.toJSON()), data);
  // In turn: no inode, a relative path, a negative device, a numeric path, and no object at all.
  for (const char* damaged :
       {R"({"path":"/a","device":1})", R"({"path":"a","device":1,"inode":2})", R"({"path":"/a","device":-1,"inode":2})",
        R"({"path":7,"device":1,"inode":2})", R"("/a")"}) {
    EXPECT_THROW(BookmarkData::fromJSON(parseJson(damaged)), JsonDecodeError) << damaged;
  }
}

TEST(Bookmark, ScopedAccessIsNeverStarted) { EXPECT_FALSE(startAccessingSecurityScopedResource("/tmp")); }

}  // namespace
}  // namespace platform
