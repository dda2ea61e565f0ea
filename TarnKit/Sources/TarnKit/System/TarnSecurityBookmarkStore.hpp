// Keeps lasting references to files and folders the user chose, so that an app
// can reach them again after a restart. All bookmarks of one store live in the
// user defaults under the key its owner names, as one map from the item's
// standardized path to its bookmark ({path, device, inode}, see
// platform::BookmarkData). Offered to the suite's apps; the workflow engine does
// not use it.
//
// A bookmark whose item is gone is left out when resolving and stays stored until
// it is removed; so does an entry that is not a readable bookmark. A bookmark
// whose path now holds another item (the file was replaced) still resolves.
//
// Threads: any. Each save and remove is one locked read-modify-write of the map;
// the store keeps no copy of it in memory.
#pragma once

#include "Platform/Files/Bookmark.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Runtime/Mutex.hpp"

#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnkit {

class TarnSecurityBookmarkStore {
 public:
  TarnSecurityBookmarkStore(std::string storageKey,
                            platform::UserDefaults defaults = platform::UserDefaults::standard());

  // Stores a bookmark for `url` under its standardized path, replacing an older
  // one. Throws platform::BookmarkError when there is no item at `url` (nothing is
  // stored then); platform::FileReadError when the defaults file cannot be read
  // or is damaged, which is left as it is with every bookmark in it;
  // std::system_error when the defaults cannot be written.
  void saveBookmark(const std::filesystem::path& url);

  // The items of every bookmark that still resolves, sorted by path.
  std::vector<std::filesystem::path> resolveAllBookmarks() const;

  // Removes the entry stored under exactly `path` (the text is not standardized).
  // Throws as saveBookmark does when the defaults cannot be read or written.
  void removeBookmark(const std::string& path);

  // Runs `work` inside scoped access to `url` and returns its result; access is
  // stopped again after the work, also when it throws, if it was started at all.
  template <class Work>
  std::invoke_result_t<Work&> withScopedAccess(const std::filesystem::path& url, Work&& work) const {
    struct Access {
      const std::filesystem::path& url;
      bool started;
      ~Access() {
        if (started) platform::stopAccessingSecurityScopedResource(url);
      }
    } access{url, platform::startAccessingSecurityScopedResource(url)};
    return work();
  }

 private:
  platform::Json storedMap() const REQUIRES(lock_);  // the stored object, or an empty one

  // Guards the stored map: each change reads, edits and writes it whole.
  mutable platform::Mutex lock_;
  platform::UserDefaults defaults_ GUARDED_BY(lock_);
  std::string storageKey_;
};

}  // namespace tarnkit
