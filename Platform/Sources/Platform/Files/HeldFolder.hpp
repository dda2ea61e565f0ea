// A folder opened once and written into through its descriptor from then on, so
// that a folder renamed, or a link swapped in, at its path afterwards redirects
// nothing: what is checked is what is written.
//
// A HeldFolder is a value that never changes: copies share one descriptor,
// closed with the last of them, and any thread may use any copy at any time.
#pragma once

#include "Platform/Files/FileDescriptor.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::fileops {

class HeldFolder {
 public:
  // Opens the folder at `path`, following links on the way and at its end (the
  // folder may be a link its owner made). Throws std::filesystem::filesystem_error
  // naming the path when it cannot be opened or is no folder.
  static HeldFolder open(const std::filesystem::path& path);

  // The folder `below` (a relative path of plain names) inside this one, each
  // part opened in turn from the one before it, and made first when missing with
  // `create`. A part that is a symbolic link is followed only to a folder that
  // lies inside this one, as the folder opened shows (not its path), so no link
  // put in place at any moment leads the result out; one that does, or leads
  // nowhere, throws LinkLeavesFolder. Other failures throw
  // std::filesystem::filesystem_error naming the part.
  HeldFolder within(const std::filesystem::path& below, bool create) const;

  // The descriptor (opened with O_PATH: for the *at calls, not for reading).
  int descriptor() const { return descriptor_->get(); }
  // The path it was opened by, and the names below it; for messages and for
  // callers that must name a path, not to reach the folder by.
  const std::filesystem::path& path() const { return path_; }
  // A path that reaches this very folder while it is held, for this process and
  // for the programs it starts under the same user (an archiver writing into
  // it), whatever is put at path() meanwhile: the descriptor's entry under
  // /proc. path() where /proc does not show it.
  std::filesystem::path descriptorPath() const;
  // The path the folder has now, as the kernel names it (it may have been
  // renamed since it was opened); none when that cannot be told.
  std::optional<std::filesystem::path> currentPath() const;
  // A path that reaches the item `name` in this folder now: `expected` while it
  // does, else the folder's current path and `name`; none when neither does (the
  // item or the folder is gone).
  std::optional<std::filesystem::path> pathOf(const std::string& name, const std::filesystem::path& expected) const;

 private:
  HeldFolder(int descriptor, std::filesystem::path path);

  std::shared_ptr<const FileDescriptor> descriptor_;
  std::filesystem::path path_;
};

// A symbolic link inside a held folder that leads out of it, or nowhere.
class LinkLeavesFolder : public std::runtime_error {
 public:
  explicit LinkLeavesFolder(std::filesystem::path link);
  const std::filesystem::path& link() const { return link_; }

 private:
  std::filesystem::path link_;
};

// Whether the folder open as `folder` lies inside the one open as `outer`, or is
// it: its chain of parent folders, as the file system has it now, reaches `outer`.
bool folderLiesWithin(int folder, int outer);

}  // namespace platform::fileops
