// Atomic whole-file replacement: write a temporary sibling, fsync it, rename it
// over the target and fsync the folder, so a reader sees either the old or the new
// contents and a crash never leaves a torn file. The writer holds an flock on its
// temporary file until the rename, so another writer tells a file whose writer is
// gone (killed, crashed) and removes it at once.
#include "Platform/Files/AtomicFile.hpp"

#include "Platform/Files/FileDescriptor.hpp"

#include "Platform/Foundation/UUID.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace platform {
namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

void makeFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) fail(ENOTDIR, "cannot create folder", folder);
    return;
  }
  if (folder.has_parent_path() && folder.parent_path() != folder) makeFolders(folder.parent_path());
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) fail(errno, "cannot create folder", folder);
}

constexpr std::size_t kSuffixLength = 12;

std::string temporaryPrefix(const std::filesystem::path& path) { return "." + path.filename().string() + ".tmp-"; }

std::string randomSuffix() {
  unsigned char bytes[6];
  secureRandomBytes(bytes, sizeof bytes);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` (in `folder`, or the current folder with AT_FDCWD) still names
// the file open as `fd`.
bool stillNamed(int folder, const char* name, int fd) {
  struct stat named {
  }, opened{};
  return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         sameFile(named, opened);
}

// Creates a new temporary file beside `path` and locks it for as long as it is
// written. O_EXCL makes sure it is ours alone, and the mode is set at creation
// so a private file is never readable by others. Another writer may find it
// unlocked in the instant before the lock and take it for a dead writer's: then
// it is gone from the folder by the time the lock is had, and a new one is made.
int createTemporary(const std::filesystem::path& path, bool privateFile, std::filesystem::path& temporary) {
  const mode_t mode = privateFile ? 0600 : 0644;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path.parent_path() / (temporaryPrefix(path) + randomSuffix());
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) {
      if (errno != EEXIST) fail(errno, "cannot create temporary file for", path);
      continue;
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) fail(errno, "cannot lock temporary file for", path);
    }
    if (stillNamed(AT_FDCWD, temporary.c_str(), fd.get())) {
      const int out = fd.get();
      fd.release();
      return out;
    }
  }
  fail(EEXIST, "cannot create temporary file for", path);
}

// The new file takes the place of `replaced` as its owner left it: the owner
// and group where this process may give them (root, or a group the user belongs
// to), and unless it must stay private, the mode.
// A file that needs none of these is not touched: its attributes are never
// changed after its creation.
void keepModeAndOwner(int fd, const struct stat& replaced, bool keepMode) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return;
  if ((made.st_uid != replaced.st_uid || made.st_gid != replaced.st_gid) &&
      ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 && made.st_gid != replaced.st_gid) {
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  }
  if (keepMode && (made.st_mode & 07777) != (replaced.st_mode & 07777)) ::fchmod(fd, replaced.st_mode & 07777);
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot write", path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool isOurTemporaryName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kSuffixLength) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether the temporary file `name` in `folder` was left by a writer that is gone:
// a writer holds a lock on it until it is renamed into place. One that cannot
// be opened to look (another user's) is taken for left once it is old.
bool leftBehind(int folder, const char* name, const struct stat& st) {
  FileDescriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const std::time_t cutoff =
        std::time(nullptr) - std::chrono::duration_cast<std::chrono::seconds>(staleTemporaryAge).count();
    return errno == EACCES && st.st_mtime < cutoff;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;  // its writer is at work
  // Still the file looked at: not renamed into place meanwhile, nor replaced.
  return stillNamed(folder, name, fd.get());
}

// A writer killed between creating its temporary file and renaming it leaves the
// file behind; nothing else would ever remove it.
void removeStaleTemporaries(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = temporaryPrefix(path);
  while (const dirent* entry = ::readdir(dir)) {
    if (!isOurTemporaryName(entry->d_name, prefix)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (leftBehind(::dirfd(dir), entry->d_name, st)) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

std::string fileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "an unknown kind of file";
}

std::string sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t mebibyte = 1024 * 1024;
  if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

// Appends everything `fd` still holds to `out`: 0, the errno of a failed read,
// or EFBIG once `out` would pass `maxBytes`.
int readToEnd(int fd, std::string& out, std::uint64_t maxBytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (out.size() + static_cast<std::size_t>(n) > maxBytes) return EFBIG;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

[[noreturn]] void failRead(int error) { throw FileReadError(std::generic_category().message(error), error); }

[[noreturn]] void refuseKind(mode_t mode) {
  throw FileReadError("not a regular file (" + fileKind(mode) + ")", S_ISDIR(mode) ? EISDIR : EINVAL);
}

FileReadError tooLarge(std::uint64_t maxBytes) { return FileReadError("larger than " + sizeText(maxBytes), EFBIG); }

// Makes the rename itself durable. Some file systems refuse fsync on folders; the
// new contents are in place by then, so that is not a failure of the write.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::filesystem::path resolvedWritePath(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return current;
    current = target.is_absolute() ? target : (current.parent_path() / target).lexically_normal();
  }
  fail(ELOOP, "cannot resolve", path);
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, AtomicWriteOptions options) {
  writeFileAtomically(path, std::span<const std::string_view>(&bytes, 1), options);
}

void writeFileAtomically(const std::filesystem::path& requested, std::span<const std::string_view> pieces,
                         AtomicWriteOptions options, const std::function<void()>& beforeReplace,
                         const std::function<void()>& afterReplace) {
  const std::filesystem::path path = resolvedWritePath(requested);
  // Renaming over a device, a FIFO or a socket (a link to /dev/null, say) would
  // replace a system file; a whole-file writer only ever replaces files.
  struct stat existing {};
  const bool replacing = ::stat(path.c_str(), &existing) == 0;
  if (replacing && !S_ISREG(existing.st_mode)) fail(EINVAL, "not a regular file:", path);
  const auto folder = path.parent_path();
  if (options.createFolders) makeFolders(folder);
  removeStaleTemporaries(path);

  std::filesystem::path temporary;
  FileDescriptor fd(createTemporary(path, options.privateFile || options.privateWhenNew, temporary));
  // The lock lives on the file's open description: this second descriptor keeps
  // it through the close that checks the write, until the file is in place.
  FileDescriptor lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  try {
    if (lock.get() < 0) fail(errno, "cannot write", path);
    if (replacing) keepModeAndOwner(fd.get(), existing, !options.privateFile);
    for (const std::string_view piece : pieces) writeAll(fd.get(), piece, path);
    if (::fsync(fd.get()) != 0) fail(errno, "cannot sync", path);
    if (fd.close() != 0) fail(errno, "cannot close", path);
    if (beforeReplace) beforeReplace();
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(errno, "cannot replace", path);
  } catch (...) {
    fd.close();
    ::unlink(temporary.c_str());
    throw;
  }
  lock.close();
  if (afterReplace) afterReplace();
  syncFolder(folder);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  try {
    return readRegularFile(path, std::uint64_t{256} << 20);
  } catch (const FileReadError&) {
    return std::nullopt;
  }
}

std::optional<OpenedRegularFile> openRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                                 bool followLinks) {
  // The kind is looked at before the file is opened: even a non-blocking open
  // of a FIFO for reading releases a writer that waits for a reader, which then
  // meets a closed pipe once the FIFO is refused.
  struct stat named {};
  if ((followLinks ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) != 0) {
    if (errno == ENOENT) return std::nullopt;
    failRead(errno);
  }
  if (S_ISLNK(named.st_mode)) failRead(ELOOP);  // what an O_NOFOLLOW open of it says
  if (!S_ISREG(named.st_mode)) refuseKind(named.st_mode);
  FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    failRead(errno);
  }
  // Something else may have taken the name between the two looks.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) failRead(errno);
  if (!S_ISREG(st.st_mode)) refuseKind(st.st_mode);
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw tooLarge(maxBytes);
  OpenedRegularFile opened{.fd = fd.get(), .size = static_cast<std::uint64_t>(st.st_size)};
  fd.release();
  return opened;
}

std::string readOpenedFile(int fd, std::uint64_t maxBytes, std::uint64_t expectedSize) {
  std::string out;
  out.reserve(static_cast<std::size_t>(std::min(expectedSize, maxBytes)));
  if (const int error = readToEnd(fd, out, maxBytes)) {
    if (error == EFBIG) throw tooLarge(maxBytes);  // it grew while it was read
    failRead(error);
  }
  return out;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                           bool followLinks) {
  const auto opened = openRegularFile(path, maxBytes, followLinks);
  if (!opened) return std::nullopt;
  FileDescriptor fd(opened->fd);
  return readOpenedFile(fd.get(), maxBytes, opened->size);
}

}  // namespace platform
