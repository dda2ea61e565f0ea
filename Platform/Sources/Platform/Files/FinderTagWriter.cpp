/*
 * Checks and joins the tags into one comma-separated text, then writes it to the extended
 * attribute in a single call. Both public forms end in the same helper: one passes the path
 * itself, the other a /proc name of a file it holds open, so that errors still show the item's own
 * path.
 */
#include "Platform/Files/FinderTagWriter.hpp"

#include "Platform/Files/FileMetadata.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace {

// Writes through `reach` (a path, or a descriptor's name under /proc), naming
// `shown` in errors.
void writeFinderTagsThrough(const std::filesystem::path& reach, const std::filesystem::path& shown,
                            const std::vector<std::string>& tags) {
  std::string stored;
  for (const auto& tag : tags) {
    // Refusing blank names also means that `stored` ends up empty only for an empty list, which is
    // what selects removal below.
    if (tag.find_first_not_of(" \t") == std::string::npos) {
      throw std::invalid_argument("A tag name cannot be empty.");
    }
    if (tag.find(',') != std::string::npos) {
      throw std::invalid_argument("A tag name cannot contain a comma: '" + tag + "'");
    }
    if (!stored.empty()) stored += ',';
    stored += tag;
  }
  // {"Work", "Red"} is stored as "Work,Red".
  int result = stored.empty() ? removexattr(reach.c_str(), kFinderTagsAttribute)
                              : setxattr(reach.c_str(), kFinderTagsAttribute, stored.data(), stored.size(), 0);
  // ENODATA on removal means there was no attribute to begin with, so clearing tags twice
  // succeeds.
  if (result != 0 && !(stored.empty() && errno == ENODATA)) {
    throw std::system_error(errno, std::generic_category(), "Cannot write tags of '" + shown.string() + "'");
  }
}

}  // namespace

void writeFinderTags(const std::filesystem::path& path, const std::vector<std::string>& tags) {
  writeFinderTagsThrough(path, path, tags);
}

void writeFinderTags(const fileops::HeldItem& item, const std::vector<std::string>& tags) {
  const FileDescriptor file = item.openFollowingLink();
  // `file` must stay open until the write returns, because the /proc name leads to it only while
  // the descriptor exists.
  writeFinderTagsThrough("/proc/self/fd/" + std::to_string(file.get()), item.path, tags);
}

}  // namespace platform
