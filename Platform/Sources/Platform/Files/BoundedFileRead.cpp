#include "Platform/Files/BoundedFileRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, BoundedReadOptions options) {
  // O_NONBLOCK keeps open() from waiting on a FIFO planted at the name; the
  // regular-file check below then turns it away.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (options.followLinks ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<unsigned long long>(info.st_size) <= options.maxBytes) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    bool ok = true;
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > options.maxBytes) {  // grew while being read
        ok = false;
        break;
      }
    }
    if (ok) result = std::move(bytes);
  }
  ::close(fd);
  return result;
}

}  // namespace platform
