#include "ZivuZoveCore/Services/FolderListing.hpp"

#include "ZivuZoveCore/Services/FolderWatcherService.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <thread>

namespace zivuzove {

namespace fs = std::filesystem;

namespace {

bool isListedName(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 is 0: the whole path
  if (name.empty() || name.front() == '.') return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return true;
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return !FolderWatcherService::ignoredExtensions().contains(ext);
}

enum class EntryKind { file, folder };

// What an entry of a folder is to the watcher: a file when it is a regular file
// or a link that resolves to one, a folder when it is a real folder (never a link
// to one). FIFOs, sockets, devices, links to them, dangling links and link loops
// are nothing: opening one to read it would block or never end.
std::optional<EntryKind> kindOf(int folderFd, const char* name, unsigned char type) {
  struct stat info {};
  if (type == DT_UNKNOWN) {  // file systems that leave the type to a stat
    if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode)) return EntryKind::file;
    if (S_ISDIR(info.st_mode)) return EntryKind::folder;
    if (!S_ISLNK(info.st_mode)) return std::nullopt;
    type = DT_LNK;
  }
  switch (type) {
    case DT_REG: return EntryKind::file;
    case DT_DIR: return EntryKind::folder;
    case DT_LNK:
      if (::fstatat(folderFd, name, &info, 0) == 0 && S_ISREG(info.st_mode)) return EntryKind::file;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Errors that say nothing of the folder, only of the moment: a listing cut
// short by one would pass files that are there for gone.
bool isTransient(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR; }

struct Walk {
  int error = 0;  // why the walk is not whole; 0 when it is
  FolderIdentity folder;
};

using Visit = std::function<bool(const std::string& path, EntryKind kind, std::uint64_t inode)>;

// Walks `folder` in listing order, depth first when `recursive`, entering real
// folders only (never links to folders, never hidden ones), and visits the files
// and folders it finds (see kindOf). Folders come and go while we read (build
// trees, unpackers, sync tools): one that vanishes or refuses to be read between
// being listed and being opened is passed over and the walk goes on with the
// rest. `visit` returns true to end the walk.
Walk walkFolder(const std::string& folder, bool recursive, const Visit& visit) {
  struct Level {
    DIR* dir;
    std::string path;
  };
  Walk walk;
  std::vector<Level> open;
  auto enter = [&](int parentFd, const char* name, std::string path, int extraFlags) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
      const int error = errno;
      if (fd >= 0) ::close(fd);
      return error;
    }
    open.push_back({.dir = dir, .path = std::move(path)});
    return 0;
  };
  if (const int error = enter(AT_FDCWD, folder.c_str(), folder, 0); error != 0) return {.error = error, .folder = {}};
  struct stat info {};
  if (::fstat(::dirfd(open.back().dir), &info) == 0) {
    walk.folder = {.device = static_cast<std::uint64_t>(info.st_dev), .inode = static_cast<std::uint64_t>(info.st_ino)};
  }
  while (!open.empty() && walk.error == 0) {
    errno = 0;
    const dirent* entry = ::readdir(open.back().dir);
    if (entry == nullptr) {  // the end, or the rest of this folder cannot be read
      if (errno != 0 && (open.size() == 1 || isTransient(errno))) walk.error = errno;
      ::closedir(open.back().dir);
      open.pop_back();
      continue;
    }
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    const int folderFd = ::dirfd(open.back().dir);
    const auto kind = kindOf(folderFd, entry->d_name, entry->d_type);
    if (!kind) continue;
    std::string path = (open.back().path == "/" ? "" : open.back().path) + "/" + entry->d_name;
    if (visit(path, *kind, entry->d_ino)) break;
    if (recursive && *kind == EntryKind::folder) {
      const int error = enter(folderFd, entry->d_name, std::move(path), O_NOFOLLOW);
      if (isTransient(error)) walk.error = error;
    }
  }
  for (const Level& level : open) ::closedir(level.dir);
  return walk;
}

std::int64_t nanoseconds(const statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileEntrySnapshot inspect(std::string path) {
  FileEntrySnapshot entry{.path = std::move(path)};
  struct stat info {};
  if (::stat(entry.path.c_str(), &info) == 0) {
    entry.sizeBytes = info.st_size;
    entry.modifiedEpoch = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  }
  struct statx link {};
  if (::statx(AT_FDCWD, entry.path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &link) == 0) {
    entry.inode = link.stx_ino;
    if (link.stx_mask & STATX_BTIME) entry.birthTimeNs = nanoseconds(link.stx_btime);
  }
  return entry;
}

// Kept as a 64-bit hash of the path, not the path: a folder of a million files
// costs 16 MB. A new file whose path shared the hash of an old one would pass for
// old; beside a million others that happens about once in 10^13 new files.
std::uint64_t nameKey(const std::string& path) { return std::hash<std::string>{}(path); }

bool isListedFile(const std::string& path, EntryKind kind) { return kind == EntryKind::file && isListedName(path); }

// File systems stamp births from the coarse clock (or, some, from a finer one
// that never runs behind it): a file born after a coarse reading is stamped no
// earlier than it, and none born before a fine reading is stamped later.
std::int64_t realtimeNs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

bool FileEntrySnapshot::isSameFileAs(const FileEntrySnapshot& other) const {
  return inode != 0 && inode == other.inode && birthTimeNs == other.birthTimeNs;
}

FolderListing FolderListing::take(const std::string& root, bool recursive) {
  FolderListing listing;
  listing.startedAtNs_ = realtimeNs(CLOCK_REALTIME_COARSE);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> known;
  const Walk walk = walkFolder(root, recursive, [&](const std::string& path, EntryKind kind, std::uint64_t inode) {
    if (!isListedFile(path, kind)) return false;
    if (listing.followed_.size() < followedLimit) {
      FileEntrySnapshot entry = inspect(path);
      inode = entry.inode;
      listing.followed_.push_back(std::move(entry));
    } else if (listing.firstUnfollowed_.empty()) {
      listing.firstUnfollowed_ = path;
    }
    known.emplace_back(nameKey(path), static_cast<std::uint32_t>(inode));
    return false;
  });
  listing.takenAtNs_ = realtimeNs(CLOCK_REALTIME);
  if (walk.error != 0) {
    FolderListing failed;
    failed.error_ = walk.error;
    return failed;
  }
  listing.folder_ = walk.folder;
  std::sort(listing.followed_.begin(), listing.followed_.end(),
            [](const FileEntrySnapshot& a, const FileEntrySnapshot& b) { return a.path < b.path; });
  listing.followed_.shrink_to_fit();
  std::sort(known.begin(), known.end());
  listing.nameKeys_.reserve(known.size());
  listing.inodes_.reserve(known.size());
  for (const auto& [key, inode] : known) {
    listing.nameKeys_.push_back(key);
    listing.inodes_.push_back(inode);
  }
  return listing;
}

std::vector<fs::path> FolderListing::files(const std::string& folder, bool recursive, std::int64_t limit) {
  std::vector<fs::path> files;
  walkFolder(folder, recursive, [&](const std::string& path, EntryKind kind, std::uint64_t) {
    if (!isListedFile(path, kind)) return false;
    files.emplace_back(path);
    return static_cast<std::int64_t>(files.size()) >= limit;
  });
  return files;
}

std::vector<fs::path> FolderListing::subfolders(const std::string& root, std::size_t limit) {
  std::vector<fs::path> found;
  if (limit == 0) return found;
  walkFolder(root, true, [&](const std::string& path, EntryKind kind, std::uint64_t) {
    if (kind == EntryKind::folder) found.emplace_back(path);
    return found.size() >= limit;
  });
  return found;
}

std::size_t FolderListing::find(const std::string& path) const {
  const std::uint64_t key = nameKey(path);
  auto it = std::lower_bound(nameKeys_.begin(), nameKeys_.end(), key);
  return it != nameKeys_.end() && *it == key ? static_cast<std::size_t>(it - nameKeys_.begin()) : std::string::npos;
}

bool FolderListing::holdsKey(std::uint64_t key) const {
  return std::binary_search(nameKeys_.begin(), nameKeys_.end(), key);
}

bool FolderListing::holds(const std::string& path) const { return find(path) != std::string::npos; }

const FileEntrySnapshot* FolderListing::followedAt(const std::string& path) const {
  auto it = std::lower_bound(followed_.begin(), followed_.end(), path,
                             [](const FileEntrySnapshot& entry, const std::string& p) { return entry.path < p; });
  return it != followed_.end() && it->path == path ? &*it : nullptr;
}

std::vector<FolderChange> FolderListing::changesSince(const FolderListing& previous) const {
  // The serial numbers of the files that left a name, anywhere in the folder:
  // a new name on one of them may be the same file, moved.
  std::set<std::uint32_t> leftInodes;
  for (std::size_t i = 0; i < previous.nameKeys_.size(); ++i) {
    if (previous.inodes_[i] != 0 && !holdsKey(previous.nameKeys_[i])) leftInodes.insert(previous.inodes_[i]);
  }
  std::multimap<std::uint64_t, const FileEntrySnapshot*> leftFollowed;
  for (const auto& entry : previous.followed_) {
    if (!holds(entry.path) && entry.inode != 0) leftFollowed.emplace(entry.inode, &entry);
  }

  std::vector<FolderChange> changes;
  for (const auto& entry : followed_) {
    const std::string& path = entry.path;
    if (const FileEntrySnapshot* old = previous.followedAt(path)) {
      const bool changed =
          old->sizeBytes != entry.sizeBytes || std::fabs(old->modifiedEpoch - entry.modifiedEpoch) > 0.01;
      if (changed) changes.push_back({.path = path, .event = FolderWatchEvent::modified});
      continue;
    }
    if (previous.holds(path)) continue;  // there before, past the followed files: only its place in the listing moved
    bool renamed = false;
    if (entry.inode != 0 && leftInodes.contains(static_cast<std::uint32_t>(entry.inode))) {
      const auto [first, last] = leftFollowed.equal_range(entry.inode);
      if (first != last) {
        renamed = std::any_of(first, last, [&](const auto& gone) { return gone.second->isSameFileAs(entry); });
      } else {
        // Its old name was past the followed files, whose births are not kept:
        // a file born after the earlier listing cannot be one it held.
        renamed = entry.birthTimeNs == 0 || entry.birthTimeNs <= previous.takenAtNs_;
      }
    }
    changes.push_back({.path = path, .event = renamed ? FolderWatchEvent::renamed : FolderWatchEvent::created});
  }
  return changes;
}

std::vector<FolderChange> FolderListing::arrivedSince(const FolderListing& last) const {
  std::vector<FolderChange> changes;
  for (const auto& entry : followed_) {
    const std::string& path = entry.path;
    if (entry.birthTimeNs == 0 || entry.birthTimeNs < last.startedAtNs_) continue;
    const FileEntrySnapshot* old = last.followedAt(path);
    if (old && old->isSameFileAs(entry)) continue;
    if (const std::size_t at = last.find(path);
        at != std::string::npos && !old && last.inodes_[at] == static_cast<std::uint32_t>(entry.inode)) {
      continue;
    }
    changes.push_back({.path = path});
  }
  return changes;
}

FolderListing FolderListing::nothingYet() {
  FolderListing listing;
  // Strictly later than the fine clock now: no file made before this moment,
  // however its file system stamps births, counts as arrived after it.
  const std::int64_t begun = realtimeNs(CLOCK_REALTIME);
  listing.startedAtNs_ = listing.takenAtNs_ = begun + 1;
  // The coarse clock still reads up to a tick earlier, and a file made within
  // that tick would be stamped before the listing was begun and never count:
  // the call returns once the coarse clock has passed it. A clock set back
  // meanwhile holds it up for four ticks at most.
  timespec resolution{};
  clock_getres(CLOCK_REALTIME_COARSE, &resolution);
  const std::int64_t tickNs = std::clamp<std::int64_t>(
      std::int64_t{resolution.tv_sec} * 1'000'000'000 + resolution.tv_nsec, 1'000'000, 100'000'000);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::nanoseconds(4 * tickNs);
  for (std::int64_t coarse = realtimeNs(CLOCK_REALTIME_COARSE);
       coarse <= begun && std::chrono::steady_clock::now() < giveUp; coarse = realtimeNs(CLOCK_REALTIME_COARSE)) {
    const std::int64_t untilNextTick = coarse + tickNs - realtimeNs(CLOCK_REALTIME);
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::clamp<std::int64_t>(untilNextTick, 50'000, tickNs)));
  }
  return listing;
}

}  // namespace zivuzove
