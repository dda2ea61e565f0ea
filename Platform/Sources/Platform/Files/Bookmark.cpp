/*
 * Makes, stores and resolves bookmarks that pair a path with the device and inode found there.
 * BookmarkData::create standardizes the path and takes the identity with stat; toJSON and fromJSON
 * carry both as JSON; resolveBookmark repeats the stat and compares.
 */
#include "Platform/Files/Bookmark.hpp"

#include "Platform/Files/Paths.hpp"
#include "Platform/Json/Json.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

Json BookmarkData::toJSON() const { return Json{{"path", path}, {"device", device}, {"inode", inode}}; }

BookmarkData BookmarkData::fromJSON(const Json& json) {
  JsonReader r(json);
  BookmarkData data{
      .path = r.required<std::string>("path"),
      .device = r.required<std::uint64_t>("device"),
      .inode = r.required<std::uint64_t>("inode"),
  };
  // The empty test comes first, since front() on an empty string is undefined.
  if (data.path.empty() || data.path.front() != '/') {
    throw JsonDecodeError("path", "The bookmarked path is not absolute.");
  }
  return data;
}

BookmarkData BookmarkData::create(const std::filesystem::path& url) {
  const std::string path = paths::standardized(url).string();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw BookmarkError(errno, std::generic_category(), "cannot make a bookmark for " + path);
  }
  return BookmarkData{
      .path = path, .device = static_cast<std::uint64_t>(st.st_dev), .inode = static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<ResolvedBookmark> resolveBookmark(const BookmarkData& bookmark) {
  struct stat st {};
  if (::stat(bookmark.path.c_str(), &st) != 0) return std::nullopt;
  const bool same = static_cast<std::uint64_t>(st.st_dev) == bookmark.device &&
                    static_cast<std::uint64_t>(st.st_ino) == bookmark.inode;
  // A mismatch still yields the path and leaves the decision to the caller. With inode 40 stored
  // and 57 found, as after a save that renamed a new file into place, the result is stale.
  return ResolvedBookmark{.url = bookmark.path, .isStale = !same};
}

bool startAccessingSecurityScopedResource(const std::filesystem::path&) { return false; }

void stopAccessingSecurityScopedResource(const std::filesystem::path&) {}

}  // namespace platform
