#include "Platform/Files/FileOperations.hpp"

#include "Platform/Files/FileDescriptor.hpp"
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
#include <random>
#include <string>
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

// A hidden, random name beside `name` for building its replacement: "." + the
// name + "." + ten random letters, the name shortened between letters to fit
// NAME_MAX.
std::string stagingNameFor(const std::string& name) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix = ".";
  for (int i = 0; i < 10; ++i) suffix += letters[random() % (sizeof letters - 1)];
  return "." + std::string(text::prefixFittingBytes(name, 255 - 1 - suffix.size())) + suffix;
}

ItemPlace stagingPlaceBeside(const ItemPlace& item) {
  const std::string staged = stagingNameFor(item.name);
  return {.folder = item.folder, .name = staged, .shown = item.shown.parent_path() / staged};
}

// Whether the held folder is the folder at `item`, or lies inside it: a copy of
// `item` there would copy itself.
bool heldInside(const HeldFolder& into, const ItemPlace& item) {
  FileDescriptor folder(openat(item.folder, item.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder.get() >= 0 && folderLiesWithin(into.descriptor(), folder.get());
}

// Puts `incoming` in the place of the item of the same kind at `to`, on one file
// system. A file takes the old one's place in one rename. Folders trade places in
// one exchange, after which the old one, now at `incoming`, is removed; a file
// system without the exchange sets the old folder aside for the moment of the
// swap and puts it back when the swap fails.
void putInPlace(const ItemPlace& incoming, const ItemPlace& to, bool isFolder) {
  if (!isFolder) {
    if (renameat(incoming.folder, incoming.name.c_str(), to.folder, to.name.c_str()) != 0) {
      fail(errno, "Cannot replace", incoming.shown, to.shown);
    }
    return;
  }
  if (renameat2(incoming.folder, incoming.name.c_str(), to.folder, to.name.c_str(), RENAME_EXCHANGE) == 0) {
    if (folderAt(incoming) != true) {
      // Something else took the old folder's place meanwhile: trade back.
      renameat2(incoming.folder, incoming.name.c_str(), to.folder, to.name.c_str(), RENAME_EXCHANGE);
      fail(ENOTDIR, "Cannot replace", incoming.shown, to.shown);
    }
    removeTree(incoming);
    return;
  }
  if (errno != EINVAL) fail(errno, "Cannot replace", incoming.shown, to.shown);
  const ItemPlace aside = stagingPlaceBeside(to);
  if (renameat2(to.folder, to.name.c_str(), aside.folder, aside.name.c_str(), RENAME_NOREPLACE) != 0) {
    fail(errno, "Cannot replace", incoming.shown, to.shown);
  }
  if (renameat2(incoming.folder, incoming.name.c_str(), to.folder, to.name.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    renameat(aside.folder, aside.name.c_str(), to.folder, to.name.c_str());
    fail(error, "Cannot replace", incoming.shown, to.shown);
  }
  removeTree(aside);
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
  return old;
}

// A copy of `from` beside `to`, put in its place; the copy is removed again when
// that fails. Returns what was copied.
CopiedItem replaceWithCopy(const ItemPlace& from, const ItemPlace& to, bool isFolder, const TreeCopyOptions& options) {
  const ItemPlace staged = stagingPlaceBeside(to);
  CopiedItem copied = copyTree(from, staged, options);
  try {
    putInPlace(staged, to, isFolder);
  } catch (...) {
    try {
      removeCopy(staged);
    } catch (const fs::filesystem_error&) {
      // A hidden leftover is all this costs; the failure to tell is the one above.
    }
    throw;
  }
  return copied;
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

void moveItem(const ItemPlace& from, const HeldFolder& into, const std::string& name) {
  const ItemPlace to = placeInHeld(into, name);
  if (renameat2(from.folder, from.name.c_str(), into.descriptor(), name.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error == EINVAL && !folderAt(to) && !heldInside(into, from)) {
    // A file system that cannot promise "no replace" (some network ones): the
    // check above is the best it allows.
    if (renameat(from.folder, from.name.c_str(), into.descriptor(), name.c_str()) == 0) return;
    error = errno;
  }
  if (error != EXDEV) fail(error, "Cannot move", from.shown, to.shown);
  finishMove(from, to, copyTree(from, to, {.keepOwner = true, .withinOneMount = true}));
}

void moveItem(const fs::path& from, const HeldFolder& into, const std::string& name) {
  moveItem(ItemPlace::atPath(from), into, name);
}

void moveItem(const fs::path& from, const fs::path& to) {
  moveItem(from, heldFolderOfPath(to), to.filename().string());
}

void copyItem(const fs::path& from, const HeldFolder& into, const std::string& name) {
  const ItemPlace source = ItemPlace::atPath(from);
  const ItemPlace to = placeInHeld(into, name);
  if (heldInside(into, source)) fail(EINVAL, "Cannot copy a folder into itself", from, to.shown);
  copyTree(source, to, {.keepOwner = false});
}

void copyItem(const fs::path& from, const fs::path& to) {
  copyItem(from, heldFolderOfPath(to), to.filename().string());
}

bool isFolder(const fs::path& path) { return folderAt(ItemPlace::atPath(path)) == true; }

void moveItemReplacing(const ItemPlace& from, const HeldFolder& into, const std::string& name) {
  const ItemPlace to = placeInHeld(into, name);
  const std::optional<bool> kind = replacedKind(from, to, "Cannot move");
  if (!kind) {
    moveItem(from, into, name);
    return;
  }
  if (sameItemAt(from, to)) {
    // Another name of the same file: rename(2) would leave both names and report
    // success, so the move is done by dropping the source's name.
    if (unlinkat(from.folder, from.name.c_str(), 0) != 0) fail(errno, "Cannot move", from.shown, to.shown);
    return;
  }
  try {
    putInPlace(from, to, *kind);
    return;
  } catch (const fs::filesystem_error& error) {
    if (error.code() != std::errc::cross_device_link) throw;
  }
  finishMove(from, to, replaceWithCopy(from, to, *kind, {.keepOwner = true, .withinOneMount = true}));
}

void moveItemReplacing(const fs::path& from, const HeldFolder& into, const std::string& name) {
  moveItemReplacing(ItemPlace::atPath(from), into, name);
}

void moveItemReplacing(const fs::path& from, const fs::path& to) {
  moveItemReplacing(from, heldFolderOfPath(to), to.filename().string());
}

void copyItemReplacing(const fs::path& from, const HeldFolder& into, const std::string& name) {
  const ItemPlace source = ItemPlace::atPath(from);
  const ItemPlace to = placeInHeld(into, name);
  const std::optional<bool> kind = replacedKind(source, to, "Cannot copy");
  if (!kind) {
    copyItem(from, into, name);
    return;
  }
  if (heldInside(into, source)) fail(EINVAL, "Cannot copy a folder into itself", from, to.shown);
  replaceWithCopy(source, to, *kind, {.keepOwner = false});
}

void copyItemReplacing(const fs::path& from, const fs::path& to) {
  copyItemReplacing(from, heldFolderOfPath(to), to.filename().string());
}

fs::path stagingPathBeside(const fs::path& item) {
  return item.parent_path() / stagingNameFor(item.filename().string());
}

}  // namespace platform::fileops
