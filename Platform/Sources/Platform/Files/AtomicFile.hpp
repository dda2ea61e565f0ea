// Whole-file writes that never leave a half-written file behind: the bytes go to a
// temporary file in the same folder, are flushed to disk and renamed into place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct AtomicWriteOptions {
  bool createFolders = true;  // make missing parent folders first (mode 0755)
  bool privateFile = false;   // mode 0600 from the first byte (O_CREAT|O_EXCL)
};

// Throws std::system_error naming the path on failure; the old file is kept then.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         AtomicWriteOptions options = {});

// Whole file contents, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace platform
