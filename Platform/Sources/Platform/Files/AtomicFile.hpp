// Whole-file writes that never leave a half-written file behind: the bytes go to a
// temporary file in the same folder, are flushed to disk and renamed into place.
// And whole-file reads of stored documents that refuse what would hang or exhaust
// memory.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

struct AtomicWriteOptions {
  bool createFolders = true;  // make missing parent folders first (mode 0755)
  // Mode 0600 from the first byte (O_CREAT|O_EXCL), also where the file replaced
  // was open to others: for secrets.
  bool privateFile = false;
  // A new file is made 0600 as a private one is; one that replaces a file keeps
  // that file's mode, which its owner may have chosen: for files that hold what
  // others need not read, but are not secrets.
  bool privateWhenNew = false;
};

// Throws std::system_error naming the path on failure; the old file is kept then.
// A path that is a symbolic link is written through: its final target is
// replaced, with the temporary file in the target's folder, and the link stays.
// What is there must be a regular file: a folder, device, FIFO or socket is
// never replaced (EINVAL). The new file keeps the owner and group of the file it
// replaces where this process may give them, and its mode unless it is private;
// a new file gets 0644 (less the umask), or 0600.
// Temporary files of this path's own pattern whose writer is gone (each writer
// holds a lock on its own until the rename) are removed first; one of another
// user's that cannot be looked into, once older than staleTemporaryAge.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, AtomicWriteOptions options = {});
// The same for contents given in pieces, written one after another. A writer
// whose pieces are views of something that may change meanwhile checks it in
// `beforeReplace`, called once the new contents are on disk and before they
// replace the old file; what it throws leaves the old file in place and is passed on.
// `afterReplace` is called as soon as the new contents have replaced the old
// file, before the folder is synced (which can take long on a busy disk), for a
// writer that tells someone at once that the file holds them.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                         AtomicWriteOptions options = {}, const std::function<void()>& beforeReplace = {},
                         const std::function<void()>& afterReplace = {});

inline constexpr std::chrono::minutes staleTemporaryAge{5};

// The file that a write to `path` replaces: the final target of a symbolic link
// (relative targets taken from the link's folder), else `path` itself. Throws
// std::system_error (ELOOP) for a loop of links.
std::filesystem::path resolvedWritePath(const std::filesystem::path& path);

// Whole contents of a regular file of at most 256 MB (links followed), or
// nothing when it is missing or refused: readRegularFile's checks without the
// reason. For the kernel's files (/proc, /sys), tests and tools; readers of the
// files programs keep name what kind of file they read and how large it may be
// (BoundedFileRead.hpp).
std::optional<std::string> readFile(const std::filesystem::path& path);

// Why a stored file could not be read; what() is a short reason without the
// path ("not a regular file (a FIFO)", "larger than 256 MB", "Permission denied").
class FileReadError : public std::runtime_error {
 public:
  explicit FileReadError(const std::string& reason, int error = EIO) : std::runtime_error(reason), error_(error) {}
  // The errno that fits the reason: EISDIR for a folder, EINVAL for another
  // kind of file that is not a regular one, EFBIG for one too large, else that
  // of the call that failed.
  int error() const { return error_; }

 private:
  int error_;
};

// Reads a stored document whole. It must be a regular file, which is checked
// before it is opened (opening a FIFO would release a writer waiting on it) and
// again on the open descriptor (so a swap in between is refused too, as is a link
// to /dev/zero), of at most `maxBytes`; it is opened without blocking. Nothing when the
// file does not exist; FileReadError for any other failure. With followLinks
// false, a symbolic link at the name itself is refused too.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                           bool followLinks = true);

// A stored document opened with readRegularFile's checks, for a reader that takes
// its bytes another way: the descriptor, which the caller closes, and the size
// the file had. Nothing when it does not exist; FileReadError otherwise.
struct OpenedRegularFile {
  int fd = -1;
  std::uint64_t size = 0;
};
std::optional<OpenedRegularFile> openRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                                 bool followLinks = true);

// What is left to read of a file so opened, at most `maxBytes` (FileReadError
// when it grew past them, or for a failed read); the caller closes `fd`.
// `expectedSize`, the size openRegularFile gave, only reserves room.
std::string readOpenedFile(int fd, std::uint64_t maxBytes, std::uint64_t expectedSize = 0);

}  // namespace platform
