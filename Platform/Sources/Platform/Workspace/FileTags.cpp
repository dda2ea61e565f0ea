/*
 * Converts between a list of tag names and the comma-separated text held in one extended
 * attribute. Reading asks for the value's size, fetches the bytes and splits them; writing checks
 * and joins all the names before it touches the attribute. Both take a missing attribute to mean
 * no tags.
 */
#include "Platform/Workspace/FileTags.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace platform {
namespace {

// Takes the error from errno, so call it before anything else can change errno.
[[noreturn]] void throwErrno(const char* what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(),
                          std::string(what) + " '" + path.string() + "'");
}

std::vector<std::string> splitTags(const std::string& stored) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  // An empty piece has comma == start and is skipped. For "a,,b" the piece ends are 1, 2 and then
  // the size 4, which gives "a" and "b"; start ends at 5.
  while (start <= stored.size()) {
    std::size_t comma = stored.find(',', start);
    if (comma == std::string::npos) comma = stored.size();
    if (comma > start) tags.push_back(stored.substr(start, comma - start));
    start = comma + 1;
  }
  return tags;
}

}  // namespace

std::vector<std::string> readFileTags(const std::filesystem::path& path) {
  // The value may change between asking for its size and reading it; retry then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = getxattr(path.c_str(), kFileTagsAttribute, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA) return {};
      throwErrno("Cannot read tags of", path);
    }
    std::string stored(static_cast<std::size_t>(size), '\0');
    ssize_t got = getxattr(path.c_str(), kFileTagsAttribute, stored.data(), stored.size());
    if (got >= 0) {
      // The value may have shrunk since its size was asked; the unfilled zero bytes must not end
      // up in the last tag.
      stored.resize(static_cast<std::size_t>(got));
      return splitTags(stored);
    }
    if (errno == ENODATA) return {};
    // ERANGE means the value outgrew the buffer, so the next attempt asks for the size again.
    if (errno != ERANGE) throwErrno("Cannot read tags of", path);
  }
  throw std::system_error(ERANGE, std::generic_category(),
                          "Cannot read tags of '" + path.string() + "'");
}

void writeFileTags(const std::filesystem::path& path, const std::vector<std::string>& tags) {
  std::string stored;
  for (const auto& tag : tags) {
    if (tag.empty()) throw std::invalid_argument("A tag name cannot be empty.");
    if (tag.find(',') != std::string::npos) {
      throw std::invalid_argument("A tag name cannot contain a comma: '" + tag + "'");
    }
    if (!stored.empty()) stored += ',';
    stored += tag;
  }
  if (stored.empty()) {
    if (removexattr(path.c_str(), kFileTagsAttribute) != 0 && errno != ENODATA) {
      throwErrno("Cannot remove tags of", path);
    }
    return;
  }
  if (setxattr(path.c_str(), kFileTagsAttribute, stored.data(), stored.size(), 0) != 0) {
    throwErrno("Cannot write tags of", path);
  }
}

}  // namespace platform
