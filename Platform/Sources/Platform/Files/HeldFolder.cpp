/*
 * Keeps a folder open by descriptor and reaches everything below it from there, so a rename of the
 * folder's path does not redirect later work. Paths are derived from the descriptor only on
 * request, and are compared by device and inode before being handed out where a wrong one would
 * matter. Descending goes one part at a time, and a link on the way is accepted only if climbing
 * from its target meets the starting folder.
 */
#include "Platform/Files/HeldFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform::fileops {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void failHolding(int error, const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// O_PATH needs no read permission on the folder and still serves as the base for the *at calls.
constexpr int heldFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

bool sameHeldItem(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// The descriptor is held through a shared pointer, so copies such as the one `within` starts from
// use the same open folder.
HeldFolder::HeldFolder(int descriptor, fs::path path)
    : descriptor_(std::make_shared<const FileDescriptor>(descriptor)), path_(std::move(path)) {}

HeldFolder HeldFolder::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), heldFolderFlags);
  if (fd < 0) failHolding(errno, "Cannot open folder", path);
  return HeldFolder(fd, path);
}

fs::path HeldFolder::descriptorPath() const {
  const fs::path reaching = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(descriptor());
  struct stat there {
  }, held{};
  // The /proc name is used only if it leads to the held folder; without a usable /proc the path
  // given at opening is returned instead.
  if (::stat(reaching.c_str(), &there) == 0 && ::fstat(descriptor(), &held) == 0 && sameHeldItem(there, held)) {
    return reaching;
  }
  return path_;
}

std::optional<fs::path> HeldFolder::currentPath() const {
  std::error_code ec;
  fs::path named = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor()), ec);
  if (!ec && named.is_absolute()) return named;
  named = fs::canonical(path_, ec);
  if (ec) return std::nullopt;
  return named;
}

// `expected` is tried first, so the caller's own spelling is kept while it still reaches the item.
// A link is compared as itself, not by its target.
std::optional<fs::path> HeldFolder::pathOf(const std::string& name, const fs::path& expected) const {
  struct stat held {};
  if (::fstatat(descriptor(), name.c_str(), &held, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  const auto reaches = [&](const fs::path& path) {
    struct stat there {};
    return ::lstat(path.c_str(), &there) == 0 && sameHeldItem(there, held);
  };
  // A folder renamed to and fro meanwhile is looked for again: a few times, as
  // no answer outlasts the next rename anyway.
  for (int look = 0; look < 16; ++look) {
    if (reaches(expected)) return expected;
    if (const auto now = currentPath(); now && reaches(*now / name)) return *now / name;
  }
  return std::nullopt;
}

HeldFolder HeldFolder::within(const fs::path& below, bool create) const {
  HeldFolder current = *this;
  for (const fs::path& part : below) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    fs::path shown = current.path_ / part;
    // An absolute path is refused here too, as its root part is "/".
    if (name == ".." || name.find('/') != std::string::npos) failHolding(EINVAL, "Cannot open folder", shown);
    // EEXIST is accepted whatever holds the name; the opening below decides whether it is a
    // folder.
    if (create && ::mkdirat(current.descriptor(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      failHolding(errno, "Cannot create folder", shown);
    }
    int fd = -1;
    // A part changed between two looks at it (a folder and a link traded
    // places) is looked at again.
    for (int look = 0;; ++look) {
      fd = ::openat(current.descriptor(), name.c_str(), heldFolderFlags | O_NOFOLLOW);
      struct stat entry {};
      if (fd >= 0 && ::fstat(fd, &entry) == 0 && S_ISDIR(entry.st_mode)) break;
      const int error = fd >= 0 ? ENOTDIR : errno;
      if (fd >= 0) ::close(fd);
      if (::fstatat(current.descriptor(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        failHolding(errno, "Cannot open folder", shown);
      }
      if (S_ISLNK(entry.st_mode)) {
        // A link: followed from where it is, and kept only when what it reached
        // lies inside this folder.
        fd = ::openat(current.descriptor(), name.c_str(), heldFolderFlags);
        // The target is measured against the folder `within` was called on, not `current`: in a/b,
        // a link to ../c passes, since c still lies inside.
        if (fd < 0 || !folderLiesWithin(fd, descriptor())) {
          if (fd >= 0) ::close(fd);
          throw LinkLeavesFolder(shown);
        }
        break;
      }
      // Something that is now a folder although opening it failed changed between the two calls,
      // so it is tried again, 17 times in all.
      if (!S_ISDIR(entry.st_mode) || look == 16) failHolding(error, "Cannot open folder", shown);
    }
    current = HeldFolder(fd, std::move(shown));
  }
  return current;
}

// Climbs from `folder` through ".." until it meets `outer`, which counts as within itself. A step
// that fails gives false, so doubt is taken for outside.
bool folderLiesWithin(int folder, int outer) {
  struct stat target {};
  if (::fstat(outer, &target) != 0) return false;
  // Opens a descriptor of its own, so that the loop can close each level without closing the
  // caller's.
  int current = ::openat(folder, ".", heldFolderFlags);
  // Deep enough for any real tree; a chain longer than this is taken for outside.
  for (int depth = 0; current >= 0 && depth < 4096; ++depth) {
    struct stat here {
    }, above{};
    if (::fstat(current, &here) != 0) break;
    if (sameHeldItem(here, target)) {
      ::close(current);
      return true;
    }
    const int parent = ::openat(current, "..", heldFolderFlags);
    ::close(current);
    current = parent;
    // At the root ".." leads back to the same folder, which ends the climb.
    if (current < 0 || ::fstat(current, &above) != 0 || sameHeldItem(above, here)) break;  // the root
  }
  if (current >= 0) ::close(current);
  return false;
}

LinkLeavesFolder::LinkLeavesFolder(fs::path link)
    : std::runtime_error("A symbolic link leads out of the folder: " + link.string()), link_(std::move(link)) {}

}  // namespace platform::fileops
