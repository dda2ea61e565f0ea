/*
 * Records an item as a held folder, a name and a device and inode pair, and later reaches the item
 * again from that folder. A check compares what the name holds now with the recorded identity; an
 * open makes the same comparison on the descriptor it got before going on with it.
 */
#include "Platform/Files/HeldItem.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform::fileops {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void failHeldItem(int error, const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

std::optional<HeldItem> HeldItem::at(const fs::path& path) {
  const bool isRoot = path.has_root_path() && path.relative_path().empty();
  const std::string name = isRoot ? "." : path.filename().string();
  // A path that ends in a slash has an empty last part, so "a/" gives none, as the empty path
  // does.
  if (name.empty()) return std::nullopt;
  std::optional<HeldFolder> folder;
  try {
    folder = HeldFolder::open(isRoot ? path : (path.has_parent_path() ? path.parent_path() : "."));
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
  struct stat st {};
  if (::fstatat(folder->descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return HeldItem{.folder = std::move(*folder), .name = name, .path = path, .identity = ItemIdentity::of(st)};
}

ItemPlace HeldItem::place() const {
  return {.folder = folder.descriptor(), .name = name, .shown = path, .expected = identity};
}

void HeldItem::requireInPlace() const {
  const ItemPlace here = place();
  // An absent item has to be caught here, since requireExpected passes when nothing is at the
  // name.
  if (!here.identityNow()) failHeldItem(errno, "Cannot reach", path);
  here.requireExpected();
}

FileDescriptor HeldItem::openFollowingLink() const {
  FileDescriptor entry(::openat(folder.descriptor(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (entry.get() < 0) failHeldItem(errno, "Cannot reach", path);
  struct stat st {};
  if (::fstat(entry.get(), &st) != 0) failHeldItem(errno, "Cannot reach", path);
  // Compared on the open descriptor, so the file checked is the one returned or read as a link.
  if (ItemIdentity::of(st) != identity) throw ItemReplaced(path);
  if (!S_ISLNK(st.st_mode)) return entry;
  // The link as it was checked: its text read through the descriptor, so that
  // a link put at the name since leads nowhere new.
  const std::optional<std::string> target = linkTextAt(entry.get(), "", st.st_size);
  if (!target) failHeldItem(errno, "Cannot read the link", path);
  // A relative target resolves from the held folder, as it does for the link itself; an absolute
  // one ignores that descriptor.
  FileDescriptor followed(::openat(folder.descriptor(), target->c_str(), O_PATH | O_CLOEXEC));
  if (followed.get() < 0) failHeldItem(errno, "Cannot follow the link", path);
  return followed;
}

}  // namespace platform::fileops
