#include "Platform/Workspace/Trash.hpp"

#include "Platform/Files/Paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void throwErrno(int error, const std::string& what, const fs::path& path) {
  throw std::system_error(error, std::generic_category(), what + " '" + path.string() + "'");
}

[[noreturn]] void refuseTrashFolder(const fs::path& path, const std::string& reason) {
  throw std::system_error(EPERM, std::generic_category(),
                          "Cannot use the Trash folder '" + path.string() + "': " + reason);
}

// An open folder of a Trash, closed with the object.
class OpenTrashFolder {
 public:
  explicit OpenTrashFolder(int fd) : fd_(fd) {}
  ~OpenTrashFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenTrashFolder(OpenTrashFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OpenTrashFolder& operator=(OpenTrashFolder&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A Trash as checked: its files/ and info/ folders are held open and written
// through, so a folder renamed or linked in their place after the checks
// redirects nothing.
struct TrashDir {
  fs::path root;       // holds files/ and info/
  fs::path pathsBase;  // Path= in .trashinfo is relative to this ("/" for the home Trash)
  OpenTrashFolder files;
  OpenTrashFolder info;
};

// Who besides the user may write to a Trash's folders. The Trash of another
// file system lies open to everyone on it, so no one may; in the home Trash,
// which only the user reaches, a folder the user made with umask 002 (group
// write) is the user's all the same.
enum class TrashWriters { userOnly, userAndGroup };

// Opens `name` in the open folder `parent` (or an absolute `name`, with
// AT_FDCWD) as a Trash folder of this user's, making it with mode 0700 when it
// is missing: a folder owned by the user that no one else (beyond the group, as
// `writers` allows) may write to, and not a link unless `followLink`. Throws
// std::system_error naming `path` otherwise.
OpenTrashFolder openPrivateFolder(int parent, const std::string& name, const fs::path& path, bool followLink,
                                  TrashWriters writers) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    throwErrno(errno, "Cannot make the Trash folder", path);
  }
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  OpenTrashFolder folder(::openat(parent, name.c_str(), flags));
  if (folder.get() < 0) {
    const int error = errno;
    // Linux answers O_NOFOLLOW | O_DIRECTORY on a link with ENOTDIR, not ELOOP:
    // only the entry itself tells a link from a file.
    struct stat entry {};
    if (!followLink && (error == ELOOP || error == ENOTDIR) &&
        ::fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
      refuseTrashFolder(path, "it is a link");
    }
    if (error == ENOTDIR) refuseTrashFolder(path, "it is not a folder");
    throwErrno(error, "Cannot open the Trash folder", path);
  }
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) throwErrno(errno, "Cannot read the Trash folder", path);
  if (st.st_uid != ::getuid()) refuseTrashFolder(path, "another user owns it");
  const mode_t othersWrite = writers == TrashWriters::userOnly ? (S_IWGRP | S_IWOTH) : S_IWOTH;
  if ((st.st_mode & othersWrite) != 0) refuseTrashFolder(path, "other users may write to it");
  return folder;
}

// The Trash `name` in `parent`, with its files/ and info/, each checked and
// opened as above.
TrashDir openTrash(int parent, const std::string& name, const fs::path& root, const fs::path& pathsBase,
                   bool followLink, TrashWriters writers) {
  OpenTrashFolder folder = openPrivateFolder(parent, name, root, followLink, writers);
  OpenTrashFolder files = openPrivateFolder(folder.get(), "files", root / "files", false, writers);
  OpenTrashFolder info = openPrivateFolder(folder.get(), "info", root / "info", false, writers);
  return {.root = root, .pathsBase = pathsBase, .files = std::move(files), .info = std::move(info)};
}

// The home Trash. Trash itself may be a link the user made (to keep it on
// another disk), but what it leads to must be the user's as any Trash folder;
// the group may write to it.
TrashDir homeTrash() {
  const fs::path root = paths::applicationSupport() / "Trash";
  std::error_code ec;
  fs::create_directories(root.parent_path(), ec);
  if (ec) throwErrno(ec.value(), "Cannot prepare the Trash", root);
  return openTrash(AT_FDCWD, root.string(), root, "/", true, TrashWriters::userAndGroup);
}

// The top folder of the file system that holds `item`: the last ancestor on the
// same device.
fs::path mountTop(const fs::path& item, dev_t device) {
  fs::path top = item.parent_path();
  while (top != top.root_path()) {
    struct stat st {};
    if (lstat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device) break;
    top = top.parent_path();
  }
  return top;
}

std::optional<TrashDir> openTopdirTrash(int parent, const std::string& name, const fs::path& root,
                                        const fs::path& pathsBase) {
  try {
    return openTrash(parent, name, root, pathsBase, false, TrashWriters::userOnly);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// The Trash that the freedesktop rules give a file system other than home's:
// $topdir/.Trash/$uid when the shared .Trash is a real folder with the sticky
// bit (so no other user may rename or remove what is the user's in it), else
// $topdir/.Trash-$uid; each only when it and its files/ and info/ are the user's
// own. None when neither is.
std::optional<TrashDir> topdirTrash(const fs::path& top) {
  const std::string uid = std::to_string(getuid());
  OpenTrashFolder topFolder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (topFolder.get() < 0) return std::nullopt;
  OpenTrashFolder shared(::openat(topFolder.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (shared.get() >= 0 && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0) {
    if (auto trash = openTopdirTrash(shared.get(), uid, top / ".Trash" / uid, top)) return trash;
  }
  return openTopdirTrash(topFolder.get(), ".Trash-" + uid, top / (".Trash-" + uid), top);
}

std::string percentEncoded(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string localTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string candidateName(const std::string& name, int n) {
  if (n == 1) return name;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
  return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

// Claims a free name by creating its .trashinfo exclusively, so that two processes
// trashing items of the same name never share one entry. Returns the name.
std::string reserveEntry(const TrashDir& trash, const fs::path& item) {
  const std::string original = item.lexically_relative(trash.pathsBase).string();
  const std::string info = "[Trash Info]\nPath=" + percentEncoded(trash.pathsBase == "/" ? item.string() : original) +
                           "\nDeletionDate=" + localTimestamp() + "\n";
  const std::string base = item.filename().string();
  for (int n = 1;; ++n) {
    std::string name = candidateName(base, n);
    const std::string infoName = name + ".trashinfo";
    struct stat st {};
    if (::fstatat(trash.files.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    int fd = ::openat(trash.info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST && n < 100000) continue;
      throwErrno(errno, "Cannot create", trash.root / "info" / infoName);
    }
    bool ok = write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size()) && fsync(fd) == 0;
    int error = errno;
    close(fd);
    if (!ok) {
      ::unlinkat(trash.info.get(), infoName.c_str(), 0);
      throwErrno(error, "Cannot write", trash.root / "info" / infoName);
    }
    return name;
  }
}

// Where a copy goes: `name` in the open files/ folder, reached through the
// descriptor so that the folder checked is the folder written.
fs::path copyTarget(const TrashDir& trash, const std::string& name) {
  const fs::path throughDescriptor = fs::path("/proc/self/fd") / std::to_string(trash.files.get());
  std::error_code ec;
  if (fs::is_directory(throughDescriptor, ec)) return throughDescriptor / name;
  return trash.root / "files" / name;  // no /proc mounted
}

fs::path moveInto(const TrashDir& trash, const fs::path& item, bool mayCopy) {
  const std::string name = reserveEntry(trash, item);
  const std::string infoName = name + ".trashinfo";
  const fs::path target = trash.root / "files" / name;
  if (::renameat(AT_FDCWD, item.c_str(), trash.files.get(), name.c_str()) == 0) return target;
  int error = errno;
  if (error != EXDEV || !mayCopy) {
    ::unlinkat(trash.info.get(), infoName.c_str(), 0);
    throwErrno(error, "Cannot move to the Trash:", item);
  }
  const fs::path copy = copyTarget(trash, name);
  try {
    fs::copy(item, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(copy, ignored);
    ::unlinkat(trash.info.get(), infoName.c_str(), 0);
    throw;
  }
  // A removal that fails part-way keeps the whole copy in the Trash, so nothing of
  // the item is lost.
  fs::remove_all(item);
  return target;
}

}  // namespace

fs::path moveToTrash(const fs::path& itemPath) {
  const fs::path item = fs::absolute(itemPath).lexically_normal();
  struct stat itemStat {};
  if (lstat(item.c_str(), &itemStat) != 0) throwErrno(errno, "Cannot move to the Trash:", item);

  const TrashDir home = homeTrash();
  struct stat homeStat {};
  if (::fstat(home.files.get(), &homeStat) != 0) throwErrno(errno, "Cannot use the Trash", home.root);
  if (homeStat.st_dev == itemStat.st_dev) return moveInto(home, item, false);

  if (auto own = topdirTrash(mountTop(item, itemStat.st_dev))) {
    try {
      return moveInto(*own, item, false);
    } catch (const std::system_error&) {
      // A file system Trash that refuses the item: fall back to copying home.
    }
  }
  return moveInto(home, item, true);
}

}  // namespace platform
