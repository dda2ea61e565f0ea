#include "Platform/Files/BoundedFileRead.hpp"

#include "Platform/Files/AtomicFile.hpp"

namespace platform {

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, BoundedReadOptions options) {
  // Readers of shared folders only want the record or nothing: every reason
  // the stored-document reader gives for refusing a file reads as nothing here.
  try {
    return readRegularFile(path, options.maxBytes, options.followLinks);
  } catch (const FileReadError&) {
    return std::nullopt;
  }
}

}  // namespace platform
