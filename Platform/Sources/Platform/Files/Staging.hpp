// Items built under a hidden name beside the place they go to (a copy to
// another disk, an archive), and what is left of them when their builder was
// killed before it gave them their name or removed them.
//
// Such a name is "." + the item's name + "." + ten random letters + the mark
// ".zivuzove-partial", which nothing but this system gives. While the builder
// works it holds an exclusive lock (flock) on the item, taken on a descriptor
// of its own before anything goes in; the kernel drops the lock with the last
// descriptor, so when the process ends, however it ends. A sweep of a folder
// removes the items of that name whose lock it can take: nobody builds them
// any more. A builder that made its item just before a sweep took the item's
// lock finds it removed when it takes the lock itself (holdStaged), and makes
// another.
//
// The functions keep no state; any thread may call them, also at once.
#pragma once

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/HeldFolder.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace platform::fileops {

// A hidden name beside `name` for an item being built, marked as this system's.
std::string stagingNameBeside(const std::string& name);

// Whether `name` is one that stagingNameBeside gives.
bool isStagingName(std::string_view name);

// Takes the builder's lock on the item it has just made, open as `fd` (any
// access mode; O_PATH descriptors take no lock). False when the item has no
// name any more: a sweep took it before the lock could be had.
bool holdStaged(int fd);

// Removes the staged items in the open folder `folder` (an O_PATH descriptor
// will do) whose builder is gone: a file or a whole folder, as far as this
// process may remove it. Items it cannot open, or whose lock is held, stay.
// Never fails: what cannot be removed now is left for a later sweep.
void removeAbandonedStaging(int folder);

// A folder to build something in (an archive), under a staging name in the
// folder it is made in, held while this lives and removed, with all it holds,
// when this goes. Moved, never copied; one thread at a time.
class StagingFolder {
 public:
  // Makes the folder beside `beside` in `parent`. Throws
  // std::filesystem::filesystem_error naming it when it cannot be made.
  static StagingFolder make(const HeldFolder& parent, const std::string& beside);
  ~StagingFolder();
  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&&) = delete;

  const HeldFolder& folder() const { return *folder_; }

 private:
  StagingFolder(HeldFolder parent, std::string name, FileDescriptor lock, HeldFolder folder);

  HeldFolder parent_;
  std::string name_;
  FileDescriptor lock_;
  std::optional<HeldFolder> folder_;
};

}  // namespace platform::fileops
