// A lasting reference to a file or folder that the user chose, the stand-in for a
// security-scoped bookmark: the item's standardized path with the identity
// (device and inode) it had when the bookmark was made. Resolving finds the item
// at its path again and reports the bookmark stale when another item now stands
// there (the file was replaced). There is no sandbox, so scoped access is never
// started. The kit's bookmark store keeps these in the user defaults.
#pragma once

#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

class BookmarkError : public std::system_error {
 public:
  using std::system_error::system_error;
};

struct BookmarkData {
  std::string path;  // absolute and standardized
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const BookmarkData&, const BookmarkData&) = default;

  // {"device": …, "inode": …, "path": …}.
  Json toJSON() const;
  // Strict: every key required, the path absolute; throws JsonDecodeError.
  static BookmarkData fromJSON(const Json& json);

  // A bookmark for the item at `url` (standardized first; a link is followed to
  // the item it names). Throws BookmarkError when there is no such item or it
  // cannot be read.
  static BookmarkData create(const std::filesystem::path& url);
};

struct ResolvedBookmark {
  std::filesystem::path url;
  bool isStale = false;  // another item than the one bookmarked stands at the path
};

// The bookmarked item's location; none when nothing is at its path any more.
std::optional<ResolvedBookmark> resolveBookmark(const BookmarkData& bookmark);

// Scoped access needs a sandbox, which this system has not: starting reports
// false, and stopping does nothing.
bool startAccessingSecurityScopedResource(const std::filesystem::path& url);
void stopAccessingSecurityScopedResource(const std::filesystem::path& url);

}  // namespace platform
