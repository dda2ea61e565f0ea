// File-system operations with the guarantees that moving and copying a user's
// items need: a move or copy never replaces an item that is already at
// its destination (an existing item is only removed on purpose, by the caller),
// a move across file systems is a copy followed by removing from the source only
// what was copied (TreeCopy), and a copy keeps symbolic links, permissions, times
// and extended attributes (so Finder tags travel with the file); a move keeps the
// owner too, where the process may. Replacing is its own pair of calls: it
// replaces an item only with one of the same kind, and keeps the old one whole
// until the new one is complete in its place. An item taken from a place that
// expects a file (ItemPlace::expected, HeldItem) is that file or is not taken:
// another file at its name, swapped in at any moment, fails the operation with
// ItemReplaced and is left as it is. Each operation writes into a folder
// held open (HeldFolder), so what lands there lands in the folder the caller
// opened, whatever its path leads to meanwhile; the forms taking a destination
// path open its folder at the call. Errors are std::filesystem::filesystem_error
// naming the paths, ItemsLeftBehind, NotMovedInUse, ItemReplaced, NotReplaced
// or CopyNotMade; nothing is retried but the claim of a free name.
//
// The functions keep no state; any thread may call them, also at once.
#pragma once

#include "Platform/Files/HeldFolder.hpp"
#include "Platform/Files/TreeCopy.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace platform::fileops {

// Whether anything (a dangling symbolic link too) is at the path.
bool itemExists(const std::filesystem::path& path);

// Whether both paths name the same item (device and inode), whatever way they reach
// it: through a linked folder, a hard link, "." segments. False when either is absent.
bool sameItem(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether both paths reach one name of one item: the same item, in the same
// folder however that is reached (a linked folder, "." segments), so that
// replacing one would remove the other. Names of one file in two folders (hard
// links) are two entries. Two names of one file in one folder count as one entry:
// a folder that ignores case gives one entry several spellings.
bool sameEntry(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `item` is `folder` itself or lies somewhere inside it, following links
// as the file system would when removing `folder`.
bool isWithin(const std::filesystem::path& item, const std::filesystem::path& folder);

// The first symbolic link along `path` below `folder` that leads out of `folder`,
// as the file system follows it: `path` lies in `folder` by its text (both
// absolute and standardized), and each of its parts below `folder` is followed in
// turn. `folder` itself is followed wherever it leads (a folder kept on another
// disk), as are links in its own path; a link below it whose target lies inside
// it is fine. A link that leads nowhere counts as leading out when the kernel
// cannot resolve it beneath `folder`. None when every part that exists stays
// inside, or when `folder` cannot be opened.
std::optional<std::filesystem::path> linkLeavingFolder(const std::filesystem::path& folder,
                                                       const std::filesystem::path& path);

// Makes the folder and every missing folder above it; an existing folder is fine.
void createFolders(const std::filesystem::path& folder);

// Removes a file, a link (not its target) or a whole folder.
void removeItem(const std::filesystem::path& path);

// The name to try when the one an item was to take is taken by the time it
// lands: the next candidate after `taken`, or none to give up ("file exists").
using NextName = std::function<std::optional<std::string>(const std::string& taken)>;

// Where an item went: the name it took in its folder, and the user attributes
// of it that did not arrive, the file system there taking none.
struct Landed {
  std::string name;
  std::vector<NotKeptAttribute> notKept;
};

// Moves `from` (at a path, or by its name in a held folder) to `name` in the
// folder `into`, failing with "file exists" when something is there, or, with
// `next`, taking the next name it gives that is free by then: each name is
// claimed without replacing anything, so that items landing in one folder at
// once each get a name of their own. Returns the name taken. Within a file
// system it is one rename, after which what arrived is checked to be the file
// `from` expects: another, swapped in, goes back and fails the move; the file
// gone from its name (another move took it) fails it with ItemReplaced. Across
// file systems the item is copied, with its owner, mode, times and extended
// attributes, under a hidden name in `into`, given its name there, and then
// what was copied is removed (finishMove): what arrived in a moved folder, or
// changed, meanwhile stays where it was and is named by ItemsLeftBehind,
// thrown once the rest has moved; a file moved alone that changed, or that
// another program still writes, is not moved (NotMovedInUse). A folder with a
// disk mounted inside it is not moved across file systems ("device or resource
// busy", naming the mount point). The copy is made as stageCopy makes it, so a
// process killed meanwhile leaves none of it under a name; an item whose tags
// the other file system cannot hold is not moved (TagsNotKept), and the other
// user attributes it cannot hold are returned. Every operation that writes
// into a folder first removes from it what killed operations left there
// (removeAbandonedStaging).
Landed moveItem(const ItemPlace& from, const HeldFolder& into, const std::string& name, const NextName& next = {});
void moveItem(const std::filesystem::path& from, const HeldFolder& into, const std::string& name);
void moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies `from` (a whole folder, recursively) to `name` in `into`, its name
// claimed as moveItem claims it once the copy is whole under a hidden name, and
// refusing to copy a folder into itself. The copy belongs to the process's
// user. A copy that fails part-way, or gets no name, is removed again.
Landed copyItem(const ItemPlace& from, const HeldFolder& into, const std::string& name, const NextName& next = {});
void copyItem(const std::filesystem::path& from, const HeldFolder& into, const std::string& name);
void copyItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether a folder is at the path (a link to one is a link, not a folder).
bool isFolder(const std::filesystem::path& path);

// Moves `from` to `to`, replacing an item of the same kind there: a file or link by
// a file or link, a folder by a folder; with nothing at `to`, as moveItem. On one
// file system the new item and the old one trade places in one exchange, and
// then the old one is removed; across file systems the new one is copied beside
// the old one first, then put in its place, and only then is `from` removed. So
// a move that fails leaves the old item whole. An old folder that could not be
// removed whole (requireRemovable: a disk mounted in it, a folder in it that may
// not be changed) is found before anything changes, and one whose removal fails
// all the same is traded back: either way it throws NotReplaced, the old item
// stays as it was and the new one where it was, with no hidden copy left. Fails
// with "is a directory" or "not a directory" when the kinds differ, removing
// nothing. When `to` is another name of the file at `from` (a hard link in
// another folder), the file is already in place and only the name `from` is
// removed; one entry reached two ways (sameEntry), or one folder, fails with
// "invalid argument", removing nothing.
// Returns the user attributes not kept, as moveItem does.
std::vector<NotKeptAttribute> moveItemReplacing(const ItemPlace& from, const HeldFolder& into, const std::string& name);
void moveItemReplacing(const std::filesystem::path& from, const HeldFolder& into, const std::string& name);
void moveItemReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The same for a copy: `from` is copied beside `to`, then put in its place, so a
// file copied onto another name of itself becomes a copy of its own and is never
// emptied first.
std::vector<NotKeptAttribute> copyItemReplacing(const ItemPlace& from, const HeldFolder& into, const std::string& name);
void copyItemReplacing(const std::filesystem::path& from, const HeldFolder& into, const std::string& name);
void copyItemReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// A replacement that did not happen: the old item at `destination` cannot be
// removed whole, as `blocker` shows for the reason `code`. The old item stays as
// it was, and the new one where it was.
class NotReplaced : public std::runtime_error {
 public:
  NotReplaced(std::filesystem::path destination, std::filesystem::path blocker, std::error_code code);
  const std::filesystem::path& destination() const { return destination_; }
  const std::filesystem::path& blocker() const { return blocker_; }
  std::error_code code() const { return code_; }

 private:
  std::filesystem::path destination_;
  std::filesystem::path blocker_;
  std::error_code code_;
};

// A replacement whose copy could not be made (the disk is full, `code` says
// why): the old item at `destination` stays as it was, and `source` where it was.
class CopyNotMade : public std::runtime_error {
 public:
  CopyNotMade(std::filesystem::path destination, std::filesystem::path source, std::error_code code);
  const std::filesystem::path& destination() const { return destination_; }
  const std::filesystem::path& source() const { return source_; }
  std::error_code code() const { return code_; }

 private:
  std::filesystem::path destination_;
  std::filesystem::path source_;
  std::error_code code_;
};

// A name beside `item`, hidden and random, for building its replacement in the
// same folder: "." + the item's name + "." + ten random letters. The name is not
// checked: whoever creates it there does so exclusively.
std::filesystem::path stagingPathBeside(const std::filesystem::path& item);

}  // namespace platform::fileops
