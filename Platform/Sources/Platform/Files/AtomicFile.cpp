// Atomic whole-file replacement: write a temporary sibling, fsync it, rename it
// over the target and fsync the folder, so a reader sees either the old or the new
// contents and a crash never leaves a torn file.
#include "Platform/Files/AtomicFile.hpp"

#include "Platform/Foundation/UUID.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {
namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// Closes a descriptor once; the destructor covers early exits.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int close() {
    if (fd_ < 0) return 0;
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

void makeFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  struct stat st{};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) fail(ENOTDIR, "cannot create folder", folder);
    return;
  }
  if (folder.has_parent_path() && folder.parent_path() != folder) makeFolders(folder.parent_path());
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) fail(errno, "cannot create folder", folder);
}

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

// Creates a new temporary file beside `path`; O_EXCL makes sure it is ours alone,
// and the mode is set at creation so a private file is never readable by others.
int createTemporary(const std::filesystem::path& path, bool privateFile,
                    std::filesystem::path& temporary) {
  const mode_t mode = privateFile ? 0600 : 0644;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path.parent_path() / ("." + path.filename().string() + ".tmp-" + randomSuffix());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) fail(errno, "cannot create temporary file for", path);
  }
  fail(EEXIST, "cannot create temporary file for", path);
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

// Makes the rename itself durable. Some file systems refuse fsync on folders; the
// new contents are in place by then, so that is not a failure of the write.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         AtomicWriteOptions options) {
  const auto folder = path.parent_path();
  if (options.createFolders) makeFolders(folder);

  std::filesystem::path temporary;
  FileDescriptor fd(createTemporary(path, options.privateFile, temporary));
  try {
    writeAll(fd.get(), bytes, path);
    if (::fsync(fd.get()) != 0) fail(errno, "cannot sync", path);
    if (fd.close() != 0) fail(errno, "cannot close", path);
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(errno, "cannot replace", path);
  } catch (...) {
    fd.close();
    ::unlink(temporary.c_str());
    throw;
  }
  syncFolder(folder);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  std::string out;
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace platform
