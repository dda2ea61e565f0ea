// File-system operations with the guarantees that moving and copying a user's
// items need: a move or copy never replaces an item that is already at
// its destination (an existing item is only removed on purpose, by the caller),
// a move across file systems is a copy followed by removing the source, and a
// copy keeps symbolic links, permissions, times and extended attributes (so Finder
// tags travel with the file). Errors are std::filesystem::filesystem_error naming
// the paths; nothing is retried.
#pragma once

#include <filesystem>

namespace platform::fileops {

// Whether anything (a dangling symbolic link too) is at the path.
bool itemExists(const std::filesystem::path& path);

// Whether both paths name the same item (device and inode), whatever way they reach
// it: through a linked folder, a hard link, "." segments. False when either is absent.
bool sameItem(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `item` is `folder` itself or lies somewhere inside it, following links
// as the file system would when removing `folder`.
bool isWithin(const std::filesystem::path& item, const std::filesystem::path& folder);

// Makes the folder and every missing folder above it; an existing folder is fine.
void createFolders(const std::filesystem::path& folder);

// Removes a file, a link (not its target) or a whole folder.
void removeItem(const std::filesystem::path& path);

// Moves `from` to `to`, failing with "file exists" when something is at `to`.
void moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies `from` (a whole folder, recursively) to `to`, failing with "file exists"
// when something is at `to` and refusing to copy a folder into itself. A copy that
// fails part-way is removed again.
void copyItem(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform::fileops
