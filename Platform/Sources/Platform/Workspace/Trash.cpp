#include "Platform/Workspace/Trash.hpp"

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/HeldFolder.hpp"
#include "Platform/Files/HeldItem.hpp"
#include "Platform/Files/Mounts.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Files/Staging.hpp"
#include "Platform/Files/TreeCopy.hpp"
#include "Platform/Text/Text.hpp"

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

// A Trash as checked: its files/ and info/ folders are held open and written
// through, so a folder renamed or linked in their place after the checks
// redirects nothing.
struct TrashDir {
  fs::path root;       // holds files/ and info/
  fs::path pathsBase;  // Path= in .trashinfo is relative to this ("/" for the home Trash)
  FileDescriptor files;
  FileDescriptor info;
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
FileDescriptor openPrivateFolder(int parent, const std::string& name, const fs::path& path, bool followLink,
                                 TrashWriters writers) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    throwErrno(errno, "Cannot make the Trash folder", path);
  }
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  FileDescriptor folder(::openat(parent, name.c_str(), flags));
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
  FileDescriptor folder = openPrivateFolder(parent, name, root, followLink, writers);
  FileDescriptor files = openPrivateFolder(folder.get(), "files", root / "files", false, writers);
  FileDescriptor info = openPrivateFolder(folder.get(), "info", root / "info", false, writers);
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
  FileDescriptor topFolder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (topFolder.get() < 0) return std::nullopt;
  FileDescriptor shared(::openat(topFolder.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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

// The name of the n-th item of this name in the Trash: "report.pdf", then
// "report.2.pdf", "report.3.pdf" …, at most `limit` bytes. A longer one is
// shortened inside the Trash, between letters, keeping its extension where that
// leaves room for a part of the rest; the record keeps the whole original name.
std::string candidateName(const std::string& name, int n, std::size_t limit) {
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string_view whole(name);
  return text::fileNameFitting(hasExtension ? whole.substr(0, dot) : whole, n == 1 ? "" : "." + std::to_string(n),
                               hasExtension ? whole.substr(dot) : "", limit);
}

// The longest name an item may have in the Trash: its record adds ".trashinfo".
std::size_t longestEntryName(const TrashDir& trash) {
  const long longest = ::fpathconf(trash.info.get(), _PC_NAME_MAX);
  const std::size_t nameMax = longest > 0 ? static_cast<std::size_t>(longest) : 255;
  return nameMax - std::string_view(".trashinfo").size();
}

// Claims a free name by creating its .trashinfo exclusively, so that two processes
// trashing items of the same name never share one entry. `original` is the
// item's path as the record keeps it. Returns the name.
std::string reserveEntry(const TrashDir& trash, const fs::path& original) {
  const std::string recorded =
      trash.pathsBase == "/" ? original.string() : original.lexically_relative(trash.pathsBase).string();
  const std::string info =
      "[Trash Info]\nPath=" + percentEncoded(recorded) + "\nDeletionDate=" + localTimestamp() + "\n";
  const std::string base = original.filename().string();
  const std::size_t limit = longestEntryName(trash);
  for (int n = 1;; ++n) {
    std::string name = candidateName(base, n, limit);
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

void dropEntry(const TrashDir& trash, const std::string& name) {
  ::unlinkat(trash.info.get(), (name + ".trashinfo").c_str(), 0);
}

// Moves `name` in `folder` into the Trash in one rename, as the entry reserved
// for it. None when the Trash is on another mount (the rename cannot cross one);
// other failures throw, naming `shown`. What arrived must be the file
// `expected`: another, swapped in meanwhile, goes back, and it throws
// fileops::ItemReplaced.
std::optional<fs::path> renameInto(const TrashDir& trash, const std::string& entry, const fileops::HeldFolder& folder,
                                   const std::string& name, const fs::path& shown,
                                   const fileops::ItemIdentity& expected) {
  int renamed = ::renameat2(folder.descriptor(), name.c_str(), trash.files.get(), entry.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && errno == EINVAL) {
    // A file system that cannot promise "no replace": the entry was free when reserved.
    renamed = ::renameat(folder.descriptor(), name.c_str(), trash.files.get(), entry.c_str());
  }
  if (renamed == 0) {
    const fileops::ItemPlace arrived{.folder = trash.files.get(), .name = entry, .shown = trash.root / "files" / entry};
    const std::optional<fileops::ItemIdentity> now = arrived.identityNow();
    if (now && *now != expected) {
      ::renameat2(trash.files.get(), entry.c_str(), folder.descriptor(), name.c_str(), RENAME_NOREPLACE);
      dropEntry(trash, entry);
      throw fileops::ItemReplaced(shown);
    }
    return arrived.shown;
  }
  const int error = errno;
  dropEntry(trash, entry);
  if (error == EXDEV) return std::nullopt;
  throwErrno(error, "Cannot move to the Trash:", shown);
}

// Copies the item into the Trash, keeping its owner, mode, times and extended
// attributes, and then removes what was copied. What arrived in a folder, or
// changed, while it was copied stays where it was and is named; a file that
// changed while it was copied, alone, is not trashed, and its record goes. An
// item that cannot be removed from its folder (a read-only disk) is not
// copied, and one whose removal fails before any of it is gone leaves neither
// its copy nor its record: the Trash lists only what left its place.
fs::path copyInto(const TrashDir& trash, const fileops::ItemPlace& item) {
  if (::faccessat(item.folder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    throwErrno(errno, "Cannot move to the Trash:", item.shown);
  }
  fileops::removeAbandonedStaging(trash.files.get());
  const std::string entry = reserveEntry(trash, item.shown);
  const fileops::ItemPlace copy{.folder = trash.files.get(), .name = entry, .shown = trash.root / "files" / entry};
  try {
    // The copy takes the entry's name only once whole (fileops::stageCopy),
    // so a run killed meanwhile leaves no partial item in the Trash.
    fileops::StagedCopy staged =
        fileops::stageCopy(item, trash.files.get(), entry, copy.shown, {.keepOwner = true, .withinOneMount = true});
    if (const int error = fileops::claimStaged(staged, entry); error != 0) {
      fileops::dropStaged(staged);
      throwErrno(error, "Cannot move to the Trash:", item.shown);
    }
    staged.held.close();
    // A removal that fails part-way keeps the whole copy in the Trash, so
    // nothing of the item is lost.
    fileops::finishMove(item, copy, staged.copied);
  } catch (...) {
    struct stat st {};
    if (::fstatat(trash.files.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) dropEntry(trash, entry);
    throw;
  }
  return copy.shown;
}

}  // namespace

fs::path moveToTrash(const fs::path& itemPath) {
  fs::path item = fs::absolute(itemPath).lexically_normal();
  if (!item.has_filename() && item.has_relative_path()) item = item.parent_path();
  if (item.filename().empty()) throwErrno(EINVAL, "Cannot move to the Trash:", item);
  // The item is reached through its folder as the file system has it: a linked
  // folder on the way is followed to where the item really is.
  const fileops::HeldFolder folder = fileops::HeldFolder::open(item.parent_path());
  const std::string name = item.filename().string();
  struct stat itemStat {};
  if (::fstatat(folder.descriptor(), name.c_str(), &itemStat, AT_SYMLINK_NOFOLLOW) != 0) {
    throwErrno(errno, "Cannot move to the Trash:", item);
  }
  return moveToTrash(
      fileops::HeldItem{.folder = folder, .name = name, .path = item, .identity = fileops::ItemIdentity::of(itemStat)});
}

fs::path moveToTrash(const fileops::HeldItem& held) {
  const fs::path& item = held.path;
  const fileops::HeldFolder& folder = held.folder;
  const std::string& name = held.name;
  const fileops::ItemPlace original = held.place();
  if (!original.identityNow()) throwErrno(errno, "Cannot move to the Trash:", item);
  original.requireExpected();
  // A disk mounted on the item would be copied whole and emptied: refused.
  if (mounts::isMountPointIn(folder.descriptor(), name)) throwErrno(EBUSY, "Cannot move to the Trash:", item);
  struct stat folderStat {};
  if (::fstat(folder.descriptor(), &folderStat) != 0) throwErrno(errno, "Cannot move to the Trash:", item);

  const TrashDir home = homeTrash();
  struct stat homeStat {};
  if (::fstat(home.files.get(), &homeStat) != 0) throwErrno(errno, "Cannot use the Trash", home.root);
  if (homeStat.st_dev == folderStat.st_dev) {
    // The home Trash is this file system's Trash. An item reached through another
    // mount of it (a bind mount) is renamed through the home Trash's own mount
    // where that shows it, and copied otherwise.
    if (auto trashed = renameInto(home, reserveEntry(home, item), folder, name, item, held.identity)) return *trashed;
    if (auto through = mounts::throughMountOf(folder, home.files.get())) {
      if (auto trashed = renameInto(home, reserveEntry(home, item), *through, name, item, held.identity)) {
        return *trashed;
      }
    }
    return copyInto(home, original);
  }

  // Another file system: its own Trash at its top, found from where the item
  // really is, so a disk reached through a linked folder or a bind mount of one
  // of its folders gets the Trash at the disk's top, where Trash views look. A
  // disk Trash that cannot be used, or cannot take the record (a full disk), is
  // passed over for the home Trash.
  if (auto reached = mounts::fromFileSystemTop(folder)) {
    if (std::optional<TrashDir> own = topdirTrash(reached->top)) {
      std::optional<std::string> entry;
      try {
        entry = reserveEntry(*own, reached->folder.path() / name);
      } catch (const std::system_error&) {
        // No record there: the home Trash takes the item.
      }
      if (entry) {
        if (auto trashed = renameInto(*own, *entry, reached->folder, name, item, held.identity)) return *trashed;
      }
    }
  }
  return copyInto(home, original);
}

}  // namespace platform
