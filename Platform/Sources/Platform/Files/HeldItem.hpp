// An item as an operation takes it: the folder that holds it, opened once and
// held, its name there, the path the user knows it by, and which file it is. An
// operation reaches the item from the held folder and acts on that file or not
// at all (ItemPlace::expected), so a folder on the way swapped for a link, or
// the item swapped for another, after the check redirects nothing.
//
// A HeldItem is a value that never changes; copies share the folder's
// descriptor, and any thread may use any copy at any time.
#pragma once

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/HeldFolder.hpp"
#include "Platform/Files/ItemPlace.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace platform::fileops {

struct HeldItem {
  HeldFolder folder;
  std::string name;
  std::filesystem::path path;
  ItemIdentity identity;

  // Holds the folder of `path` (links on the way followed, as the path follows
  // them) and reads which file its last part names (a link not followed); the
  // root folder is "." in itself. None when there is no such folder or item.
  static std::optional<HeldItem> at(const std::filesystem::path& path);

  // Where the item is, expected to be this file.
  ItemPlace place() const;
  // Throws ItemReplaced when the name holds another file now, and
  // std::filesystem::filesystem_error (no such file) when it holds none.
  void requireInPlace() const;
  // A descriptor (O_PATH) of the file that carries the item's attributes: the
  // item itself, or, for a link, the item it leads to, the link read once and
  // followed from the held folder. Throws as requireInPlace, and
  // std::filesystem::filesystem_error when a link leads nowhere.
  FileDescriptor openFollowingLink() const;
};

}  // namespace platform::fileops
