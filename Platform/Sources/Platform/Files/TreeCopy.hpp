// Copying an item, with all a folder holds, to a new place while keeping what
// describes it, and afterwards removing from the old place only what was copied:
// the two halves of a move across file systems, the first alone of a copy.
//
// Items are reached through folders held open and named in messages by the paths
// the user knows, never by a descriptor's. Errors are
// std::filesystem::filesystem_error naming the item that failed and where its
// copy was going, with the system's own reason ("No space left on device").
//
// The functions keep no state; any thread may call them, also at once. What
// another process or thread does to the same items meanwhile is met as the
// functions say (a change while copying, what arrived before the removal).
#pragma once

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/ItemPlace.hpp"

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::fileops {

struct TreeCopyOptions {
  // The copy gets the original's owner and group where the process may give
  // them (a move keeps them, as moving within a disk does); otherwise it belongs
  // to whoever copies, and a set-user-ID or set-group-ID bit of a file whose
  // owner or group the copy does not keep is dropped.
  bool keepOwner = false;
  // The copy stops at a folder where another mount begins (a disk mounted
  // inside), failing with "device or resource busy" naming it, as the first half
  // of a move must: removing what was copied would empty that disk.
  bool withinOneMount = false;
};

// The extended attribute that tells a file's tags (Finder tags): the system's
// own data, which a copy never leaves behind.
inline constexpr const char* tagsAttribute = "user.xdg.tags";

// A user attribute that a copy could not keep, the file system it went to
// taking none: which item's (by the path the user knows) and which.
struct NotKeptAttribute {
  std::filesystem::path item;
  std::string name;
  bool operator==(const NotKeptAttribute&) const = default;
};

// What a copy took, item by item: which file it was and, for a regular file, its
// size and modification time when it was read, so that what arrived or changed
// afterwards can be told from what was copied, and which file its copy is.
struct CopiedItem {
  std::string name;
  ItemIdentity identity{};
  bool isFolder = false;
  bool isRegularFile = false;
  off_t size = 0;
  timespec modified{};
  ItemIdentity copy{};
  std::vector<CopiedItem> children;
  // For the item the copy began with: the user attributes of it, or of what it
  // holds, that the destination's file system took none of.
  std::vector<NotKeptAttribute> notKept;
};

// Copies the item at `from` (a file, a symbolic link, which is copied as a link,
// a FIFO, socket or device, which are made anew as what they are, or a folder
// with all it holds) to `to`, where nothing may be. Each copy keeps the mode,
// the access and modification times and the extended attributes of the
// original, and the owner as `options` says. A user attribute that the
// destination's file system takes none of is listed in `notKept`, except the
// tags, without which the copy fails (TagsNotKept); one that a file system
// taking them refuses fails the copy, which would not be whole. A file's holes stay holes (a sparse file takes no
// more room than its data), and files that the tree holds under several names
// (hard links) are copied once and given each of those names. A copy that
// fails part-way is removed again, unless what was at `to` was there before
// (the failure is then "file exists"). When `from` expects a file and another
// is at its name, nothing is copied and it throws ItemReplaced.
CopiedItem copyTree(const ItemPlace& from, const ItemPlace& to, const TreeCopyOptions& options);

// A copy made beside the place it goes to by stageCopy, and not yet given its
// name there: a file without any name (O_TMPFILE), or, where the file system
// makes no such files, and for a folder, under a hidden staging name
// (Staging.hpp). Either way nothing is left of it once its process is gone,
// whatever ended it: an unnamed file goes with its last descriptor, and a
// staging name with no holder goes at the next sweep of that folder.
struct StagedCopy {
  CopiedItem copied;
  // The folder it is in and the path the user knows its destination by.
  int folder = -1;
  std::filesystem::path shown;
  // Its staging name; empty while it has none.
  std::string stagingName;
  // The copy itself, open: an unnamed file lives on it, and the staging lock
  // is held through it. Closed once the copy has its name, or is removed.
  FileDescriptor held;
};

// Copies `from` as copyTree does into the open folder `into`, beside the name
// `name` it is to take there (shown as `shown`), without giving it that name.
StagedCopy stageCopy(const ItemPlace& from, int into, const std::string& name, const std::filesystem::path& shown,
                     const TreeCopyOptions& options);

// Gives a staged copy without a name the name `name` in its folder, never over
// another item: 0, or the errno why not (EEXIST: the name is taken).
int linkStaged(const StagedCopy& staged, const std::string& name);

// Gives a staged copy its name `name` in its folder, never over another item
// (an unnamed file is linked, a staged one renamed): 0, or the errno why not
// (EEXIST: the name is taken).
int claimStaged(const StagedCopy& staged, const std::string& name);

// Gives a staged copy without a name a staging name of its own, so that it can
// trade places with an item (an exchange needs two names). Throws
// std::filesystem::filesystem_error when it cannot be linked.
void nameStaged(StagedCopy& staged, const std::string& beside);

// Removes what is left of a staged copy that is not to be kept: only what it
// made, as removeCopy does. A hidden leftover is all a failure here costs.
void dropStaged(StagedCopy& staged) noexcept;

// Removes a staged item whole (a sweep's leftover): folders of it whose own
// mode, copied from read-only originals, keeps its owner from emptying them are
// given their owner's rights first.
void removeStaged(const ItemPlace& place);

// A copy that would have gone without the tags of an item, its destination's
// file system holding no extended attributes: nothing was copied.
class TagsNotKept : public std::runtime_error {
 public:
  TagsNotKept(std::filesystem::path item, std::filesystem::path destination, std::string tags);
  const std::filesystem::path& item() const { return item_; }
  const std::filesystem::path& destination() const { return destination_; }
  // The tags, as the attribute holds them: comma-separated.
  const std::string& tags() const { return tags_; }

 private:
  std::filesystem::path item_;
  std::filesystem::path destination_;
  std::string tags_;
};

// Removes from `from` what `copied` says was copied (to `to`) and has not changed
// since: an item of the same file whose size and modification time are as they
// were read, and, for a file, that no other program has open for writing
// (WriterLease, held from the last look to the removal). What arrived
// meanwhile, what changed or is still being written, and the folders that hold
// either stay. The copy of a file that stays so is a snapshot torn at some
// moment of the writing and is removed from `to`, so that only the source
// holds the file. Returns the paths of what stayed (the items themselves, not
// the folders holding them), shown below `from.shown`; empty when all went. An
// item already gone is fine. Throws when an item cannot be removed for another
// reason.
std::vector<std::filesystem::path> removeCopied(const ItemPlace& from, const ItemPlace& to, const CopiedItem& copied);

// The second half of a move across file systems, once copyTree has copied `from`
// to `to`: removes what was copied, as removeCopied does, the removal of the
// item's own name claiming it, so that of two moves of one item one finds it
// gone. Throws ItemsLeftBehind when something stayed; NotMovedInUse when that is
// the item itself, a file that changed while it was copied or that another
// program still writes (or may: where that cannot be told, the file stays),
// whose copy is gone again; and, when the item's name holds another file by
// then (it was swapped meanwhile) or none (another move took it), ItemReplaced,
// the copy removed again and the other file left. A removal that fails before
// anything of the source was removed (a read-only disk) removes the copy again
// and throws, so that nothing was moved; one that fails later keeps the copy,
// which then holds what is gone from the source.
void finishMove(const ItemPlace& from, const ItemPlace& to, const CopiedItem& copied);

// Removes what is at `place`, a whole folder with all it holds, through
// descriptors (a link is removed, never followed). Nothing there is fine. A
// folder where another mount begins is not emptied: that fails with "device or
// resource busy" naming it.
void removeTree(const ItemPlace& place);

// Removes the copy at `place` that copyTree made (`copied` says what it made):
// only those items, so that what someone else put in its place stays. A folder
// of it whose own mode, copied from a read-only original, keeps its owner from
// emptying it is given its owner's rights first.
void removeCopy(const ItemPlace& place, const CopiedItem& copied);

// Throws std::filesystem::filesystem_error naming the first item that would
// keep removeTree from removing what is at `place` whole, with the reason: a
// disk mounted on a folder in it ("device or resource busy"), a folder this
// process may not change (a read-only one, "permission denied", or on a disk
// mounted read-only), an item that may not be removed (immutable or
// append-only, "operation not permitted"). Checked before anything is removed,
// so that a replacement that would stop part-way is not begun.
void requireRemovable(const ItemPlace& place);

// A move across file systems that could not take everything: the copy is
// whole at its destination, but what arrived in the source, or changed there,
// while it was being copied was not copied and stays where it was.
class ItemsLeftBehind : public std::runtime_error {
 public:
  ItemsLeftBehind(std::filesystem::path source, std::filesystem::path destination,
                  std::vector<std::filesystem::path> items);
  const std::filesystem::path& source() const { return source_; }
  const std::filesystem::path& destination() const { return destination_; }
  const std::vector<std::filesystem::path>& items() const { return items_; }

 private:
  std::filesystem::path source_;
  std::filesystem::path destination_;
  std::vector<std::filesystem::path> items_;
};

// A file moved alone that was not moved, because another program was writing
// it: it changed while it was copied, or it is still open for writing, or
// whether it is could not be told. Its copy is gone again; it stays where it was.
class NotMovedInUse : public std::runtime_error {
 public:
  enum class Reason { changedWhileCopied, stillBeingWritten, writerUnknown };
  NotMovedInUse(std::filesystem::path source, std::filesystem::path destination, Reason reason);
  const std::filesystem::path& source() const { return source_; }
  const std::filesystem::path& destination() const { return destination_; }
  Reason reason() const { return reason_; }

 private:
  std::filesystem::path source_;
  std::filesystem::path destination_;
  Reason reason_;
};

// The items of a list for a message: up to ten, joined with ", ", then how many more.
std::string listedForMessage(const std::vector<std::filesystem::path>& items);

}  // namespace platform::fileops
