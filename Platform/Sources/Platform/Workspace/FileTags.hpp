// Tag names of a file or folder, kept in the extended attribute "user.xdg.tags"
// as one comma-separated text, the form that Linux file managers share. The file
// actions read and replace them; the file metadata snapshot reads them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kFileTagsAttribute = "user.xdg.tags";

// The item's tags in stored order (empty pieces dropped); an item without the
// attribute has none. Throws std::system_error naming the path when the attribute
// cannot be read (no such item, no permission, no extended attributes).
std::vector<std::string> readFileTags(const std::filesystem::path& path);

// Replaces all of the item's tags; an empty list removes the attribute. A name
// that is empty or holds a comma cannot be stored in this form and is refused with
// std::invalid_argument before anything is written. Other failures throw
// std::system_error naming the path.
void writeFileTags(const std::filesystem::path& path, const std::vector<std::string>& tags);

}  // namespace platform
