/*
 * Reads the mounts this process sees and uses them to reach an already open folder by another
 * path. The folder's mount id picks its entry in the table, which turns its current path into one
 * inside the file system; a mount that shows that place turns it back into a path to open. What is
 * opened counts only if it proves to be the same folder. Where the table leads nowhere,
 * fromFileSystemTop falls back on climbing the parent folders, while throughMountOf returns none.
 */
#include "Platform/Files/Mounts.hpp"

#include "Platform/Files/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace platform::mounts {
namespace fs = std::filesystem;
namespace {

// A path field of the mount table, whose spaces, tabs, line breaks and
// backslashes are written as octal escapes ("\040").
fs::path unescapedMountPath(const std::string& field) {
  // An escape is a backslash and three octal digits: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a
  // space. A backslash without them is kept as it is.
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto isOctal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Two mounts of one file system show a folder with the same device and inode, so this does not
// tell mounts apart; reachThroughMount compares mount ids as well.
bool sameMountedFolder(int a, int b) {
  struct stat sa {
  }, sb{};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether `path` is `prefix` or lies below it, part by part.
bool mountPathWithin(const fs::path& path, const fs::path& prefix) {
  // Comparing parts, not characters, keeps "/a/bc" out of "/a/b". A path shorter than the prefix
  // ends the comparison before the prefix is used up, and so fails.
  auto [end, ignored] = std::mismatch(prefix.begin(), prefix.end(), path.begin(), path.end());
  return end == prefix.end();
}

std::size_t mountPathParts(const fs::path& path) {
  return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

// Where the folder at `realPath`, on `own`, lies inside its file system.
std::optional<fs::path> pathInFileSystem(const Mount& own, const fs::path& realPath) {
  if (!mountPathWithin(realPath, own.mountPoint)) return std::nullopt;
  // With root "/srv" mounted at "/mnt", the path "/mnt/x" becomes "/srv/x".
  return (own.root / realPath.lexically_relative(own.mountPoint)).lexically_normal();
}

// The folder, reached by its path through `mount` and checked to be the same
// folder on that very mount.
std::optional<fileops::HeldFolder> reachThroughMount(const fileops::HeldFolder& folder, const Mount& mount,
                                                     const fs::path& inFileSystem) {
  if (!mountPathWithin(inFileSystem, mount.root)) return std::nullopt;
  // The reverse of pathInFileSystem: with root "/srv" mounted at "/data", "/srv/x" becomes
  // "/data/x".
  fs::path path = mount.mountPoint / inFileSystem.lexically_relative(mount.root);
  path = path.lexically_normal();
  // For the mount's own root the relative part is ".", which normalizes to a trailing slash;
  // parent_path then turns "/data/" into "/data". A lone "/" is left alone.
  if (path.native().size() > 1 && path.native().back() == '/') path = path.parent_path();
  try {
    fileops::HeldFolder reached = fileops::HeldFolder::open(path);
    // Another mount may cover this path or one of its parts, so the path alone proves nothing. An
    // id that cannot be read compares unequal and is refused too.
    if (!sameMountedFolder(reached.descriptor(), folder.descriptor()) || mountId(reached.descriptor()) != mount.id) {
      return std::nullopt;
    }
    return reached;
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
}

struct FolderAmongMounts {
  Mount own;
  fs::path inFileSystem;
};

// None when the kernel gives no mount id, the table has no such mount, or the path lies outside
// its mount point, as it can when mounts change between the reads.
std::optional<FolderAmongMounts> placeAmongMounts(const fileops::HeldFolder& folder, const std::vector<Mount>& table,
                                                  const fs::path& realPath) {
  const auto id = mountId(folder.descriptor());
  if (!id) return std::nullopt;
  const auto own = std::find_if(table.begin(), table.end(), [&](const Mount& m) { return m.id == *id; });
  if (own == table.end()) return std::nullopt;
  const auto inFileSystem = pathInFileSystem(*own, realPath);
  if (!inFileSystem) return std::nullopt;
  return FolderAmongMounts{*own, *inFileSystem};
}

// Without a mount table: the highest folder above `realPath` on its mount, as
// the kernel tells mounts apart; on a kernel that does not, on its device (a bind
// mount of a folder of the same device then reaches up into what holds it).
fs::path highestOnMount(const fs::path& realPath) {
  struct stat start {};
  if (::stat(realPath.c_str(), &start) != 0) return realPath;
  const auto startMount = mountIdAt(AT_FDCWD, realPath.string());
  const auto sameMount = [&](const fs::path& folder) {
    // A parent whose id cannot be read compares unequal to the known one and ends the climb.
    if (startMount) return mountIdAt(AT_FDCWD, folder.string()) == startMount;
    struct stat above {};
    return ::stat(folder.c_str(), &above) == 0 && above.st_dev == start.st_dev;
  };
  // From "/mnt/a/b", with a mount at "/mnt", the climb stops at "/mnt", because "/" is on another
  // mount.
  fs::path top = realPath;
  while (top != top.root_path() && sameMount(top.parent_path())) top = top.parent_path();
  return top;
}

}  // namespace

std::vector<Mount> readMountTable() {
  // If this cannot be opened the first getline fails and the table stays empty, which callers meet
  // as a mount not found.
  std::ifstream in("/proc/self/mountinfo");
  std::vector<Mount> table;
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    std::istringstream fields(line);
    Mount mount;
    std::string parent, device, root, point;
    if (!(fields >> mount.id >> parent >> device >> root >> point)) continue;
    const std::size_t colon = device.find(':');
    if (colon == std::string::npos) continue;
    try {
      mount.major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
      mount.minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
    } catch (const std::exception&) {
      continue;
    }
    mount.root = unescapedMountPath(root);
    mount.mountPoint = unescapedMountPath(point);
    table.push_back(std::move(mount));
  }
  return table;
}

std::optional<std::uint64_t> mountId(int fd) { return mountIdAt(fd, ""); }

std::optional<std::uint64_t> mountIdAt(int folder, const std::string& name) {
  struct statx status {};
  const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
  if (::statx(folder, name.c_str(), flags, STATX_MNT_ID, &status) != 0) return std::nullopt;
  // The call can succeed on a kernel that does not fill in the mount id; the mask tells whether
  // the field means anything.
  if ((status.stx_mask & STATX_MNT_ID) == 0) return std::nullopt;
  return status.stx_mnt_id;
}

bool isMountPointIn(int folder, const std::string& name) {
  const fs::path path(name);
  const std::string last = path.filename().string();
  // These are not entries of their own in the holding folder, so there is nothing to compare with
  // it.
  if (last.empty() || last == "." || last == "..") return false;
  // The folder holding it, links on the way followed as the path follows them.
  const FileDescriptor held(
      ::openat(folder, path.has_parent_path() ? path.parent_path().c_str() : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  const int holder = held.get();
  if (holder < 0) return false;
  bool another = false;
  // Looking up a mount point from its parent lands on the root of what is mounted there, so its id
  // differs from the holder's. Without both ids, the device numbers decide below.
  const auto inner = mountIdAt(holder, last), outer = mountIdAt(holder, "");
  struct stat itemStatus {
  }, holderStatus{};
  if (inner && outer) {
    another = *inner != *outer;
  } else if (::fstatat(holder, last.c_str(), &itemStatus, AT_SYMLINK_NOFOLLOW) == 0 &&
             ::fstat(holder, &holderStatus) == 0) {
    another = itemStatus.st_dev != holderStatus.st_dev;
  }
  return another;
}

std::optional<ReachedFolder> fromFileSystemTop(const fileops::HeldFolder& folder) {
  const auto realPath = folder.currentPath();
  if (!realPath) return std::nullopt;
  const std::vector<Mount> table = readMountTable();
  if (const auto placed = placeAmongMounts(folder, table, *realPath)) {
    // The mounts of the same file system that show the folder, highest root
    // first; the folder's own mount first among equals.
    std::vector<const Mount*> showing;
    for (const Mount& m : table) {
      if (m.major == placed->own.major && m.minor == placed->own.minor &&
          mountPathWithin(placed->inFileSystem, m.root)) {
        showing.push_back(&m);
      }
    }
    // Fewer parts in the root means a higher view: "/" has one part and "/srv" two, so a mount of
    // the whole file system is tried before a bind mount of a folder in it.
    std::stable_sort(showing.begin(), showing.end(), [&](const Mount* a, const Mount* b) {
      const std::size_t partsA = mountPathParts(a->root), partsB = mountPathParts(b->root);
      if (partsA != partsB) return partsA < partsB;
      return a->id == placed->own.id && b->id != placed->own.id;
    });
    // A mount that cannot be reached, for instance because another one covers it, is passed over
    // for the next.
    for (const Mount* m : showing) {
      if (auto reached = reachThroughMount(folder, *m, placed->inFileSystem)) {
        return ReachedFolder{.top = m->mountPoint, .folder = std::move(*reached)};
      }
    }
  }
  try {
    fileops::HeldFolder reopened = fileops::HeldFolder::open(*realPath);
    // The path may lead to another folder by now, so what was opened is compared with the folder
    // held.
    if (!sameMountedFolder(reopened.descriptor(), folder.descriptor())) return std::nullopt;
    return ReachedFolder{.top = highestOnMount(*realPath), .folder = std::move(reopened)};
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
}

std::optional<fileops::HeldFolder> throughMountOf(const fileops::HeldFolder& folder, int other) {
  const auto realPath = folder.currentPath();
  const auto otherId = mountId(other);
  if (!realPath || !otherId) return std::nullopt;
  const std::vector<Mount> table = readMountTable();
  const auto placed = placeAmongMounts(folder, table, *realPath);
  const auto target = std::find_if(table.begin(), table.end(), [&](const Mount& m) { return m.id == *otherId; });
  if (!placed || target == table.end()) return std::nullopt;
  // A mount of another file system cannot show this folder, so no path through it is tried.
  if (target->major != placed->own.major || target->minor != placed->own.minor) return std::nullopt;
  return reachThroughMount(folder, *target, placed->inFileSystem);
}

}  // namespace platform::mounts
