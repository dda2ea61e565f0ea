/*
 * Describes one path with a single statx call, then reads its tags separately from an extended
 * attribute. readFileMetadata takes over only the fields the kernel marked as filled in. Both ways
 * of reading tags end in readAttribute and parseFinderTags; a held item gets there through the
 * /proc name of its open descriptor.
 */
#include "Platform/Files/FileMetadata.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <optional>
#include <string>

namespace platform {

namespace {

Date fromTimestamp(const struct statx_timestamp& t) {
  return Date(
      std::chrono::duration_cast<Date::duration>(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

// Links followed: a link cannot hold attributes of the user's own on Linux, and
// the writer (FinderTagWriter) writes them to the file a link leads to.
std::optional<std::string> readAttribute(const std::filesystem::path& path, const char* name) {
  std::string value;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // With size zero the call only reports the length, which sizes the buffer for the second call.
    ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    ssize_t read = getxattr(path.c_str(), name, value.data(), value.size());
    if (read >= 0) {
      // The value may have shrunk since it was measured, so the unused tail is cut off.
      value.resize(static_cast<std::size_t>(read));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;  // grew between the two calls: ask again
  }
  return std::nullopt;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::vector<std::string> parseFinderTags(std::string_view value) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  // start may equal the size: "a," gives "a", then an empty entry at 2 that is dropped, and start
  // becomes 3, which ends the loop.
  while (start <= value.size()) {
    std::size_t end = value.find(',', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view entry = value.substr(start, end - start);
    while (!entry.empty() && isBlank(entry.front())) entry.remove_prefix(1);
    while (!entry.empty() && isBlank(entry.back())) entry.remove_suffix(1);
    if (!entry.empty()) tags.emplace_back(entry);
    start = end + 1;
  }
  return tags;
}

std::vector<std::string> readFinderTags(const std::filesystem::path& path) {
  auto value = readAttribute(path, kFinderTagsAttribute);
  return value ? parseFinderTags(*value) : std::vector<std::string>{};
}

std::vector<std::string> readFinderTags(const fileops::HeldItem& item) {
  std::optional<FileDescriptor> file;
  try {
    file.emplace(item.openFollowingLink());
  } catch (const std::filesystem::filesystem_error&) {
    return {};  // unreadable, as for a path
  }
  // file must stay open until this returns, because the /proc name exists only as long as the
  // descriptor.
  return readFinderTags("/proc/self/fd/" + std::to_string(file->get()));
}

FileMetadata readFileMetadata(const std::filesystem::path& path) {
  struct statx st {};
  const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, mask, &st) != 0) return {};

  FileMetadata out;
  if (st.stx_mask & STATX_SIZE) out.size = static_cast<std::int64_t>(st.stx_size);
  if (st.stx_mask & STATX_MTIME) out.modified = fromTimestamp(st.stx_mtime);
  // A birth time of exactly zero is a file system saying it does not know.
  const bool hasBirth = (st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0);
  out.created = hasBirth ? std::optional(fromTimestamp(st.stx_btime)) : out.modified;
  if (st.stx_mask & STATX_TYPE) out.isDirectory = S_ISDIR(st.stx_mode);
  if (st.stx_mask & STATX_INO) {
    // statx gives the device in two halves; makedev joins them into the dev_t form that
    // ItemIdentity takes.
    out.identity = fileops::ItemIdentity{makedev(st.stx_dev_major, st.stx_dev_minor), static_cast<ino_t>(st.stx_ino)};
  }
  out.tags = readFinderTags(path);
  return out;
}

bool isExecutableFile(const std::filesystem::path& path) {
  std::error_code ec;
  // The kind is tested as well because access also grants X_OK on a folder that may be searched.
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace platform
