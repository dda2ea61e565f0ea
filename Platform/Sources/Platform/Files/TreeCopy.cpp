#include "Platform/Files/TreeCopy.hpp"

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/Mounts.hpp"
#include "Platform/Files/Staging.hpp"
#include "Platform/Files/WriterLease.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/limits.h>
#include <linux/stat.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace platform::fileops {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void failTreeCopy(int error, const std::string& what, const fs::path& a, const fs::path& b = {}) {
  const std::error_code code(error, std::generic_category());
  if (b.empty()) throw fs::filesystem_error(what, a, code);
  throw fs::filesystem_error(what, a, b, code);
}

bool sameCopiedTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The names a folder holds, "." and ".." left out.
std::vector<std::string> treeFolderNames(int folder, const fs::path& shown) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) failTreeCopy(errno, "Cannot read folder", shown);
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    const int error = errno;
    ::close(listing);
    failTreeCopy(error, "Cannot read folder", shown);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) failTreeCopy(error, "Cannot read folder", shown);
  return names;
}

// What an extended attribute call reads into a buffer that it first gives the
// size of (the list of names, or one value). What grew between the asking for
// its size and the reading is read again into room for the largest the kernel
// holds. None when it is gone (ENODATA) or cannot be read; errno then says why.
template <class Read>
std::optional<std::string> readGrowingAttribute(Read read) {
  const ssize_t size = read(nullptr, 0);
  if (size < 0) return std::nullopt;
  if (size == 0) return std::string();  // an empty buffer would only ask for the size again
  std::string buffer(static_cast<std::size_t>(size), '\0');
  ssize_t length = read(buffer.data(), buffer.size());
  if (length < 0 && errno == ERANGE) {
    buffer.assign(std::max(XATTR_SIZE_MAX, XATTR_LIST_MAX), '\0');
    length = read(buffer.data(), buffer.size());
  }
  if (length < 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

// Extended attributes, from an open original to its open copy. A user
// attribute that the copy's file system takes none of is noted in `notKept`,
// as a move keeps what it can; the tags fail the copy (TagsNotKept), being the
// system's own data. A user attribute that cannot be read, or that a file
// system taking them refuses, fails the copy, since the copy would not be
// whole; one removed meanwhile is not copied; the others (access lists,
// security labels) are kept where the process may read and set them.
void copyExtendedAttributes(int from, int to, const fs::path& shownFrom, const fs::path& shownTo,
                            std::vector<NotKeptAttribute>& notKept) {
  const auto names =
      readGrowingAttribute([&](char* buffer, std::size_t size) { return ::flistxattr(from, buffer, size); });
  if (!names) {
    if (errno == ENOTSUP || errno == EOPNOTSUPP) return;
    failTreeCopy(errno, "Cannot copy the extended attributes", shownFrom, shownTo);
  }
  for (std::size_t at = 0; at < names->size();) {
    const std::string name = names->c_str() + at;
    at += name.size() + 1;
    const bool userAttribute = name.rfind("user.", 0) == 0;
    const auto value = readGrowingAttribute(
        [&](char* buffer, std::size_t size) { return ::fgetxattr(from, name.c_str(), buffer, size); });
    if (!value) {
      if (userAttribute && errno != ENODATA) {
        failTreeCopy(errno, "Cannot copy the extended attribute " + name, shownFrom, shownTo);
      }
      continue;
    }
    if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) == 0) continue;
    const int error = errno;
    if (!userAttribute) continue;
    if (error != ENOTSUP && error != EOPNOTSUPP) {
      failTreeCopy(error, "Cannot copy the extended attribute " + name, shownFrom, shownTo);
    }
    if (name == tagsAttribute) throw TagsNotKept(shownFrom, shownTo, *value);
    notKept.push_back({.item = shownFrom, .name = name});
  }
}

// The mode a copy gets: the original's, without set-user-ID or set-group-ID
// when the copy's owner or group is not the original's, since the bit would
// then grant another user's rights.
mode_t keptMode(const struct stat& original, uid_t owner, gid_t group) {
  mode_t mode = original.st_mode & 07777;
  if (!S_ISDIR(original.st_mode) && (owner != original.st_uid || group != original.st_gid)) {
    mode &= ~(S_ISUID | S_ISGID);
  }
  return mode;
}

// The staging name of a copy being made was taken away, by a sweep that came
// between its making and its lock: the copy begins again under another.
struct StagingNameLost {};

class TreeCopier {
 public:
  // `top` is where the whole copy goes: the files the tree holds under several
  // names are reached again from there. A `staging` copy's top item is made
  // as stageCopy says, and held.
  TreeCopier(const TreeCopyOptions& options, const ItemPlace& top, bool staging = false)
      : options_(options), top_(top), staging_(staging) {}

  // `expected`, for the item the copy begins with, is the file it must be.
  CopiedItem copy(int fromFolder, const std::string& fromName, const fs::path& shownFrom, int toFolder,
                  const std::string& toName, const fs::path& shownTo,
                  const std::optional<ItemIdentity>& expected = std::nullopt) {
    struct stat st {};
    if (::fstatat(fromFolder, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // The file taken is gone from its name since it was checked: taken by
      // someone else.
      if (expected && errno == ENOENT) throw ItemReplaced(shownFrom);
      failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    }
    if (expected && ItemIdentity::of(st) != *expected) throw ItemReplaced(shownFrom);
    CopiedItem item{.name = fs::path(fromName).filename().string(),
                    .identity = ItemIdentity::of(st),
                    .isFolder = S_ISDIR(st.st_mode),
                    .isRegularFile = S_ISREG(st.st_mode),
                    .size = st.st_size,
                    .modified = st.st_mtim,
                    .copy = {},
                    .children = {},
                    .notKept = {}};
    if (S_ISDIR(st.st_mode) && options_.withinOneMount && mounts::isMountPointIn(fromFolder, fromName)) {
      failTreeCopy(EBUSY, "Cannot move a mounted disk", shownFrom);
    }
    if (S_ISREG(st.st_mode)) {
      if (!linkAgain(st, toFolder, toName, shownTo, item)) {
        copyFile(fromFolder, fromName, shownFrom, toFolder, toName, shownTo, item, expected.has_value());
        if (st.st_nlink > 1)
          linked_.emplace(item.identity, LinkedCopy{item.copy, shownTo.lexically_relative(top_.shown)});
      }
    } else if (S_ISDIR(st.st_mode)) {
      copyFolder(fromFolder, fromName, shownFrom, toFolder, toName, shownTo, item, expected.has_value());
    } else if (S_ISLNK(st.st_mode)) {
      copyLink(fromFolder, fromName, shownFrom, toFolder, toName, shownTo, st, item);
    } else {
      copySpecial(toFolder, toName, shownFrom, shownTo, st, item);
    }
    return item;
  }

  // What this copier made, file by file: what is its to remove when the copy
  // fails, and nothing else that may stand in the copy's place by then.
  const std::set<ItemIdentity>& made() const { return made_; }
  std::vector<NotKeptAttribute> takeNotKept() { return std::move(notKept_); }
  // The staged top item, open and locked (an unnamed file lives on it).
  FileDescriptor takeHeld() { return std::move(held_); }
  // Whether the staged top item is a file without a name.
  bool unnamed() const { return unnamed_; }

 private:
  bool isStagedTop(int toFolder, const std::string& toName) const {
    return staging_ && toFolder == top_.folder && toName == top_.name;
  }

  // The staged top file: without a name where the file system makes such
  // files, so that no kill leaves any of it behind; else under its staging
  // name, locked before anything goes in.
  int createStaged(int toFolder, const std::string& toName, const fs::path& shownFrom, const fs::path& shownTo) {
    const int out = ::openat(toFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out >= 0) {
      unnamed_ = true;
      ::flock(out, LOCK_EX);  // for a staging name it may get later; none can reach it before
      noteMade(out);
      return out;
    }
    // No unnamed files here (EISDIR: a kernel that knows no O_TMPFILE).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    }
    FileDescriptor named(create(toFolder, toName, shownFrom, shownTo));
    if (!holdStaged(named.get())) throw StagingNameLost{};
    return named.release();
  }

  // Owner, extended attributes, mode and times, in that order: a change of owner
  // clears the set-ID bits and capabilities, and every change but the times
  // touches the change time, not the modification time.
  void keepMetadata(int from, int to, const struct stat& original, const fs::path& shownFrom, const fs::path& shownTo) {
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    struct stat made {};
    if (::fstat(to, &made) == 0) {
      owner = made.st_uid;
      group = made.st_gid;
    }
    if (options_.keepOwner && (owner != original.st_uid || group != original.st_gid)) {
      if (::fchown(to, original.st_uid, original.st_gid) == 0) {
        owner = original.st_uid;
        group = original.st_gid;
      } else if (::fchown(to, static_cast<uid_t>(-1), original.st_gid) == 0) {
        group = original.st_gid;  // not root: the group, where the user is in it
      }
    }
    copyExtendedAttributes(from, to, shownFrom, shownTo, notKept_);
    if (::fchmod(to, keptMode(original, owner, group)) != 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    const timespec times[2] = {original.st_atim, original.st_mtim};
    if (::futimens(to, times) != 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
  }

  // The same for an item made here that cannot be opened for reading (a link, a
  // FIFO, a socket, a device), through a descriptor of the entry itself. The
  // folder it was made in may be another user's, who can put something else in
  // its place at any moment: the entry is taken only while it is still of the
  // kind made, with no other name, and it is changed through that descriptor, so
  // nothing put at its name (a link least of all) takes the changes elsewhere.
  void keepMetadataOfMade(int folder, const std::string& name, const struct stat& original, const fs::path& shownFrom,
                          const fs::path& shownTo, CopiedItem& item) {
    FileDescriptor made(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (made.get() < 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    struct stat st {};
    if (::fstat(made.get(), &st) != 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    const mode_t type = original.st_mode & S_IFMT;
    const bool isDevice = type == S_IFCHR || type == S_IFBLK;
    if ((st.st_mode & S_IFMT) != type || st.st_nlink != 1 || (isDevice && st.st_rdev != original.st_rdev)) {
      failTreeCopy(EAGAIN, "Changed while copied", shownTo);
    }
    item.copy = ItemIdentity::of(st);
    made_.insert(item.copy);
    uid_t owner = st.st_uid;
    gid_t group = st.st_gid;
    if (options_.keepOwner && (owner != original.st_uid || group != original.st_gid)) {
      if (::fchownat(made.get(), "", original.st_uid, original.st_gid, AT_EMPTY_PATH) == 0) {
        owner = original.st_uid;
        group = original.st_gid;
      } else if (::fchownat(made.get(), "", static_cast<uid_t>(-1), original.st_gid, AT_EMPTY_PATH) == 0) {
        group = original.st_gid;
      }
    }
    const bool isLink = type == S_IFLNK;
    // A descriptor of the entry alone takes no mode; its name under /proc leads
    // to that very entry, never to what a name now holds.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(made.get());
    if (!isLink && ::chmod(byDescriptor.c_str(), keptMode(original, owner, group)) != 0) {
      failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    }
    const timespec times[2] = {original.st_atim, original.st_mtim};
    int kept = ::utimensat(made.get(), "", times, AT_EMPTY_PATH);
    if (kept != 0 && errno == EINVAL) {
      // A kernel that takes no empty path here: the entry's name under /proc,
      // or for a link, whose name there would be followed, the link's own name.
      kept = isLink ? ::utimensat(folder, name.c_str(), times, AT_SYMLINK_NOFOLLOW)
                    : ::utimensat(AT_FDCWD, byDescriptor.c_str(), times, 0);
    }
    if (kept != 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
  }

  // Made with no rights for anyone else until its own mode is set.
  int create(int toFolder, const std::string& toName, const fs::path& shownFrom, const fs::path& shownTo) {
    const int out = ::openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    noteMade(out);
    return out;
  }

  // The item being copied is no longer the file first looked at (a link, or
  // another file, took its name): for the item a copy was asked to take
  // (`taken`), that is another file at its name; inside it, a change.
  [[noreturn]] static void changedWhileCopied(const fs::path& shownFrom, bool taken) {
    if (taken) throw ItemReplaced(shownFrom);
    failTreeCopy(EAGAIN, "Changed while copied", shownFrom);
  }

  void copyFile(int fromFolder, const std::string& fromName, const fs::path& shownFrom, int toFolder,
                const std::string& toName, const fs::path& shownTo, CopiedItem& item, bool taken) {
    // Without blocking: a FIFO put in the file's place after it was looked at
    // would otherwise wait for a writer forever. A file under a lease (another
    // program's, which it gives up when asked) is waited for, once it is seen
    // still to be a file.
    int opened = ::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0 && errno == EWOULDBLOCK) {
      struct stat now {};
      if (::fstatat(fromFolder, fromName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode)) {
        opened = ::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      } else {
        errno = EWOULDBLOCK;
      }
    }
    FileDescriptor in(opened);
    if (in.get() < 0 && (errno == ELOOP || (taken && errno == ENOENT))) changedWhileCopied(shownFrom, taken);
    if (in.get() < 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    if (!S_ISREG(st.st_mode) || ItemIdentity::of(st) != item.identity) changedWhileCopied(shownFrom, taken);
    item.size = st.st_size;
    item.modified = st.st_mtim;
    const bool stagedTop = isStagedTop(toFolder, toName);
    FileDescriptor out(stagedTop ? createStaged(toFolder, toName, shownFrom, shownTo)
                                 : create(toFolder, toName, shownFrom, shownTo));
    struct stat made {};
    if (::fstat(out.get(), &made) != 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    item.copy = ItemIdentity::of(made);
    copyContents(in.get(), out.get(), shownFrom, shownTo);
    keepMetadata(in.get(), out.get(), st, shownFrom, shownTo);
    if (stagedTop) held_ = std::move(out);
  }

  // A file the tree holds under another name already copied: its copy takes
  // this name too, so that the copy shares it as the tree does. The copy first
  // made is reached from the top of the copy and taken only while it is still
  // that copy; otherwise, or where the link cannot be made, the file is copied
  // anew (false).
  bool linkAgain(const struct stat& original, int toFolder, const std::string& toName, const fs::path& shownTo,
                 CopiedItem& item) {
    if (original.st_nlink < 2) return false;
    const auto found = linked_.find(item.identity);
    if (found == linked_.end()) return false;
    const fs::path earlier = fs::path(top_.name) / found->second.below;
    if (::linkat(top_.folder, earlier.c_str(), toFolder, toName.c_str(), 0) != 0) return false;
    struct stat made {};
    if (::fstatat(toFolder, toName.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
        ItemIdentity::of(made) != found->second.copy) {
      if (::unlinkat(toFolder, toName.c_str(), 0) != 0) failTreeCopy(errno, "Cannot copy", shownTo);
      return false;
    }
    item.copy = found->second.copy;
    return true;
  }

  // The data of a file without its holes: a sparse file (a disk image, a
  // download with its room reserved) takes no more room in its copy than its
  // data, as SEEK_DATA and SEEK_HOLE tell data from holes. Where the file system
  // cannot tell them apart, all of the file is data.
  static void copyContents(int in, int out, const fs::path& shownFrom, const fs::path& shownTo) {
    bool kernelCopy = true;
    for (off_t at = 0;;) {
      const off_t data = ::lseek(in, at, SEEK_DATA);
      if (data < 0 && errno == ENXIO) break;  // a hole to the end, or the end
      if (data < 0) {
        if (errno != EINVAL && errno != EOPNOTSUPP) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
        copyRange(in, out, at, -1, kernelCopy, shownFrom, shownTo);
        break;
      }
      const off_t hole = ::lseek(in, data, SEEK_HOLE);
      if (hole < 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
      copyRange(in, out, data, hole - data, kernelCopy, shownFrom, shownTo);
      at = hole;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || ::ftruncate(out, st.st_size) != 0) {
      failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    }
  }

  // Copies `length` bytes at `offset` (to the end of the file when negative) to
  // the same offset of `out`: in the kernel while it can (`kernelCopy`), else
  // read and written.
  static void copyRange(int in, int out, off_t offset, off_t length, bool& kernelCopy, const fs::path& shownFrom,
                        const fs::path& shownTo) {
    constexpr off_t chunk = off_t(1) << 30;
    std::vector<char> buffer;
    for (off_t done = 0; length < 0 || done < length;) {
      const off_t want = length < 0 ? chunk : std::min(length - done, chunk);
      off_t inAt = offset + done, outAt = offset + done;
      ssize_t got = 0;
      if (kernelCopy) {
        got = ::copy_file_range(in, &inAt, out, &outAt, static_cast<std::size_t>(want), 0);
        if (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
          kernelCopy = false;  // no kernel copy between these file systems
          continue;
        }
      } else {
        if (buffer.empty()) buffer.resize(1 << 16);
        got = ::pread(in, buffer.data(), std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(want)), inAt);
        for (ssize_t wrote = 0; got > 0 && wrote < got;) {
          const ssize_t n = ::pwrite(out, buffer.data() + wrote, static_cast<std::size_t>(got - wrote), outAt + wrote);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
          wrote += n;
        }
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
      if (got == 0) return;  // the end of the file
      done += got;
    }
  }

  void copyFolder(int fromFolder, const std::string& fromName, const fs::path& shownFrom, int toFolder,
                  const std::string& toName, const fs::path& shownTo, CopiedItem& item, bool taken) {
    FileDescriptor in(::openat(fromFolder, fromName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Linux answers O_NOFOLLOW | O_DIRECTORY on a link with ENOTDIR (or ELOOP).
    if (in.get() < 0 && (errno == ELOOP || errno == ENOTDIR)) changedWhileCopied(shownFrom, taken);
    if (in.get() < 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    if (ItemIdentity::of(st) != item.identity) changedWhileCopied(shownFrom, taken);
    if (::mkdirat(toFolder, toName.c_str(), 0700) != 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    FileDescriptor out(::openat(toFolder, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const bool stagedTop = isStagedTop(toFolder, toName);
    if (out.get() < 0 && stagedTop && errno == ENOENT) throw StagingNameLost{};
    if (out.get() < 0) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    if (stagedTop && !holdStaged(out.get())) throw StagingNameLost{};
    item.copy = noteMade(out.get());
    for (const std::string& name : treeFolderNames(in.get(), shownFrom)) {
      item.children.push_back(copy(in.get(), name, shownFrom / name, out.get(), name, shownTo / name));
    }
    // Last, since adding the folder's entries changed its times.
    keepMetadata(in.get(), out.get(), st, shownFrom, shownTo);
    if (stagedTop) held_ = std::move(out);
  }

  void copyLink(int fromFolder, const std::string& fromName, const fs::path& shownFrom, int toFolder,
                const std::string& toName, const fs::path& shownTo, const struct stat& st, CopiedItem& item) {
    const std::optional<std::string> target = linkTextAt(fromFolder, fromName.c_str(), st.st_size);
    if (!target) failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    if (::symlinkat(target->c_str(), toFolder, toName.c_str()) != 0) {
      failTreeCopy(errno, "Cannot copy", shownFrom, shownTo);
    }
    keepMetadataOfMade(toFolder, toName, st, shownFrom, shownTo, item);
  }

  // A FIFO, socket or device is made anew as what it is; only its name and
  // metadata travel, as a FIFO holds nothing between its ends. A device that the
  // process may not make fails the copy, naming it.
  void copySpecial(int toFolder, const std::string& toName, const fs::path& shownFrom, const fs::path& shownTo,
                   const struct stat& st, CopiedItem& item) {
    const mode_t type = st.st_mode & S_IFMT;
    if (::mknodat(toFolder, toName.c_str(), type | 0600, st.st_rdev) != 0) {
      const int error = errno;
      const char* what = type == S_IFCHR || type == S_IFBLK ? "Cannot copy the device file"
                         : type == S_IFIFO                  ? "Cannot copy the FIFO"
                                                            : "Cannot copy the socket";
      failTreeCopy(error, what, shownFrom, shownTo);
    }
    keepMetadataOfMade(toFolder, toName, st, shownFrom, shownTo, item);
  }

  ItemIdentity noteMade(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    made_.insert(ItemIdentity::of(st));
    return ItemIdentity::of(st);
  }

  // A file the tree holds under several names, once copied: which file its copy
  // is, and where, below the top of the copy.
  struct LinkedCopy {
    ItemIdentity copy;
    fs::path below;
  };

  TreeCopyOptions options_;
  ItemPlace top_;
  bool staging_ = false;
  bool unnamed_ = false;
  FileDescriptor held_;
  std::set<ItemIdentity> made_;
  std::map<ItemIdentity, LinkedCopy> linked_;
  std::vector<NotKeptAttribute> notKept_;
};

// How a removal treats what it meets. For a copy this process made, a folder
// whose own mode (copied from a read-only original) keeps its owner from
// emptying it is first given its owner's rights, through its descriptor
// (`unlocking`); and with `onlyThese`, only the items it names are removed, so
// that what someone else put in the copy's place stays.
struct TreeRemoval {
  bool unlocking = false;
  const std::set<ItemIdentity>* onlyThese = nullptr;
};

// Removes `name` in `folder` with all it holds, as `rule` says.
void removeTreeAt(int folder, const std::string& name, const fs::path& shown, const TreeRemoval& rule) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    failTreeCopy(errno, "Cannot remove", shown);
  }
  const auto named = [&](const struct stat& item) {
    return rule.onlyThese == nullptr || rule.onlyThese->count(ItemIdentity::of(item)) > 0;
  };
  if (!named(st)) return;
  if (S_ISDIR(st.st_mode)) {
    if (mounts::isMountPointIn(folder, name)) failTreeCopy(EBUSY, "Cannot remove a mounted disk", shown);
    FileDescriptor held(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (held.get() < 0) failTreeCopy(errno, "Cannot remove", shown);
    struct stat now {};
    if (::fstat(held.get(), &now) != 0) failTreeCopy(errno, "Cannot remove", shown);
    if (!named(now)) return;
    if (rule.unlocking && (now.st_mode & S_IRWXU) != S_IRWXU) {
      ::chmod(("/proc/self/fd/" + std::to_string(held.get())).c_str(), (now.st_mode & 07777) | S_IRWXU);
    }
    FileDescriptor inside(::openat(held.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (inside.get() < 0) failTreeCopy(errno, "Cannot remove", shown);
    for (const std::string& child : treeFolderNames(inside.get(), shown))
      removeTreeAt(inside.get(), child, shown / child, rule);
  }
  if (::unlinkat(folder, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
    failTreeCopy(errno, "Cannot remove", shown);
  }
}

// What keeps `name` in `folder` from being removed whole, thrown as removing it
// would fail: an item the file system keeps from removal (immutable or
// append-only), a disk mounted on a folder in it, or a folder with entries that
// this process may not change.
void requireRemovableAt(int folder, const std::string& name, const fs::path& shown) {
  struct statx st {};
  if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) != 0) {
    if (errno == ENOENT) return;
    failTreeCopy(errno, "Cannot remove", shown);
  }
  const auto kept = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  if ((st.stx_attributes & st.stx_attributes_mask & kept) != 0) failTreeCopy(EPERM, "Cannot remove", shown);
  if (!S_ISDIR(st.stx_mode)) return;
  if (mounts::isMountPointIn(folder, name)) failTreeCopy(EBUSY, "Cannot remove a mounted disk", shown);
  FileDescriptor inside(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (inside.get() < 0) failTreeCopy(errno, "Cannot remove", shown);
  const std::vector<std::string> names = treeFolderNames(inside.get(), shown);
  if (!names.empty() && ::faccessat(inside.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    failTreeCopy(errno, "Cannot remove", shown);
  }
  for (const std::string& child : names) requireRemovableAt(inside.get(), child, shown / child);
}

// The copy at `copy` of a file that changed while it was read: a snapshot torn
// at some moment of the change, removed where it is still the file the copier
// wrote. A folder of -1 has no copy to look at.
void removeTornCopy(const ItemPlace& copy, const CopiedItem& copied) {
  struct stat st {};
  if (copy.folder == -1 || ::fstatat(copy.folder, copy.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (ItemIdentity::of(st) != copied.copy) return;
  if (::unlinkat(copy.folder, copy.name.c_str(), 0) != 0 && errno != ENOENT) {
    failTreeCopy(errno, "Cannot remove", copy.shown);
  }
}

// What became of an item that removeCopiedAt was to remove.
enum class CopiedFate {
  removed,   // removed, or (inside the item) gone already
  replaced,  // another file is at its name, which stays; or the item itself is gone, taken by someone else
  changed,   // a file that changed while it was copied; its torn copy is gone
  writing,   // a file another program still has open for writing; its copy is gone
  unsure,    // a file of which that could not be told; its copy is gone
  partly,    // a folder of which what arrived or changed meanwhile stays
};

// Removes the file `name` in `folder` only while it is the file `copied` says
// was copied, unchanged since, and no other program has it open for writing
// (WriterLease, held from the last look to the removal): it is renamed aside
// to a hidden name first, which also claims it (of two runs removing it, one
// finds it gone), and removed there once that name is seen to hold it and the
// lease is unbroken. Another file, swapped in at any moment, or a writer that
// opened it meanwhile, sends it back to its name, where it stays.
CopiedFate unlinkIfStill(int folder, const std::string& name, const CopiedItem& copied, const fs::path& shown,
                         bool top) {
  const auto gone = [&] { return top ? CopiedFate::replaced : CopiedFate::removed; };
  std::optional<WriterLease> lease;
  if (copied.isRegularFile) {
    lease = WriterLease::take(folder, name, copied.identity);
    switch (lease->outcome()) {
      case WriterLease::Outcome::noWriter: break;
      case WriterLease::Outcome::writing: return CopiedFate::writing;
      case WriterLease::Outcome::unsure: return CopiedFate::unsure;
      case WriterLease::Outcome::notThatFile: {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return gone();
        return CopiedFate::replaced;
      }
    }
    struct stat now {};
    if (!lease->statNow(now) || now.st_size != copied.size || !sameCopiedTime(now.st_mtim, copied.modified)) {
      return CopiedFate::changed;
    }
  }
  const auto writerCame = [&] { return lease && !lease->stillHeld(); };
  const std::string aside = hiddenNameBeside(fs::path(name).filename().string());
  const fs::path asidePath = fs::path(name).parent_path() / aside;
  if (::renameat2(folder, name.c_str(), folder, asidePath.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == ENOENT) return gone();
    if (errno != EINVAL) failTreeCopy(errno, "Cannot remove", shown);
    // A file system that cannot promise "no replace": the look just taken is
    // the best it allows.
    if (writerCame()) return CopiedFate::writing;
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) failTreeCopy(errno, "Cannot remove", shown);
    return CopiedFate::removed;
  }
  struct stat st {};
  if (::fstatat(folder, asidePath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && ItemIdentity::of(st) != copied.identity) {
    ::renameat2(folder, asidePath.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
    return CopiedFate::replaced;
  }
  if (writerCame()) {
    ::renameat2(folder, asidePath.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
    return CopiedFate::writing;
  }
  if (::unlinkat(folder, asidePath.c_str(), 0) != 0 && errno != ENOENT) failTreeCopy(errno, "Cannot remove", shown);
  return CopiedFate::removed;
}

// What a removal of what was copied met: the items that stayed, and how many
// it removed (none removed: the source is whole).
struct CopiedRemoval {
  std::vector<fs::path> stayed;
  std::size_t removed = 0;
};

// `top`: the item the move was asked to take, which must still be there.
CopiedFate removeCopiedAt(int folder, const std::string& name, const fs::path& shown, const ItemPlace& copy,
                          const CopiedItem& copied, CopiedRemoval& removal, bool top = false) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return top ? CopiedFate::replaced : CopiedFate::removed;
    failTreeCopy(errno, "Cannot remove", shown);
  }
  const bool sameItem = ItemIdentity::of(st) == copied.identity && S_ISDIR(st.st_mode) == copied.isFolder;
  const bool unchanged =
      !copied.isRegularFile || (st.st_size == copied.size && sameCopiedTime(st.st_mtim, copied.modified));
  if (!sameItem) {
    removal.stayed.push_back(shown);
    return CopiedFate::replaced;
  }
  if (!copied.isFolder) {
    const CopiedFate fate = unchanged ? unlinkIfStill(folder, name, copied, shown, top) : CopiedFate::changed;
    switch (fate) {
      case CopiedFate::removed: ++removal.removed; break;
      case CopiedFate::changed:
      case CopiedFate::writing:
      case CopiedFate::unsure:
        // Only the source holds the file then: its copy, a snapshot of some
        // moment of the writing, goes.
        removal.stayed.push_back(shown);
        removeTornCopy(copy, copied);
        break;
      case CopiedFate::replaced:
        if (!top || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) removal.stayed.push_back(shown);
        break;
      case CopiedFate::partly: break;
    }
    return fate;
  }
  FileDescriptor inside(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (inside.get() < 0) failTreeCopy(errno, "Cannot remove", shown);
  FileDescriptor copyInside(
      copy.folder == -1 ? -1 : ::openat(copy.folder, copy.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::set<std::string> copiedNames;
  for (const CopiedItem& child : copied.children) {
    copiedNames.insert(child.name);
    const ItemPlace childCopy{.folder = copyInside.get(), .name = child.name, .shown = copy.shown / child.name};
    removeCopiedAt(inside.get(), child.name, shown / child.name, childCopy, child, removal);
  }
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0) {
    ++removal.removed;
    return CopiedFate::removed;
  }
  if (errno == ENOENT) return CopiedFate::removed;
  if (errno != ENOTEMPTY && errno != EEXIST) failTreeCopy(errno, "Cannot remove", shown);
  // What it holds now and was never copied arrived after it was read.
  for (const std::string& child : treeFolderNames(inside.get(), shown)) {
    if (copiedNames.count(child) == 0) removal.stayed.push_back(shown / child);
  }
  return CopiedFate::partly;
}

}  // namespace

namespace {

// Removes what `copier` made of a copy that failed at `to`; what is left of it
// stays, the copy's own failure being the one to tell.
void removeFailedCopy(const TreeCopier& copier, const ItemPlace& to) noexcept {
  if (copier.made().empty()) return;
  try {
    removeTreeAt(to.folder, to.name, to.shown, {.unlocking = true, .onlyThese = &copier.made()});
  } catch (const fs::filesystem_error&) {
  }
}

// Links the open file `fd`, which has no name, as `name` in `folder`, never
// over another item; errno says why not.
int linkUnnamed(int fd, int folder, const std::string& name) {
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, byDescriptor.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  // No /proc: the descriptor itself, where the process may (CAP_DAC_READ_SEARCH).
  return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
}

}  // namespace

CopiedItem copyTree(const ItemPlace& from, const ItemPlace& to, const TreeCopyOptions& options) {
  TreeCopier copier(options, to);
  try {
    CopiedItem copied = copier.copy(from.folder, from.name, from.shown, to.folder, to.name, to.shown, from.expected);
    copied.name = fs::path(from.name).filename().string();
    copied.notKept = copier.takeNotKept();
    return copied;
  } catch (...) {
    removeFailedCopy(copier, to);
    throw;
  }
}

StagedCopy stageCopy(const ItemPlace& from, int into, const std::string& name, const fs::path& shown,
                     const TreeCopyOptions& options) {
  for (int attempt = 1;; ++attempt) {
    StagedCopy staged{.copied = {}, .folder = into, .shown = shown, .stagingName = stagingNameBeside(name), .held = {}};
    const ItemPlace top{.folder = into, .name = staged.stagingName, .shown = shown};
    TreeCopier copier(options, top, true);
    try {
      staged.copied = copier.copy(from.folder, from.name, from.shown, into, staged.stagingName, shown, from.expected);
    } catch (const StagingNameLost&) {
      removeFailedCopy(copier, top);
      if (attempt < 3) continue;
      failTreeCopy(EAGAIN, "Cannot copy", from.shown, shown);
    } catch (...) {
      removeFailedCopy(copier, top);
      throw;
    }
    staged.copied.name = fs::path(from.name).filename().string();
    staged.copied.notKept = copier.takeNotKept();
    staged.held = copier.takeHeld();
    if (copier.unnamed()) staged.stagingName.clear();
    return staged;
  }
}

int linkStaged(const StagedCopy& staged, const std::string& name) {
  return linkUnnamed(staged.held.get(), staged.folder, name) == 0 ? 0 : errno;
}

int claimStaged(const StagedCopy& staged, const std::string& name) {
  if (staged.stagingName.empty()) return linkStaged(staged, name);
  const int folder = staged.folder;
  const char* from = staged.stagingName.c_str();
  if (::renameat2(folder, from, folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system that cannot promise "no replace": a file is claimed by a
  // link, which is never made over another; a folder after a look.
  if (::linkat(folder, from, folder, name.c_str(), 0) == 0) {
    ::unlinkat(folder, from, 0);
    return 0;
  }
  if (errno != EPERM) return errno;
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, from, folder, name.c_str()) == 0 ? 0 : errno;
}

void nameStaged(StagedCopy& staged, const std::string& beside) {
  for (int attempt = 1;; ++attempt) {
    const std::string name = stagingNameBeside(beside);
    const int error = linkStaged(staged, name);
    if (error == 0) {
      staged.stagingName = name;
      return;
    }
    if (error != EEXIST || attempt == 3) failTreeCopy(error, "Cannot copy", staged.shown);
  }
}

void dropStaged(StagedCopy& staged) noexcept {
  if (!staged.stagingName.empty()) {
    try {
      removeCopy({.folder = staged.folder, .name = staged.stagingName, .shown = staged.shown}, staged.copied);
    } catch (const std::exception&) {
      // A hidden leftover, which a later sweep removes once this lock is gone.
    }
  }
  staged.held.close();
}

void removeStaged(const ItemPlace& place) { removeTreeAt(place.folder, place.name, place.shown, {.unlocking = true}); }

std::vector<fs::path> removeCopied(const ItemPlace& from, const ItemPlace& to, const CopiedItem& copied) {
  CopiedRemoval removal;
  removeCopiedAt(from.folder, from.name, from.shown, to, copied, removal);
  std::sort(removal.stayed.begin(), removal.stayed.end());
  return removal.stayed;
}

void finishMove(const ItemPlace& from, const ItemPlace& to, const CopiedItem& copied) {
  // Removes the copy again when the move did not happen; a copy that cannot be
  // removed stays, and the failure to tell is the move's.
  const auto dropCopy = [&] {
    try {
      removeCopy(to, copied);
    } catch (const fs::filesystem_error&) {
    }
  };
  CopiedRemoval removal;
  CopiedFate fate{};
  try {
    fate = removeCopiedAt(from.folder, from.name, from.shown, to, copied, removal, true);
  } catch (const fs::filesystem_error&) {
    // Nothing of the source removed (a read-only disk): nothing was moved, and
    // the copy goes, so that it is not found as if it had been. Once a part
    // is gone the copy is all that holds it, and stays.
    if (removal.removed == 0) dropCopy();
    throw;
  }
  switch (fate) {
    case CopiedFate::removed: return;
    case CopiedFate::replaced:
      // The item's own name holds another file now, or none: the file copied
      // was moved away or swapped meanwhile. Its copy goes again; the other
      // stays.
      dropCopy();
      throw ItemReplaced(from.shown);
    case CopiedFate::changed: throw NotMovedInUse(from.shown, to.shown, NotMovedInUse::Reason::changedWhileCopied);
    case CopiedFate::writing: throw NotMovedInUse(from.shown, to.shown, NotMovedInUse::Reason::stillBeingWritten);
    case CopiedFate::unsure: throw NotMovedInUse(from.shown, to.shown, NotMovedInUse::Reason::writerUnknown);
    case CopiedFate::partly: break;
  }
  std::sort(removal.stayed.begin(), removal.stayed.end());
  throw ItemsLeftBehind(from.shown, to.shown, std::move(removal.stayed));
}

void removeTree(const ItemPlace& place) { removeTreeAt(place.folder, place.name, place.shown, {}); }

void removeCopy(const ItemPlace& place, const CopiedItem& copied) {
  std::set<ItemIdentity> made;
  const auto collect = [&made](const auto& self, const CopiedItem& item) -> void {
    made.insert(item.copy);
    for (const CopiedItem& child : item.children) self(self, child);
  };
  collect(collect, copied);
  removeTreeAt(place.folder, place.name, place.shown, {.unlocking = true, .onlyThese = &made});
}

void requireRemovable(const ItemPlace& place) { requireRemovableAt(place.folder, place.name, place.shown); }

std::string listedForMessage(const std::vector<fs::path>& items) {
  constexpr std::size_t shownAtMost = 10;
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < shownAtMost; ++i) {
    if (!text.empty()) text += ", ";
    text += items[i].string();
  }
  if (items.size() > shownAtMost) text += " (+" + std::to_string(items.size() - shownAtMost) + ")";
  return text;
}

namespace {

std::string notMovedInUseText(const fs::path& source, const fs::path& destination, NotMovedInUse::Reason reason) {
  const std::string what = "'" + source.string() + "' ";
  const std::string stays = ", so nothing was moved to '" + destination.string() + "' and it stays where it was";
  switch (reason) {
    case NotMovedInUse::Reason::changedWhileCopied: return what + "changed while it was copied" + stays;
    case NotMovedInUse::Reason::stillBeingWritten: return what + "is still being written by another program" + stays;
    case NotMovedInUse::Reason::writerUnknown:
      return "Whether another program is still writing " + what + "could not be told" + stays;
  }
  return what;
}

}  // namespace

NotMovedInUse::NotMovedInUse(fs::path source, fs::path destination, Reason reason)
    : std::runtime_error(notMovedInUseText(source, destination, reason)),
      source_(std::move(source)),
      destination_(std::move(destination)),
      reason_(reason) {}

TagsNotKept::TagsNotKept(fs::path item, fs::path destination, std::string tags)
    : std::runtime_error("Cannot keep the tags " + tags + " of '" + item.string() + "' at '" + destination.string() +
                         "': its file system holds no extended attributes"),
      item_(std::move(item)),
      destination_(std::move(destination)),
      tags_(std::move(tags)) {}

ItemsLeftBehind::ItemsLeftBehind(fs::path source, fs::path destination, std::vector<fs::path> items)
    : std::runtime_error(
          "Moved '" + source.string() + "' to '" + destination.string() +
          "', but what arrived in it or changed while it was copied stays where it was: " + listedForMessage(items)),
      source_(std::move(source)),
      destination_(std::move(destination)),
      items_(std::move(items)) {}

}  // namespace platform::fileops
