// Where an item is or goes, for the operations that move, copy and remove
// items through folders held open: a name in an open folder, the path the user
// knows it by, and, for an item taken (the source of a move or copy), which file
// it must be. A file is known by its device and inode (ItemIdentity), the entry
// itself: a link is a file of its own, never the file it leads to.
//
// Plain values and functions that keep no state; any thread may use them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::fileops {

// Which file an item is.
struct ItemIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  static ItemIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
  auto operator<=>(const ItemIdentity&) const = default;
};

// Where an item is or goes: `name` in the folder open as `folder` (AT_FDCWD
// makes `name` a path of its own), named `shown` in messages.
struct ItemPlace {
  int folder;
  std::string name;
  std::filesystem::path shown;
  // For an item taken: the file it must be. An operation that finds another
  // file at the name fails with ItemReplaced and leaves that file as it is;
  // none takes whatever is there.
  std::optional<ItemIdentity> expected{};

  // The item at a path, reached by that path.
  static ItemPlace atPath(const std::filesystem::path& path);

  // The file at the place now, its link not followed; none when nothing is
  // there or it cannot be looked at (errno then says why).
  std::optional<ItemIdentity> identityNow() const;
  // Throws ItemReplaced when a file is expected and another one is at the name
  // now. Nothing at all there is left to the operation, which meets it.
  void requireExpected() const;
};

// The text of the link `name` in the open folder `folder` ("" for a descriptor
// of the link itself), whatever its length; `sizeHint` is its size as last
// seen. None when it cannot be read (errno then says why).
std::optional<std::string> linkTextAt(int folder, const char* name, off_t sizeHint);

// A hidden, random name beside the item `name`, for an item set aside or built
// in its place: "." + the name + "." + ten random letters, the name shortened
// between letters to fit NAME_MAX, then `mark`. Not checked: whoever makes it
// does so exclusively.
std::string hiddenNameBeside(const std::string& name, std::string_view mark = {});

// The name an operation was to take an item from holds another file now (the
// item was swapped, or its folder was, after it was checked): the operation did
// nothing to either.
class ItemReplaced : public std::runtime_error {
 public:
  explicit ItemReplaced(std::filesystem::path path);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace platform::fileops
