// Storage faults that hold for root too, since the tests run as root in CI and
// root writes through permission bits: the immutable attribute (chattr +i), and
// mounts (a read-only bind mount, a small tmpfs) in a mount namespace of a child
// process's own, so the test machine's mounts are never touched.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Makes a file or folder refuse changes while this lives: its write permission
// bits cleared, and where this process may set it (as root), the immutable
// attribute. A folder then refuses new entries, renames and removals in it; a
// file, being written, replaced, renamed or removed. Restored on destruction.
class ScopedUnwritable {
 public:
  explicit ScopedUnwritable(std::filesystem::path path);
  ~ScopedUnwritable();
  ScopedUnwritable(const ScopedUnwritable&) = delete;
  ScopedUnwritable& operator=(const ScopedUnwritable&) = delete;

  // Whether writes are refused here (false for root on a file system without the
  // attribute: the test then has nothing to show).
  bool binds() const;

 private:
  std::filesystem::path path_;
  std::filesystem::perms previous_{};
  bool immutable_ = false;
};

struct ChildOutcome {
  int status = -1;  // the exit status; 128 + n for a child ended by signal n
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program's path) in a child process with a mount
// namespace of its own (and a user namespace, in which this user is root, when
// this user is not), where `prepare` first changes the mounts and puts files in
// place; it returns false on failure, and the child then ends with status 125.
// Standard input is /dev/null; what the program prints is returned. None when
// this system allows no such namespace.
std::optional<ChildOutcome> runInPrivateMounts(const std::function<bool()>& prepare,
                                               const std::vector<std::string>& argv);

// Runs the child entry point `name` of this test program (ChildEntryPoint.hpp)
// with mounts of its own, and reports its outcome in the calling test: skipped
// where no mount namespace can be made or where the entry point skipped itself,
// a failure with its output where it failed.
void runChildEntryWithOwnMounts(const std::string& name);

// For `prepare`: `folder` made read-only where it is, by a bind mount of itself.
bool bindReadOnly(const std::filesystem::path& folder);
// For `prepare`: an empty tmpfs of `bytes` mounted on `folder`.
bool mountSmallDisk(const std::filesystem::path& folder, std::size_t bytes);
// For `prepare`: fills the file system `folder` is on with a file `name` until
// nothing more fits.
bool fillUp(const std::filesystem::path& folder, const std::string& name = "filler");

}  // namespace testsupport
