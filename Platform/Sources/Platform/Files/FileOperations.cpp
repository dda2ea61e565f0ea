#include "Platform/Files/FileOperations.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace platform::fileops {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(int error, const char* what, const fs::path& a, const fs::path& b = {}) {
  std::error_code code(error, std::generic_category());
  if (b.empty()) throw fs::filesystem_error(what, a, code);
  throw fs::filesystem_error(what, a, b, code);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Extended attributes in the user namespace, best effort: a destination file system
// without them still gets the file.
void copyAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < names.size();) {
    std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.rfind("user.", 0) != 0) continue;
    ssize_t length = fgetxattr(from, name.c_str(), nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<std::size_t>(length), '\0');
    length = fgetxattr(from, name.c_str(), value.data(), value.size());
    if (length < 0) continue;
    fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(length), 0);
  }
}

void finishCopy(int from, int to, const struct stat& st) {
  copyAttributes(from, to);
  fchmod(to, st.st_mode & 07777);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(to, times);
}

void copyFileContents(const fs::path& from, const fs::path& to, const struct stat& st) {
  FileDescriptor in(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) fail(errno, "Cannot copy", from, to);
  FileDescriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) fail(errno, "Cannot copy", from, to);
  for (;;) {
    ssize_t copied = copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
    if (copied == 0) break;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      fail(errno, "Cannot copy", from, to);
    // No kernel copy between these file systems: read and write.
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t got = read(in.get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail(errno, "Cannot copy", from, to);
      if (got == 0) break;
      for (ssize_t done = 0; done < got;) {
        ssize_t wrote = write(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) fail(errno, "Cannot copy", from, to);
        done += wrote;
      }
    }
    break;
  }
  finishCopy(in.get(), out.get(), st);
}

void copyTree(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) fail(errno, "Cannot copy", from, to);
  if (S_ISREG(st.st_mode)) {
    copyFileContents(from, to, st);
  } else if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path target = fs::read_symlink(from, ec);
    if (ec) fail(ec.value(), "Cannot copy", from, to);
    if (symlink(target.c_str(), to.c_str()) != 0) fail(errno, "Cannot copy", from, to);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
  } else if (S_ISDIR(st.st_mode)) {
    if (mkdir(to.c_str(), 0700) != 0) fail(errno, "Cannot copy", from, to);
    for (const auto& entry : fs::directory_iterator(from)) copyTree(entry.path(), to / entry.path().filename());
    // Times last: adding the children changed the folder's own.
    FileDescriptor in(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor out(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (in.get() >= 0 && out.get() >= 0) finishCopy(in.get(), out.get(), st);
  } else {
    fail(ENOTSUP, "Cannot copy a special file", from, to);
  }
}

// The kind of the item at `path`: a folder or not; nothing when there is none.
std::optional<bool> folderAt(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return S_ISDIR(st.st_mode);
}

// Puts `incoming` in the place of the item of the same kind at `to`, on one file
// system. A file takes the old one's place in one rename. Folders trade places in
// one exchange, after which the old one, now at `incoming`, is removed; a file
// system without the exchange sets the old folder aside for the moment of the
// swap and puts it back when the swap fails.
void putInPlace(const fs::path& incoming, const fs::path& to, bool isFolder) {
  if (!isFolder) {
    if (rename(incoming.c_str(), to.c_str()) != 0) fail(errno, "Cannot replace", incoming, to);
    return;
  }
  if (renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    if (folderAt(incoming) != true) {
      // Something else took the old folder's place meanwhile: trade back.
      renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
      fail(ENOTDIR, "Cannot replace", incoming, to);
    }
    removeItem(incoming);
    return;
  }
  if (errno != EINVAL) fail(errno, "Cannot replace", incoming, to);
  const fs::path aside = stagingPathBeside(to);
  if (renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) {
    fail(errno, "Cannot replace", incoming, to);
  }
  if (renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    rename(aside.c_str(), to.c_str());
    fail(error, "Cannot replace", incoming, to);
  }
  removeItem(aside);
}

// The kinds of `from` and of the item at `to`, which must agree. Nothing when
// there is no item at `to`.
std::optional<bool> replacedKind(const fs::path& from, const fs::path& to, const char* what) {
  const std::optional<bool> old = folderAt(to);
  if (!old) return std::nullopt;
  const std::optional<bool> incoming = folderAt(from);
  if (!incoming) fail(errno, what, from, to);
  if (*incoming != *old) fail(*old ? EISDIR : ENOTDIR, what, from, to);
  // Replacing one entry by itself would remove it; one folder reached two ways
  // (a bind mount) is one entry too.
  if (sameItem(from, to) && (*old || sameEntry(from, to))) fail(EINVAL, what, from, to);
  return old;
}

// A copy of `from` beside `to`, put in its place; the copy is removed again when
// that fails.
void replaceWithCopy(const fs::path& from, const fs::path& to, bool isFolder) {
  const fs::path staged = stagingPathBeside(to);
  copyItem(from, staged);
  try {
    putInPlace(staged, to, isFolder);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(staged, ignored);
    throw;
  }
}

// A path component-wise inside `folder`, or `folder` itself.
bool textWithin(const fs::path& path, const fs::path& folder) {
  auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// Whether the kernel resolves `below` beneath the folder `base` refers to, or
// stops at a part that is missing (so nothing past it can lead out). Nothing when
// it cannot say: the path leaves by a link, an absolute link, or the kernel lacks
// the call.
bool resolvesBeneath(int base, const fs::path& below) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, base, below.c_str(), &how, sizeof how);
  if (fd >= 0) {
    close(static_cast<int>(fd));
    return true;
  }
  return errno == ENOENT || errno == ENOTDIR;
}

std::optional<fs::path> realPath(const fs::path& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  fs::path out(real);
  free(real);
  return out;
}

}  // namespace

std::optional<fs::path> linkLeavingFolder(const fs::path& folder, const fs::path& path) {
  const fs::path below = path.lexically_relative(folder);
  if (below.empty() || below == "." || *below.begin() == "..") return std::nullopt;
  FileDescriptor base(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0) return std::nullopt;
  if (resolvesBeneath(base.get(), below)) return std::nullopt;
  // Part by part, to name the link, and to let one that is written absolute but
  // stays inside pass, which the kernel's check refuses.
  const std::optional<fs::path> inside = realPath(folder);
  if (!inside) return std::nullopt;
  fs::path walked = folder;
  for (const auto& part : below) {
    walked /= part;
    if (const auto real = realPath(walked)) {
      if (!textWithin(*real, *inside)) return walked;
      continue;
    }
    struct stat st {};
    if (lstat(walked.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return walked;
    return std::nullopt;  // missing: what is made there is made inside
  }
  return std::nullopt;
}

bool isWithin(const fs::path& item, const fs::path& folder) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(item, ec);
  if (ec) return false;
  fs::path b = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  return textWithin(a, b);
}

bool itemExists(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool sameItem(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sameEntry(const fs::path& a, const fs::path& b) {
  auto folderOf = [](const fs::path& item) { return item.has_parent_path() ? item.parent_path() : fs::path("."); };
  struct stat folderA {
  }, folderB{};
  // The folders are followed: a linked folder holds the entries of its target.
  return sameItem(a, b) && stat(folderOf(a).c_str(), &folderA) == 0 && stat(folderOf(b).c_str(), &folderB) == 0 &&
         folderA.st_dev == folderB.st_dev && folderA.st_ino == folderB.st_ino;
}

void createFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw fs::filesystem_error("Cannot create folder", folder, ec);
}

void removeItem(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) throw fs::filesystem_error("Cannot remove", path, ec);
}

void moveItem(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error == EINVAL && !itemExists(to) && !isWithin(to, from)) {
    // A file system that cannot promise "no replace" (some network ones): the
    // check above is the best it allows.
    if (rename(from.c_str(), to.c_str()) == 0) return;
    error = errno;
  }
  if (error != EXDEV) fail(error, "Cannot move", from, to);
  copyItem(from, to);
  removeItem(from);
}

void copyItem(const fs::path& from, const fs::path& to) {
  if (isWithin(to, from)) fail(EINVAL, "Cannot copy a folder into itself", from, to);
  try {
    copyTree(from, to);
  } catch (const fs::filesystem_error& error) {
    // Only a copy we began is removed: "file exists" at the top means the item
    // there belongs to someone else.
    if (!(error.code() == std::errc::file_exists && error.path2() == to)) {
      std::error_code ignored;
      fs::remove_all(to, ignored);
    }
    throw;
  }
}

bool isFolder(const fs::path& path) { return folderAt(path) == true; }

void moveItemReplacing(const fs::path& from, const fs::path& to) {
  const std::optional<bool> kind = replacedKind(from, to, "Cannot move");
  if (!kind) {
    moveItem(from, to);
    return;
  }
  if (sameItem(from, to)) {
    // Another name of the same file: rename(2) would leave both names and report
    // success, so the move is done by dropping the source's name.
    if (unlink(from.c_str()) != 0) fail(errno, "Cannot move", from, to);
    return;
  }
  try {
    putInPlace(from, to, *kind);
    return;
  } catch (const fs::filesystem_error& error) {
    if (error.code() != std::errc::cross_device_link) throw;
  }
  replaceWithCopy(from, to, *kind);
  removeItem(from);
}

void copyItemReplacing(const fs::path& from, const fs::path& to) {
  const std::optional<bool> kind = replacedKind(from, to, "Cannot copy");
  if (!kind) {
    copyItem(from, to);
    return;
  }
  if (isWithin(to, from)) fail(EINVAL, "Cannot copy a folder into itself", from, to);
  replaceWithCopy(from, to, *kind);
}

fs::path stagingPathBeside(const fs::path& item) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix = ".";
  for (int i = 0; i < 10; ++i) suffix += letters[random() % (sizeof letters - 1)];
  // Long enough names are shortened so that the staging name still fits NAME_MAX.
  std::string name = item.filename().string();
  const std::size_t room = 255 - 1 - suffix.size();
  if (name.size() > room) name.resize(room);
  return item.parent_path() / ("." + name + suffix);
}

}  // namespace platform::fileops
