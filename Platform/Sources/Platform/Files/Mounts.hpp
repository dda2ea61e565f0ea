// Where a folder lies among the mounts this process sees, so that a folder
// reached through a linked folder or a bind mount can be reached again from the
// top of its file system (where folders kept for the whole disk live), or
// through another mount of the same file system (an item can be renamed only
// within one mount). Reads /proc/self/mountinfo and asks the kernel which mount
// an open folder lies on; every folder reached is opened and checked to be the
// same folder, so a table read a moment ago can only make the answer none.
//
// The functions keep no state (the table is read afresh at each call); any
// thread may call them, also at once.
#pragma once

#include "Platform/Files/HeldFolder.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::mounts {

struct Mount {
  std::uint64_t id = 0;
  // The file system's device as the table gives it (one for all its mounts).
  unsigned major = 0, minor = 0;
  // The folder of the file system that is mounted (/ for a whole disk; a folder
  // inside it for a bind mount), and where.
  std::filesystem::path root;
  std::filesystem::path mountPoint;
};

// The mount table of this process; empty where it cannot be read.
std::vector<Mount> readMountTable();

// The mount the open item lies on; none where the kernel does not tell.
std::optional<std::uint64_t> mountId(int fd);

// The mount the item `name` in the open folder `folder` lies on (a link not
// followed); none where the kernel does not tell.
std::optional<std::uint64_t> mountIdAt(int folder, const std::string& name);

// Whether the item `name` (a path, relative to the open folder `folder` or
// absolute) is where another mount begins: a disk, or a bind mount, mounted on
// it, so that it lies on another mount than the folder holding it. Where the
// kernel does not tell mounts apart, another device says so (a btrfs subvolume
// then counts as a mount too). False when either cannot be looked at.
bool isMountPointIn(int folder, const std::string& name);

struct ReachedFolder {
  // The mount point the folder was reached through: the top of its file system
  // as far as this process sees it.
  std::filesystem::path top;
  // The folder, opened by its path through that mount.
  fileops::HeldFolder folder;
};

// The folder reached from the top of its file system: through the mount of that
// file system whose root lies highest above the folder, so that a folder reached
// through a link or a bind mount of a folder inside a disk is reached through
// the disk's own mount (its top being where that is mounted). Without a mount
// table, the top is the highest folder above the folder's real path on the same
// mount (on the same device, where the kernel does not tell mounts apart). None
// when the folder's own path cannot be read.
std::optional<ReachedFolder> fromFileSystemTop(const fileops::HeldFolder& folder);

// The folder reached through the mount that the open item `other` lies on (the
// same file system mounted again elsewhere); none when that mount does not show
// the folder.
std::optional<fileops::HeldFolder> throughMountOf(const fileops::HeldFolder& folder, int other);

}  // namespace platform::mounts
