// Replacing an item's Finder tags, the writing half of the tags that
// readFinderTags (FileMetadata.hpp) reads: one comma-separated text in the extended
// attribute "user.xdg.tags". The file actions' tag step writes through it.
#pragma once

#include "Platform/Files/HeldItem.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Replaces all of the item's tags with `tags`, in order (a link's go to the item
// it leads to, where readFinderTags reads them); an empty list removes the
// attribute. A name that is blank or holds a comma cannot be stored in this form
// and is refused with std::invalid_argument before anything is written. Other
// failures (no such item, no permission, no extended attributes on the file
// system) throw std::system_error naming the path.
void writeFinderTags(const std::filesystem::path& path, const std::vector<std::string>& tags);

// The same for an item held since it was checked: written to that very file (or
// the one its link, as checked, leads to), or, when its name holds another file
// now, to none (fileops::ItemReplaced).
//
// Any thread may call these; they keep no state.
void writeFinderTags(const fileops::HeldItem& item, const std::vector<std::string>& tags);

}  // namespace platform
