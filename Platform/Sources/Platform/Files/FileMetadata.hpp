// What the file system says about one item, read in one go: which file it is,
// its size, creation and modification times, folder flag and Finder tags. The
// workflow model's file snapshots are built from it.
//
// Creation time is the statx birth time; file systems that keep none (or report
// zero) give the modification time instead, the nearest they know. Finder tags
// live in the extended attribute "user.xdg.tags" as a comma-separated list. A
// symbolic link is described itself, not followed, except for its tags: a link
// holds none of its own, and its tags are those of the item it leads to, which is
// where writeFinderTags puts them.
#pragma once

#include "Platform/Files/HeldItem.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FileMetadata {
  // The entry itself (a link's own, not its target's).
  std::optional<fileops::ItemIdentity> identity;
  std::optional<std::int64_t> size;
  std::optional<Date> created;
  std::optional<Date> modified;
  std::optional<bool> isDirectory;
  std::optional<std::vector<std::string>> tags;
};

// Every field is missing when the item does not exist or cannot be examined.
FileMetadata readFileMetadata(const std::filesystem::path& path);

// The item's tags in stored order (a link's are its target's); empty when it has
// none or they cannot be read.
std::vector<std::string> readFinderTags(const std::filesystem::path& path);
// The same for an item held since it was checked: read from that very file (or
// the one its link, as checked, leads to); throws fileops::ItemReplaced when its
// name holds another file now.
std::vector<std::string> readFinderTags(const fileops::HeldItem& item);

// Whether the path, links followed, names a regular file that this user may
// execute. Folders, devices and pipes never count, whatever their mode bits.
bool isExecutableFile(const std::filesystem::path& path);

// "a, b,,c " → {"a", "b", "c"}: entries trimmed of blanks, empty ones dropped.
std::vector<std::string> parseFinderTags(std::string_view attributeValue);

inline constexpr const char* kFinderTagsAttribute = "user.xdg.tags";

}  // namespace platform
