#include "Platform/Files/Staging.hpp"

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/ItemPlace.hpp"
#include "Platform/Files/TreeCopy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

namespace platform::fileops {
namespace {

constexpr std::string_view stagingMark = ".zivuzove-partial";
constexpr std::size_t stagingLetters = 10;

bool isStagingLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The names in the open folder that stagingNameBeside gives.
std::vector<std::string> stagingNamesIn(int folder) {
  std::vector<std::string> names;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (isStagingName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace

std::string stagingNameBeside(const std::string& name) { return hiddenNameBeside(name, stagingMark); }

bool isStagingName(std::string_view name) {
  // "." + at least one byte of the name + "." + the letters + the mark.
  const std::size_t tail = 1 + stagingLetters + stagingMark.size();
  if (name.size() < 2 + tail || name.front() != '.' || !name.ends_with(stagingMark)) return false;
  const std::string_view letters = name.substr(name.size() - stagingMark.size() - stagingLetters, stagingLetters);
  if (name[name.size() - tail] != '.') return false;
  for (char c : letters) {
    if (!isStagingLetter(c)) return false;
  }
  return true;
}

bool holdStaged(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

StagingFolder::StagingFolder(HeldFolder parent, std::string name, FileDescriptor lock, HeldFolder folder)
    : parent_(std::move(parent)), name_(std::move(name)), lock_(std::move(lock)), folder_(std::move(folder)) {}

StagingFolder StagingFolder::make(const HeldFolder& parent, const std::string& beside) {
  for (int attempt = 1;; ++attempt) {
    const std::string name = stagingNameBeside(beside);
    const std::filesystem::path shown = parent.path() / name;
    if (::mkdirat(parent.descriptor(), name.c_str(), 0700) != 0) {
      throw std::filesystem::filesystem_error("Cannot create folder", shown,
                                              std::error_code(errno, std::generic_category()));
    }
    FileDescriptor lock(::openat(parent.descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.get() >= 0 && holdStaged(lock.get())) {
      HeldFolder folder = parent.within(name, false);
      return StagingFolder(parent, name, std::move(lock), std::move(folder));
    }
    // A sweep took it between its making and its lock.
    if (attempt == 3) {
      throw std::filesystem::filesystem_error("Cannot create folder", shown,
                                              std::make_error_code(std::errc::resource_unavailable_try_again));
    }
  }
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : parent_(other.parent_),
      name_(std::exchange(other.name_, {})),
      lock_(std::move(other.lock_)),
      folder_(std::move(other.folder_)) {}

StagingFolder::~StagingFolder() {
  if (name_.empty()) return;  // moved from
  try {
    removeStaged({.folder = parent_.descriptor(), .name = name_, .shown = parent_.path() / name_});
  } catch (const std::exception&) {
    // A hidden leftover, which a later sweep removes once the lock is gone.
  }
}

void removeAbandonedStaging(int folder) {
  for (const std::string& name : stagingNamesIn(folder)) {
    // A link, a FIFO or an item another user keeps from this process cannot be
    // looked at this way: it is not one this system builds, or not its own.
    FileDescriptor item(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (item.get() < 0) continue;
    struct stat held {
    }, named{};
    if (::fstat(item.get(), &held) != 0 || !(S_ISREG(held.st_mode) || S_ISDIR(held.st_mode))) continue;
    if (::flock(item.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its builder is at work
    // Removed only while the name still holds the item whose lock is had.
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        ItemIdentity::of(named) != ItemIdentity::of(held)) {
      continue;
    }
    try {
      removeStaged({.folder = folder, .name = name, .shown = name});
    } catch (const std::exception&) {
      // Left for a later sweep; the step that swept has work of its own.
    }
  }
}

}  // namespace platform::fileops
