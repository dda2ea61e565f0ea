/*
 * Keeps bookmarks as one JSON map in the user defaults, read afresh for each operation. Saving and
 * removing hold the lock from reading the map to writing it back, so changes made through one
 * store object do not overwrite each other.
 */
#include "TarnKit/System/TarnSecurityBookmarkStore.hpp"

#include "Platform/Json/Json.hpp"

#include <algorithm>
#include <optional>

namespace tarnkit {

using platform::Json;

TarnSecurityBookmarkStore::TarnSecurityBookmarkStore(std::string storageKey, platform::UserDefaults defaults)
    : defaults_(std::move(defaults)), storageKey_(std::move(storageKey)) {}

// A missing value and one that is not an object both read as an empty map.
Json TarnSecurityBookmarkStore::storedMap() const {
  auto stored = defaults_.object(storageKey_);
  if (!stored || !stored->is_object()) return Json::object();
  return std::move(*stored);
}

void TarnSecurityBookmarkStore::saveBookmark(const std::filesystem::path& url) {
  // Created before the lock is taken, so a failure here leaves the stored map untouched.
  const auto bookmark = platform::BookmarkData::create(url);
  platform::MutexLock guard(lock_);
  // Entries that are not readable bookmarks stay as they are: one damaged entry
  // must not cost the others.
  Json map = storedMap();
  map[bookmark.path] = bookmark.toJSON();
  defaults_.set(storageKey_, map);
}

void TarnSecurityBookmarkStore::removeBookmark(const std::string& path) {
  platform::MutexLock guard(lock_);
  Json map = storedMap();
  map.erase(path);
  defaults_.set(storageKey_, map);
}

std::vector<std::filesystem::path> TarnSecurityBookmarkStore::resolveAllBookmarks() const {
  // Only the copy is made under the lock; resolving works on that snapshot, so slow file access
  // does not hold up saves.
  Json map;
  {
    platform::MutexLock guard(lock_);
    map = storedMap();
  }
  std::vector<std::filesystem::path> urls;
  for (const auto& entry : map) {
    std::optional<platform::BookmarkData> bookmark;
    try {
      bookmark = platform::BookmarkData::fromJSON(entry);
    } catch (const platform::JsonDecodeError&) {
      continue;
    }
    if (auto resolved = platform::resolveBookmark(*bookmark)) urls.push_back(std::move(resolved->url));
  }
  std::stable_sort(urls.begin(), urls.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
  return urls;
}

}  // namespace tarnkit
