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
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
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

using Visit = std::function<bool(const std::string& path, EntryKind kind, std::uint64_t inode)>;

// Walks `folder` in listing order, depth first when `recursive`, entering real
// folders only (never links to folders, never hidden ones), and visits the files
// and folders it finds (see kindOf). Folders come and go while we read (build
// trees, unpackers, sync tools): one that vanishes or refuses to be read between
// being listed and being opened is passed over and the walk goes on with the
// rest. `visit` returns true to end the walk.
// Returns why the walk is not whole; 0 when it is.
int walkFolder(const std::string& folder, bool recursive, const Visit& visit) {
  struct Level {
    DIR* dir;
    std::string path;
  };
  int failure = 0;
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
  if (const int error = enter(AT_FDCWD, folder.c_str(), folder, 0); error != 0) return error;
  while (!open.empty() && failure == 0) {
    errno = 0;
    const dirent* entry = ::readdir(open.back().dir);
    if (entry == nullptr) {  // the end, or the rest of this folder cannot be read
      if (errno != 0 && (open.size() == 1 || isTransient(errno))) failure = errno;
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
      if (isTransient(error)) failure = error;
    }
  }
  for (const Level& level : open) ::closedir(level.dir);
  return failure;
}

std::int64_t nanoseconds(const statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Size and date through a link, serial number and birth of the link itself.
FileEntrySnapshot inspect(std::string path, bool* isLink = nullptr) {
  FileEntrySnapshot entry{.path = std::move(path)};
  struct stat info {};
  if (::stat(entry.path.c_str(), &info) == 0) {
    entry.sizeBytes = info.st_size;
    entry.modifiedEpoch = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  }
  struct statx link {};
  if (::statx(AT_FDCWD, entry.path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE | STATX_CTIME | STATX_BTIME,
              &link) == 0) {
    entry.inode = link.stx_ino;
    if (isLink) *isLink = S_ISLNK(link.stx_mode);
    if (link.stx_mask & STATX_BTIME) entry.birthTimeNs = nanoseconds(link.stx_btime);
    if (link.stx_mask & STATX_CTIME) entry.changeTimeNs = nanoseconds(link.stx_ctime);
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

std::string childPath(const std::string& folder, std::string_view name) {
  std::string path = folder == "/" ? "" : folder;
  path += '/';
  path += name;
  return path;
}

// Opens the folder at `path` below the root (`root`, open as `rootFd`) one name
// at a time and never through a link: a folder on the way that was replaced by
// a link since it was listed leads nowhere, never out of the watched tree.
int openBelow(int rootFd, const std::string& root, const std::string& path) {
  const std::string prefix = root == "/" ? root : root + "/";
  if (!path.starts_with(prefix)) {
    errno = ENOENT;
    return -1;
  }
  std::string_view rest(path);
  rest.remove_prefix(prefix.size());
  int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  while (fd >= 0 && !rest.empty()) {
    const auto slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(fd);
    errno = error;
    fd = next;
  }
  return fd;
}

}  // namespace

// What a listing keeps of each folder it read: its files twice, the first ones
// inspected in listing order and every one by name key; its subfolders in
// listing order, each with its place among the files. Never changed once made:
// the next listing shares it when nothing was seen to change there.
struct FolderListing::Folder {
  struct Sub {
    std::uint32_t filesBefore = 0;  // how many of the folder's files the listing gives before it
    std::uint64_t entryInode = 0;
    std::string name;
  };
  std::string path;
  std::uint64_t entryInode = 0;  // its serial number as its parent's listing gives it; 0 for the root
  std::int64_t readAtNs = 0;     // when it was read, by the clock that stamps births
  // When a name in it last came or went (its modification time), read once its
  // names were: no file listed here came in later.
  std::int64_t entriesChangedNs = 0;
  // The files the listing follows here: the first ones, in listing order.
  std::vector<FileEntrySnapshot> head;
  std::vector<std::uint32_t> linksInHead;  // which of them are links, whose targets change unseen
  std::string afterHead;                   // the next file; empty when there is none
  std::vector<std::uint64_t> keys;         // every file, by name key, sorted
  std::vector<std::uint32_t> inodes;       // beside each key, the low 32 bits of the file's serial number
  std::vector<Sub> subfolders;
};

// One listing being made: the folders are visited in listing order, depth
// first, and the first followedLimit files met are followed.
struct FolderListing::Build {
  const FolderListing* previous = nullptr;  // null: every folder is read
  const std::set<std::string>* named = nullptr;
  std::set<std::string> changed{};  // the folders holding named entries
  // Folders taken as new: one made where another was may have been given the
  // serial number of the one that left, and so may the folders in it.
  const std::set<std::string>* renewed = nullptr;
  bool readingAll = false;  // within a renewed folder
  bool recursive = false;
  std::string root{};
  int rootFd = -1;
  std::size_t budget = followedLimit;  // files still to follow
  std::string firstUnfollowed{};
  std::vector<std::shared_ptr<const Folder>> out{};
  int error = 0;  // why the listing is not whole; 0 while it is

  // Visits the folder at `path`: keeps the previous record of it when no event
  // was seen there, else reads it (through `parentFd`, open on its parent, when
  // that is at hand). False when the folder has no record: it vanished or
  // refused to be read, or the listing failed.
  bool visit(const std::string& path, int parentFd, const std::string& name, std::uint64_t entryInode) {
    const bool renewedHere = previous != nullptr && renewed->contains(path);
    if (previous != nullptr && !readingAll && !renewedHere && !changed.contains(path)) {
      if (auto kept = previous->shared(path); kept && kept->entryInode == entryInode) {
        const std::size_t budgetBefore = budget;
        const std::string firstBefore = firstUnfollowed;
        const std::size_t outBefore = out.size();
        if (keep(kept)) return true;
        if (error != 0) return false;
        budget = budgetBefore;
        firstUnfollowed = firstBefore;
        out.resize(outBefore);
      }
    }
    const bool wasReadingAll = std::exchange(readingAll, readingAll || renewedHere);
    const bool made = read(path, parentFd, name, entryInode);
    readingAll = wasReadingAll;
    return made;
  }

  // Takes the record of a folder where nothing was seen to change. Its files are
  // as it read them; only the part of them that is followed may have moved (files
  // came or went before them), and a file that comes into it must have been
  // inspected: when it was not, returns false, to have the folder read again.
  bool keep(const std::shared_ptr<const Folder>& kept) {
    const Folder& folder = *kept;
    std::size_t followedHere = 0;
    bool needsNames = false;
    auto takeFiles = [&](std::size_t from, std::size_t to) {
      const std::size_t taken = std::min(budget, to - from);
      budget -= taken;
      followedHere += taken;
      if (from + taken > folder.head.size()) needsNames = true;
      if (budget > 0 || taken == to - from || !firstUnfollowed.empty()) return;
      const std::size_t next = from + taken;
      if (next < folder.head.size()) {
        firstUnfollowed = folder.head[next].path;
      } else if (next == folder.head.size() && !folder.afterHead.empty()) {
        firstUnfollowed = folder.afterHead;
      } else {
        needsNames = true;
      }
    };
    std::size_t at = 0;
    for (const auto& sub : folder.subfolders) {
      takeFiles(at, sub.filesBefore);
      at = sub.filesBefore;
      if (needsNames) return false;
      visit(childPath(folder.path, sub.name), -1, sub.name, sub.entryInode);
      if (error != 0) return false;
    }
    takeFiles(at, folder.keys.size());
    if (needsNames) return false;

    std::shared_ptr<Folder> copy;
    auto edit = [&]() -> Folder& {
      if (!copy) copy = std::make_shared<Folder>(folder);
      return *copy;
    };
    if (followedHere < folder.head.size()) {
      Folder& shorter = edit();
      shorter.afterHead = shorter.head[followedHere].path;
      shorter.head.resize(followedHere);
      std::erase_if(shorter.linksInHead, [&](std::uint32_t i) { return i >= followedHere; });
    }
    // A link's target may be in a folder no event comes from.
    for (std::uint32_t i : folder.linksInHead) {
      if (i >= followedHere) continue;
      struct stat target {};
      if (::stat(folder.head[i].path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
      FileEntrySnapshot now = inspect(folder.head[i].path);
      if (now != folder.head[i]) edit().head[i] = std::move(now);
    }
    out.push_back(copy ? std::shared_ptr<const Folder>(std::move(copy)) : kept);
    return true;
  }

  bool read(const std::string& path, int parentFd, const std::string& name, std::uint64_t entryInode) {
    const bool isRoot = path == root;
    // The root afresh: a duplicate would share the position of its reading.
    const int fd = isRoot          ? ::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                   : parentFd >= 0 ? ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                   : openBelow(rootFd, root, path);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
      const int failure = errno;
      if (fd >= 0) ::close(fd);
      if (isRoot || isTransient(failure)) error = failure;
      return false;
    }
    // What the previous record inspected and no event named since is as it was.
    const Folder* before = nullptr;
    std::vector<const FileEntrySnapshot*> inspected;
    if (previous != nullptr && !readingAll) before = previous->record(path);
    if (before != nullptr && before->entryInode == entryInode) {
      for (const auto& entry : before->head) inspected.push_back(&entry);
      std::sort(inspected.begin(), inspected.end(), [](const auto* a, const auto* b) { return a->path < b->path; });
      for (std::uint32_t i : before->linksInHead) std::erase(inspected, &before->head[i]);  // targets change unseen
    }
    auto inspectedAt = [&](const std::string& entryPath, std::uint64_t inode) -> const FileEntrySnapshot* {
      if (inspected.empty() || named->contains(entryPath)) return nullptr;
      auto it = std::lower_bound(inspected.begin(), inspected.end(), entryPath,
                                 [](const auto* entry, const std::string& p) { return entry->path < p; });
      return it != inspected.end() && (*it)->path == entryPath && (*it)->inode == inode ? *it : nullptr;
    };
    auto folder = std::make_shared<Folder>();
    folder->path = path;
    folder->entryInode = entryInode;
    folder->readAtNs = realtimeNs(CLOCK_REALTIME_COARSE);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> known;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {  // the end, or the rest of this folder cannot be read
        if (errno != 0 && (isRoot || isTransient(errno))) error = errno;
        break;
      }
      if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
      const auto kind = kindOf(::dirfd(dir), entry->d_name, entry->d_type);
      if (!kind) continue;
      std::string entryPath = childPath(path, entry->d_name);
      if (*kind == EntryKind::folder) {
        if (!recursive) continue;
        std::string subName = entry->d_name;
        const std::uint64_t subInode = entry->d_ino;
        const auto filesBefore = static_cast<std::uint32_t>(known.size());
        if (visit(entryPath, ::dirfd(dir), subName, subInode)) {
          folder->subfolders.push_back(
              {.filesBefore = filesBefore, .entryInode = subInode, .name = std::move(subName)});
        }
        if (error != 0) break;
        continue;
      }
      if (!isListedName(entryPath)) continue;
      std::uint64_t inode = entry->d_ino;
      if (budget > 0) {
        bool isLink = false;
        const FileEntrySnapshot* known = inspectedAt(entryPath, entry->d_ino);
        FileEntrySnapshot snapshot = known ? *known : inspect(entryPath, &isLink);
        inode = snapshot.inode;
        if (isLink) folder->linksInHead.push_back(static_cast<std::uint32_t>(folder->head.size()));
        folder->head.push_back(std::move(snapshot));
        --budget;
      } else {
        if (folder->afterHead.empty()) folder->afterHead = entryPath;
        if (firstUnfollowed.empty()) firstUnfollowed = entryPath;
      }
      known.emplace_back(nameKey(entryPath), static_cast<std::uint32_t>(inode));
    }
    if (struct stat self{}; ::fstat(::dirfd(dir), &self) == 0) {
      folder->entriesChangedNs = std::int64_t{self.st_mtim.tv_sec} * 1'000'000'000 + self.st_mtim.tv_nsec;
    }
    ::closedir(dir);
    if (error != 0) return false;
    std::sort(known.begin(), known.end());
    folder->keys.reserve(known.size());
    folder->inodes.reserve(known.size());
    for (const auto& [key, inode] : known) {
      folder->keys.push_back(key);
      folder->inodes.push_back(inode);
    }
    folder->head.shrink_to_fit();
    out.push_back(std::move(folder));
    return true;
  }
};

FolderMoves FolderMoves::unknown() {
  FolderMoves moves;
  moves.complete_ = false;
  return moves;
}

void FolderMoves::add(std::string from, std::string to) {
  // Kept while they can be looked through; a flood of moves counts as lost.
  if (moves_.size() >= 4096) {
    moves_.clear();
    complete_ = false;
  }
  moves_.emplace_back(std::move(from), std::move(to));
}

void FolderMoves::lose() { complete_ = false; }

std::string FolderMoves::origin(std::string path) const {
  for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
    const auto& [from, to] = *it;
    if (path == to) {
      path = from;
    } else if (path.size() > to.size() && path[to.size()] == '/' && path.starts_with(to)) {
      path = from + path.substr(to.size());
    }
  }
  return path;
}

bool FileEntrySnapshot::isSameFileAs(const FileEntrySnapshot& other, const FolderMoves& moves) const {
  if (inode == 0 || inode != other.inode) return false;
  if (birthTimeNs != 0 && other.birthTimeNs != 0) return birthTimeNs == other.birthTimeNs;
  // No birth kept: a new file may have been given the number this one left.
  if (other.path != path && moves.origin(other.path) == path) return true;
  return !moves.complete() && sizeBytes == other.sizeBytes && modifiedEpoch == other.modifiedEpoch;
}

FolderListing FolderListing::take(const std::string& root, bool recursive) {
  FolderListing listing;
  listing.root_ = root;
  listing.recursive_ = recursive;
  listing.build(nullptr, nullptr, nullptr);
  return listing;
}

FolderListing FolderListing::retake(const std::set<std::string>& named, const std::set<std::string>& renewed) const {
  FolderListing listing;
  listing.root_ = root_;
  listing.recursive_ = recursive_;
  listing.build(succeeded() && !folders_.empty() ? this : nullptr, &named, &renewed);
  return listing;
}

void FolderListing::build(const FolderListing* previous, const std::set<std::string>* named,
                          const std::set<std::string>* renewed) {
  startedAtNs_ = realtimeNs(CLOCK_REALTIME_COARSE);
  Build build{.recursive = recursive_, .root = root_};
  build.rootFd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (build.rootFd < 0) {
    error_ = errno;
    takenAtNs_ = realtimeNs(CLOCK_REALTIME);
    return;
  }
  struct stat info {};
  if (::fstat(build.rootFd, &info) == 0) {
    folder_ = {.device = static_cast<std::uint64_t>(info.st_dev), .inode = static_cast<std::uint64_t>(info.st_ino)};
  }
  struct statx born {};
  if (::statx(build.rootFd, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME)) {
    folderBirthNs_ = nanoseconds(born.stx_btime);
  }
  if (previous != nullptr && previous->folder_ == folder_) {  // another folder there now is read whole
    build.previous = previous;
    build.named = named;
    build.renewed = renewed;
    for (const auto& path : *named) {
      const auto slash = path.rfind('/');
      if (slash != std::string::npos) build.changed.insert(slash == 0 ? std::string("/") : path.substr(0, slash));
    }
  }
  build.visit(root_, -1, root_, 0);
  ::close(build.rootFd);
  takenAtNs_ = realtimeNs(CLOCK_REALTIME);
  if (build.error != 0) {
    error_ = build.error;
    folder_ = {};
    folderBirthNs_ = 0;
    return;
  }
  folders_ = std::move(build.out);
  std::sort(folders_.begin(), folders_.end(), [](const auto& a, const auto& b) { return a->path < b->path; });
  firstUnfollowed_ = std::move(build.firstUnfollowed);
  // A folder kept from an earlier listing was read before this one began.
  for (const auto& folder : folders_) startedAtNs_ = std::min(startedAtNs_, folder->readAtNs);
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

std::shared_ptr<const FolderListing::Folder> FolderListing::shared(const std::string& path) const {
  auto it = std::lower_bound(folders_.begin(), folders_.end(), path,
                             [](const auto& folder, const std::string& p) { return folder->path < p; });
  return it != folders_.end() && (*it)->path == path ? *it : nullptr;
}

const FolderListing::Folder* FolderListing::record(const std::string& path) const {
  auto it = std::lower_bound(folders_.begin(), folders_.end(), path,
                             [](const auto& folder, const std::string& p) { return folder->path < p; });
  return it != folders_.end() && (*it)->path == path ? it->get() : nullptr;
}

const FolderListing::Folder* FolderListing::parentOf(const std::string& path) const {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return nullptr;
  return record(slash == 0 ? std::string("/") : path.substr(0, slash));
}

std::optional<std::uint32_t> FolderListing::inodeAt(const std::string& path) const {
  const Folder* folder = parentOf(path);
  if (folder == nullptr) return std::nullopt;
  const std::uint64_t key = nameKey(path);
  auto it = std::lower_bound(folder->keys.begin(), folder->keys.end(), key);
  if (it == folder->keys.end() || *it != key) return std::nullopt;
  return folder->inodes[static_cast<std::size_t>(it - folder->keys.begin())];
}

bool FolderListing::holds(const std::string& path) const { return inodeAt(path).has_value(); }

const FileEntrySnapshot* FolderListing::followedAt(const std::string& path) const {
  const Folder* folder = parentOf(path);
  if (folder == nullptr) return nullptr;
  auto it =
      std::find_if(folder->head.begin(), folder->head.end(), [&](const auto& entry) { return entry.path == path; });
  return it != folder->head.end() ? &*it : nullptr;
}

std::vector<FileEntrySnapshot> FolderListing::followed() const {
  std::vector<FileEntrySnapshot> all;
  for (const auto& folder : folders_) all.insert(all.end(), folder->head.begin(), folder->head.end());
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return all;
}

std::vector<std::string> FolderListing::folders() const {
  std::vector<std::string> paths;
  paths.reserve(folders_.size());
  for (const auto& folder : folders_) paths.push_back(folder->path);
  return paths;
}

std::vector<FolderChange> FolderListing::changesSince(const FolderListing& previous, const FolderMoves& moves) const {
  // Only a folder whose record is not the one `previous` has can hold news:
  // the others were not read again.
  std::vector<const Folder*> readAgain;  // here
  std::vector<const Folder*> replaced;   // in `previous`
  for (auto now = folders_.begin(), before = previous.folders_.begin();
       now != folders_.end() || before != previous.folders_.end();) {
    if (now != folders_.end() && before != previous.folders_.end() && *now == *before) {
      ++now;
      ++before;
    } else if (before == previous.folders_.end() || (now != folders_.end() && (*now)->path < (*before)->path)) {
      readAgain.push_back((now++)->get());
    } else if (now == folders_.end() || (*before)->path < (*now)->path) {
      replaced.push_back((before++)->get());
    } else {
      readAgain.push_back((now++)->get());
      replaced.push_back((before++)->get());
    }
  }
  // The serial numbers of the files that left a name, anywhere in the folder:
  // a new name on one of them may be the same file, moved.
  std::set<std::uint32_t> leftInodes;
  std::multimap<std::uint64_t, const FileEntrySnapshot*> leftFollowed;
  for (const Folder* old : replaced) {
    const Folder* now = record(old->path);
    auto stillHeld = [&](std::uint64_t key) {
      return now != nullptr && std::binary_search(now->keys.begin(), now->keys.end(), key);
    };
    for (std::size_t i = 0; i < old->keys.size(); ++i) {
      if (old->inodes[i] != 0 && !stillHeld(old->keys[i])) leftInodes.insert(old->inodes[i]);
    }
    for (const auto& entry : old->head) {
      if (entry.inode != 0 && !stillHeld(nameKey(entry.path))) leftFollowed.emplace(entry.inode, &entry);
    }
  }

  std::vector<FolderChange> changes;
  std::vector<const FileEntrySnapshot*> before;  // the previous record's followed files, by path
  auto byPath = [](const FileEntrySnapshot* a, const FileEntrySnapshot* b) { return a->path < b->path; };
  for (const Folder* folder : readAgain) {
    before.clear();
    if (const Folder* old = previous.record(folder->path)) {
      for (const auto& entry : old->head) before.push_back(&entry);
      std::sort(before.begin(), before.end(), byPath);
    }
    for (const auto& entry : folder->head) {
      const std::string& path = entry.path;
      auto at = std::lower_bound(before.begin(), before.end(), &entry, byPath);
      if (at != before.end() && (*at)->path == path) {
        const FileEntrySnapshot& old = **at;
        const bool changed =
            old.sizeBytes != entry.sizeBytes || std::fabs(old.modifiedEpoch - entry.modifiedEpoch) > 0.01;
        if (changed) changes.push_back({.path = path, .event = FolderWatchEvent::modified});
        continue;
      }
      if (previous.holds(path)) continue;  // there before, past the followed files: only its place in the listing moved
      bool renamed = false;
      if (entry.inode != 0 && leftInodes.contains(static_cast<std::uint32_t>(entry.inode))) {
        const auto [first, last] = leftFollowed.equal_range(entry.inode);
        if (first != last) {
          renamed = std::any_of(first, last, [&](const auto& gone) { return gone.second->isSameFileAs(entry, moves); });
        } else if (entry.birthTimeNs != 0) {
          // Its old name was past the followed files, whose births are not kept:
          // a file born after the earlier listing cannot be one it held.
          renamed = entry.birthTimeNs <= previous.takenAtNs_;
        } else {
          // Nor is the number alone a rename where no birth is kept: the events
          // must show this name came from one the earlier listing held with it.
          const std::string from = moves.origin(path);
          renamed = from != path && previous.inodeAt(from) == static_cast<std::uint32_t>(entry.inode);
        }
      }
      changes.push_back({.path = path, .event = renamed ? FolderWatchEvent::renamed : FolderWatchEvent::created});
    }
  }
  std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return changes;
}

std::size_t FolderListing::unfollowedCount() const {
  std::size_t count = 0;
  for (const auto& folder : folders_) count += folder->keys.size() - folder->head.size();
  return count;
}

FolderArrivals FolderListing::arrivedSince(const FolderListing& last, std::int64_t seenNs, bool madeSince) const {
  const std::int64_t since = std::max(last.startedAtNs_, seenNs);
  // A folder made since holds nothing that was there before, whenever its files
  // were born: made there since, or moved in since.
  const bool folderIsNew = folderBirthNs_ != 0 ? folderBirthNs_ >= since : madeSince;
  // Change times are stamped from the same clock as births, but some file
  // systems (ext4 with small inodes) keep them in whole seconds: a file changed
  // since may read as changed up to a second before. A time with no fraction of
  // a second is taken from the start of the second `since` is in, so a change
  // in that second before the path changed counts too.
  constexpr std::int64_t second = 1'000'000'000;
  auto stampedSince = [&](std::int64_t ns) {
    return seenNs != 0 && ns >= (ns % second == 0 ? since - since % second : since);
  };
  // Where neither birth nor moves tell, the same serial number, size and
  // modification time are the same file.
  const FolderMoves unseen = folderIsNew ? FolderMoves{} : FolderMoves::unknown();
  FolderArrivals arrivals;
  for (const auto& folder : folders_) {
    for (const auto& entry : folder->head) {
      const std::string& path = entry.path;
      const bool born = entry.birthTimeNs != 0 && entry.birthTimeNs >= since;
      // A file's change time moves when it is made, moved or linked in, but also
      // when it is written or its mode, owner or times are set. Where its birth
      // is kept, the birth decides, but for a file moved in, which keeps the
      // birth it had: that move changed the file and the names of its folder at
      // once. Where no birth is kept, the change time alone tells.
      const bool byChangeTime = !folderIsNew && !born && stampedSince(entry.changeTimeNs) &&
                                (entry.birthTimeNs == 0 || stampedSince(folder->entriesChangedNs));
      if (!folderIsNew && !born && !byChangeTime) continue;
      const FileEntrySnapshot* old = last.followedAt(path);
      if (old && old->isSameFileAs(entry, unseen)) continue;
      if (!old && last.inodeAt(path) == static_cast<std::uint32_t>(entry.inode)) continue;
      arrivals.files.push_back({.path = path});
      arrivals.byChangeTime = arrivals.byChangeTime || byChangeTime;
    }
  }
  std::sort(arrivals.files.begin(), arrivals.files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return arrivals;
}

std::int64_t FolderListing::birthClockNow() { return realtimeNs(CLOCK_REALTIME_COARSE); }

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
