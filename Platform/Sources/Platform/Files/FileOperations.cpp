#include "Platform/Files/FileOperations.hpp"

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/Staging.hpp"
#include "Platform/Text/Text.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::fileops {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(int error, const char* what, const fs::path& a, const fs::path& b = {}) {
  std::error_code code(error, std::generic_category());
  if (b.empty()) throw fs::filesystem_error(what, a, code);
  throw fs::filesystem_error(what, a, b, code);
}

// The item at `place`, its link not followed; false when there is none.
bool itemStatusAt(const ItemPlace& place, struct stat& st) {
  return fstatat(place.folder, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The kind of the item at `place`: a folder or not; nothing when there is none.
std::optional<bool> folderAt(const ItemPlace& place) {
  struct stat st {};
  if (!itemStatusAt(place, st)) return std::nullopt;
  return S_ISDIR(st.st_mode);
}

bool sameItemAt(const ItemPlace& a, const ItemPlace& b) {
  struct stat sa {
  }, sb{};
  return itemStatusAt(a, sa) && itemStatusAt(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The folder holding the item at `place`, links on the way followed: a linked
// folder holds the entries of its target.
bool holderStatusAt(const ItemPlace& place, struct stat& st) {
  const fs::path name(place.name);
  return fstatat(place.folder, name.has_parent_path() ? name.parent_path().c_str() : ".", &st, 0) == 0;
}

bool sameEntryAt(const ItemPlace& a, const ItemPlace& b) {
  struct stat folderA {
  }, folderB{};
  return sameItemAt(a, b) && holderStatusAt(a, folderA) && holderStatusAt(b, folderB) &&
         folderA.st_dev == folderB.st_dev && folderA.st_ino == folderB.st_ino;
}

ItemPlace placeInHeld(const HeldFolder& into, const std::string& name) {
  return {.folder = into.descriptor(), .name = name, .shown = into.path() / name};
}

// The folder a destination path names, opened for the operations that take one.
HeldFolder heldFolderOfPath(const fs::path& to) {
  return HeldFolder::open(to.has_parent_path() ? to.parent_path() : ".");
}

// A hidden place beside `item` to build its copy in, named in messages as
// `item` itself: the user knows no hidden name, and a copy that fails there
// fails to arrive at `item`.
ItemPlace stagingPlaceBeside(const ItemPlace& item) {
  return {.folder = item.folder, .name = hiddenNameBeside(item.name), .shown = item.shown};
}

// Gives the copy staged in `into` the name `name`, or, where that is taken,
// the next name `next` gives, each claimed without replacing anything.
// Returns the name taken; throws "file exists" when `next` gives up.
std::string claimFreeName(const StagedCopy& staged, const HeldFolder& into, std::string name, const NextName& next) {
  for (;;) {
    const int error = claimStaged(staged, name);
    if (error == 0) return name;
    const std::optional<std::string> another = error == EEXIST && next ? next(name) : std::nullopt;
    if (!another) fail(error, "Cannot put in place", staged.shown, into.path() / name);
    name = *another;
  }
}

// Copies `from` into `into` beside `name` (stageCopy), then gives the copy its
// name as claimFreeName does; the copy goes again when no name is had. Returns
// the name and what was copied.
std::pair<std::string, CopiedItem> copyToFreeName(const ItemPlace& from, const HeldFolder& into,
                                                  const std::string& name, const NextName& next,
                                                  const TreeCopyOptions& options) {
  StagedCopy staged = stageCopy(from, into.descriptor(), name, into.path() / name, options);
  try {
    std::string landed = claimFreeName(staged, into, name, next);
    return {std::move(landed), std::move(staged.copied)};
  } catch (...) {
    dropStaged(staged);
    throw;
  }
}

// Whether the held folder is the folder at `item`, or lies inside it: a copy of
// `item` there would copy itself.
bool heldInside(const HeldFolder& into, const ItemPlace& item) {
  FileDescriptor folder(openat(item.folder, item.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder.get() >= 0 && folderLiesWithin(into.descriptor(), folder.get());
}

// After a rename of `from` to `to`: what arrived must be the file `from`
// expects. Another one, swapped in between the check and the rename, goes back
// where it was, and the move fails.
void confirmArrived(const ItemPlace& from, const ItemPlace& to) {
  if (!from.expected) return;
  const std::optional<ItemIdentity> arrived = to.identityNow();
  if (!arrived || *arrived == *from.expected) return;
  renameat2(to.folder, to.name.c_str(), from.folder, from.name.c_str(), RENAME_NOREPLACE);
  throw ItemReplaced(from.shown);
}

// Removes the old item, set aside at `old`, once the new one is in its place.
void removeReplaced(const ItemPlace& old, bool isFolder) {
  if (isFolder) {
    removeTree(old);
  } else if (unlinkat(old.folder, old.name.c_str(), 0) != 0 && errno != ENOENT) {
    fail(errno, "Cannot remove", old.shown);
  }
}

// Puts `incoming` in the place of the item of the same kind at `to`, on a file
// system without the exchange: a file in one rename; a folder with the old one
// set aside for the moment of the swap, and put back when the swap or its
// removal fails.
void putInPlaceWithoutExchange(const ItemPlace& incoming, const ItemPlace& to, bool isFolder) {
  if (!isFolder) {
    if (renameat(incoming.folder, incoming.name.c_str(), to.folder, to.name.c_str()) != 0) {
      fail(errno, "Cannot replace", incoming.shown, to.shown);
    }
    return;
  }
  const ItemPlace aside = stagingPlaceBeside(to);
  if (renameat2(to.folder, to.name.c_str(), aside.folder, aside.name.c_str(), RENAME_NOREPLACE) != 0) {
    fail(errno, "Cannot replace", incoming.shown, to.shown);
  }
  const auto putBack = [&] { renameat(aside.folder, aside.name.c_str(), to.folder, to.name.c_str()); };
  if (renameat2(incoming.folder, incoming.name.c_str(), to.folder, to.name.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    putBack();
    fail(error, "Cannot replace", incoming.shown, to.shown);
  }
  try {
    confirmArrived(incoming, to);
    removeTree(aside);
  } catch (const ItemReplaced&) {
    putBack();
    throw;
  } catch (const fs::filesystem_error& error) {
    renameat2(to.folder, to.name.c_str(), incoming.folder, incoming.name.c_str(), RENAME_NOREPLACE);
    putBack();
    throw NotReplaced(to.shown, error.path1(), error.code());
  }
}

// Puts `incoming` in the place of the item of the same kind at `to`, on one file
// system: the two trade places in one exchange, and the old item, now at
// `incoming`'s name, is removed. When the exchange brought another file to `to`
// than `incoming` expects, or took another than the old one away (each swapped
// meanwhile), or the old one cannot be removed, they trade back: the old item
// stays at `to` and the new one where it was.
void putInPlace(const ItemPlace& incoming, const ItemPlace& to, bool isFolder) {
  const std::optional<ItemIdentity> old = to.identityNow();
  if (!old) fail(errno, "Cannot replace", incoming.shown, to.shown);
  incoming.requireExpected();
  if (renameat2(incoming.folder, incoming.name.c_str(), to.folder, to.name.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL) fail(errno, "Cannot replace", incoming.shown, to.shown);
    putInPlaceWithoutExchange(incoming, to, isFolder);
    return;
  }
  const auto tradeBack = [&] {
    renameat2(incoming.folder, incoming.name.c_str(), to.folder, to.name.c_str(), RENAME_EXCHANGE);
  };
  // Named in messages where the user knows it.
  const ItemPlace oldNow{.folder = incoming.folder, .name = incoming.name, .shown = to.shown, .expected = old};
  const std::optional<ItemIdentity> arrived = to.identityNow();
  if (incoming.expected && arrived != incoming.expected) {
    tradeBack();
    throw ItemReplaced(incoming.shown);
  }
  if (oldNow.identityNow() != old) {
    tradeBack();
    fail(ENOTDIR, "Cannot replace", incoming.shown, to.shown);
  }
  try {
    removeReplaced(oldNow, isFolder);
  } catch (const fs::filesystem_error& error) {
    tradeBack();
    throw NotReplaced(to.shown, error.path1(), error.code());
  }
}

// The kinds of `from` and of the item at `to`, which must agree. Nothing when
// there is no item at `to`.
std::optional<bool> replacedKind(const ItemPlace& from, const ItemPlace& to, const char* what) {
  const std::optional<bool> old = folderAt(to);
  if (!old) return std::nullopt;
  const std::optional<bool> incoming = folderAt(from);
  if (!incoming) fail(errno, what, from.shown, to.shown);
  if (*incoming != *old) fail(*old ? EISDIR : ENOTDIR, what, from.shown, to.shown);
  // Replacing one entry by itself would remove it; one folder reached two ways
  // (a bind mount) is one entry too.
  if (sameItemAt(from, to) && (*old || sameEntryAt(from, to))) fail(EINVAL, what, from.shown, to.shown);
  from.requireExpected();
  // An old folder that could not be removed whole once the new one is in its
  // place is not replaced: refused before anything changes.
  if (*old) {
    try {
      requireRemovable(to);
    } catch (const fs::filesystem_error& error) {
      throw NotReplaced(to.shown, error.path1(), error.code());
    }
  }
  return old;
}

// A copy of `from` beside `to`, put in its place; the copy is removed again when
// that fails. Returns what was copied.
CopiedItem replaceWithCopy(const ItemPlace& from, const ItemPlace& to, bool isFolder, const TreeCopyOptions& options) {
  StagedCopy staged;
  try {
    staged = stageCopy(from, to.folder, to.name, to.shown, options);
    if (staged.stagingName.empty()) nameStaged(staged, to.name);
  } catch (const fs::filesystem_error& error) {
    dropStaged(staged);
    // A change met inside a folder being copied is told as such.
    if (error.code() == std::errc::resource_unavailable_try_again) throw;
    throw CopyNotMade(to.shown, from.shown, error.code());
  }
  try {
    putInPlace(
        {.folder = staged.folder, .name = staged.stagingName, .shown = staged.shown, .expected = staged.copied.copy},
        to, isFolder);
  } catch (...) {
    dropStaged(staged);
    throw;
  }
  return std::move(staged.copied);
}

// A path component-wise inside `folder`, or `folder` itself.
bool textWithin(const fs::path& path, const fs::path& folder) {
  auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// Whether the kernel resolves `below` beneath the folder `base` refers to, or
// stops at a part that is missing (so nothing past it can lead out). Nothing when
// it cannot say: the path leaves by a link, an absolute link, or the kernel lacks
// the call.
bool resolvesBeneath(int base, const fs::path& below) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, base, below.c_str(), &how, sizeof how);
  if (fd >= 0) {
    close(static_cast<int>(fd));
    return true;
  }
  return errno == ENOENT || errno == ENOTDIR;
}

std::optional<fs::path> realPath(const fs::path& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  fs::path out(real);
  free(real);
  return out;
}

}  // namespace

std::optional<fs::path> linkLeavingFolder(const fs::path& folder, const fs::path& path) {
  const fs::path below = path.lexically_relative(folder);
  if (below.empty() || below == "." || *below.begin() == "..") return std::nullopt;
  FileDescriptor base(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0) return std::nullopt;
  if (resolvesBeneath(base.get(), below)) return std::nullopt;
  // Part by part, to name the link, and to let one that is written absolute but
  // stays inside pass, which the kernel's check refuses.
  const std::optional<fs::path> inside = realPath(folder);
  if (!inside) return std::nullopt;
  fs::path walked = folder;
  for (const auto& part : below) {
    walked /= part;
    if (const auto real = realPath(walked)) {
      if (!textWithin(*real, *inside)) return walked;
      continue;
    }
    struct stat st {};
    if (lstat(walked.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return walked;
    return std::nullopt;  // missing: what is made there is made inside
  }
  return std::nullopt;
}

bool isWithin(const fs::path& item, const fs::path& folder) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(item, ec);
  if (ec) return false;
  fs::path b = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  return textWithin(a, b);
}

bool itemExists(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool sameItem(const fs::path& a, const fs::path& b) { return sameItemAt(ItemPlace::atPath(a), ItemPlace::atPath(b)); }

bool sameEntry(const fs::path& a, const fs::path& b) { return sameEntryAt(ItemPlace::atPath(a), ItemPlace::atPath(b)); }

void createFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw fs::filesystem_error("Cannot create folder", folder, ec);
}

void removeItem(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) throw fs::filesystem_error("Cannot remove", path, ec);
}

Landed moveItem(const ItemPlace& from, const HeldFolder& into, const std::string& name, const NextName& next) {
  from.requireExpected();
  removeAbandonedStaging(into.descriptor());
  for (std::string candidate = name;;) {
    const ItemPlace to = placeInHeld(into, candidate);
    if (renameat2(from.folder, from.name.c_str(), into.descriptor(), candidate.c_str(), RENAME_NOREPLACE) == 0) {
      confirmArrived(from, to);
      return {.name = candidate, .notKept = {}};
    }
    int error = errno;
    if (error == EINVAL && !folderAt(to) && !heldInside(into, from)) {
      // A file system that cannot promise "no replace" (some network ones): the
      // check above is the best it allows.
      if (renameat(from.folder, from.name.c_str(), into.descriptor(), candidate.c_str()) == 0) {
        confirmArrived(from, to);
        return {.name = candidate, .notKept = {}};
      }
      error = errno;
    }
    // Another move took the file first.
    if (error == ENOENT && from.expected && !from.identityNow()) throw ItemReplaced(from.shown);
    if (error == EEXIST && next) {
      if (const std::optional<std::string> another = next(candidate)) {
        candidate = *another;
        continue;
      }
    }
    if (error != EXDEV) fail(error, "Cannot move", from.shown, to.shown);
    break;
  }
  auto [landed, copied] = copyToFreeName(from, into, name, next, {.keepOwner = true, .withinOneMount = true});
  finishMove(from, placeInHeld(into, landed), copied);
  return {.name = landed, .notKept = copied.notKept};
}

void moveItem(const fs::path& from, const HeldFolder& into, const std::string& name) {
  moveItem(ItemPlace::atPath(from), into, name);
}

void moveItem(const fs::path& from, const fs::path& to) {
  moveItem(from, heldFolderOfPath(to), to.filename().string());
}

Landed copyItem(const ItemPlace& from, const HeldFolder& into, const std::string& name, const NextName& next) {
  if (heldInside(into, from)) fail(EINVAL, "Cannot copy a folder into itself", from.shown, into.path() / name);
  removeAbandonedStaging(into.descriptor());
  auto [landed, copied] = copyToFreeName(from, into, name, next, {.keepOwner = false});
  return {.name = landed, .notKept = copied.notKept};
}

void copyItem(const fs::path& from, const HeldFolder& into, const std::string& name) {
  copyItem(ItemPlace::atPath(from), into, name);
}

void copyItem(const fs::path& from, const fs::path& to) {
  copyItem(from, heldFolderOfPath(to), to.filename().string());
}

bool isFolder(const fs::path& path) { return folderAt(ItemPlace::atPath(path)) == true; }

std::vector<NotKeptAttribute> moveItemReplacing(const ItemPlace& from, const HeldFolder& into,
                                                const std::string& name) {
  removeAbandonedStaging(into.descriptor());
  const ItemPlace to = placeInHeld(into, name);
  const std::optional<bool> kind = replacedKind(from, to, "Cannot move");
  if (!kind) return moveItem(from, into, name).notKept;
  // Another name of the same file needs nothing more: the exchange leaves the
  // file at `to` and removes the name `from` (rename(2) would keep both).
  try {
    putInPlace(from, to, *kind);
    return {};
  } catch (const fs::filesystem_error& error) {
    if (error.code() != std::errc::cross_device_link) throw;
  }
  const CopiedItem copied = replaceWithCopy(from, to, *kind, {.keepOwner = true, .withinOneMount = true});
  finishMove(from, to, copied);
  return copied.notKept;
}

void moveItemReplacing(const fs::path& from, const HeldFolder& into, const std::string& name) {
  moveItemReplacing(ItemPlace::atPath(from), into, name);
}

void moveItemReplacing(const fs::path& from, const fs::path& to) {
  moveItemReplacing(from, heldFolderOfPath(to), to.filename().string());
}

std::vector<NotKeptAttribute> copyItemReplacing(const ItemPlace& from, const HeldFolder& into,
                                                const std::string& name) {
  removeAbandonedStaging(into.descriptor());
  const ItemPlace to = placeInHeld(into, name);
  const std::optional<bool> kind = replacedKind(from, to, "Cannot copy");
  if (!kind) return copyItem(from, into, name).notKept;
  if (heldInside(into, from)) fail(EINVAL, "Cannot copy a folder into itself", from.shown, to.shown);
  return replaceWithCopy(from, to, *kind, {.keepOwner = false}).notKept;
}

void copyItemReplacing(const fs::path& from, const HeldFolder& into, const std::string& name) {
  copyItemReplacing(ItemPlace::atPath(from), into, name);
}

void copyItemReplacing(const fs::path& from, const fs::path& to) {
  copyItemReplacing(from, heldFolderOfPath(to), to.filename().string());
}

NotReplaced::NotReplaced(fs::path destination, fs::path blocker, std::error_code code)
    : std::runtime_error("Cannot replace '" + destination.string() + "': '" + blocker.string() +
                         "' cannot be removed: " + code.message()),
      destination_(std::move(destination)),
      blocker_(std::move(blocker)),
      code_(code) {}

CopyNotMade::CopyNotMade(fs::path destination, fs::path source, std::error_code code)
    : std::runtime_error("Cannot copy '" + source.string() + "' over '" + destination.string() +
                         "': " + code.message() + "; '" + destination.string() + "' stays as it was"),
      destination_(std::move(destination)),
      source_(std::move(source)),
      code_(code) {}

fs::path stagingPathBeside(const fs::path& item) {
  return item.parent_path() / hiddenNameBeside(item.filename().string());
}

}  // namespace platform::fileops
