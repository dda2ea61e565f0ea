// Reading small files that other programs write into shared folders, where a
// damaged or hostile entry must not hang or exhaust the reader: only regular
// files, at most a given size, and, unless asked, never through a symbolic link
// at the file's own name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct BoundedReadOptions {
  std::size_t maxBytes = 1 << 20;
  bool followLinks = false;  // a link at the name itself; links in parent folders are followed
};

// The whole file, or nothing when it is missing, not a regular file, a link
// (unless followed), unreadable or longer than maxBytes. Never blocks on a FIFO
// or device.
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, BoundedReadOptions options = {});

}  // namespace platform
