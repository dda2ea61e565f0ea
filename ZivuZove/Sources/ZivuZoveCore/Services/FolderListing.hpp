// One listing of a watched folder, and the rule that tells a later listing's
// news from what was there before: a file is news only when no earlier listing
// held it, under its name or, moved, under another. The folder watcher takes a
// listing when a watch is set, and after each settled burst of changes takes the
// next one from the last good one, reading again only the folders where it saw
// events (retake); it reports what changesSince finds against the last good one.
// The folder preview lists through files(). A listing follows the first files of
// the folder (size, modification time, serial number, birth) and knows every
// other file by its name and serial number, so a folder of any size keeps old
// files old. Listings are values; the records of folders that were not read
// again are shared between them, never changed. Taking one reads the file
// system on the calling thread.
#pragma once

#include "ZivuZoveCore/Models/FlowTrigger.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zivuzove {

// What a watch's events said about names moved between two of its listings:
// each file or folder moved within the watch, from one name to another.
class FolderMoves {
 public:
  // Moves seen by nobody: some may be missing (events were lost).
  static FolderMoves unknown();

  // `from` (a file or a folder) was moved to `to`, after the moves added before.
  void add(std::string from, std::string to);
  // Events were lost: moves may be missing from here on.
  void lose();
  // Whether every move since the last listing is here.
  bool complete() const { return complete_; }
  // The name `path` had before the moves here: itself when none moved it, or
  // a folder above it.
  std::string origin(std::string path) const;

 private:
  std::vector<std::pair<std::string, std::string>> moves_;
  bool complete_ = true;
};

struct FileEntrySnapshot {
  std::string path{};
  std::int64_t sizeBytes = 0;
  double modifiedEpoch = 0;
  std::uint64_t inode = 0;
  // Nanoseconds since 1970 when the file was made; 0 where the file system keeps
  // no birth time. File systems hand a freed serial number to the next new file
  // at once, so the number alone cannot tell a rename from a delete and create.
  std::int64_t birthTimeNs = 0;
  // Nanoseconds since 1970 when the file (or link) itself last changed: made,
  // renamed, linked, written or its attributes set. Every file system keeps it,
  // some in whole seconds only; the kernel sets it, nobody else can.
  std::int64_t changeTimeNs = 0;

  // Whether `other`, seen under another path, is this same file: a rename. The
  // serial number and the birth decide where the file system keeps births;
  // where it keeps none, `moves` must show this file's name moved to `other`'s
  // (or, when some moves are unknown, the size and modification time must
  // match as well).
  bool isSameFileAs(const FileEntrySnapshot& other, const FolderMoves& moves) const;

  bool operator==(const FileEntrySnapshot&) const = default;
};

// Which folder a path led to: its device and serial number.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  auto operator<=>(const FolderIdentity&) const = default;
};

struct FolderChange {
  std::string path;
  FolderWatchEvent event = FolderWatchEvent::created;

  bool operator==(const FolderChange&) const = default;
};

// What FolderListing::arrivedSince finds: the files that came in while no
// watch was on the folder, as created.
struct FolderArrivals {
  std::vector<FolderChange> files{};
  // Some were taken as arrived on their change time, no birth saying so (the file
  // system keeps none, or a file moved in kept its old one): a file that was
  // there before and was only changed since may be among them.
  bool byChangeTime = false;
};

class FolderListing {
 public:
  // Files past this many are known by name and serial number only.
  static constexpr std::size_t followedLimit = 2000;

  // Lists `root` (a standardized path): regular files and links to them, hidden
  // names and partial downloads left out; with `recursive`, the files of real
  // subfolders too. A listing that cannot be made whole (the folder cannot be
  // opened or read, or the process is out of descriptors or memory) fails with
  // the error; a subfolder that vanishes or refuses to be read is passed over.
  static FolderListing take(const std::string& root, bool recursive);
  // The next listing of the same folder, once events named the entries `named`
  // and the folders `renewed` are to be taken as new (made or moved in, or
  // watched only now); standardized paths. The folders holding named entries are
  // read again, and their named files inspected again; renewed folders, and the
  // folders new to this listing, are read with everything in them; the rest is
  // taken as this listing has it. The same as take where nothing changed
  // unseen; where events may have been lost, take it all again.
  FolderListing retake(const std::set<std::string>& named, const std::set<std::string>& renewed) const;

  // The paths of the files `take` would list, in listing order, stopping once
  // `limit` or more are found (tested after each); none when `folder` cannot be
  // listed.
  static std::vector<std::filesystem::path> files(const std::string& folder, bool recursive, std::int64_t limit);
  // Real subfolders below `root` (hidden ones and their contents left out), in
  // listing order, at most `limit`.
  static std::vector<std::filesystem::path> subfolders(const std::string& root, std::size_t limit);

  FolderListing() = default;

  bool succeeded() const { return error_ == 0; }
  int error() const { return error_; }
  // The folder that was listed, where the path led at that moment.
  const FolderIdentity& folder() const { return folder_; }
  // The followed files, sorted by path.
  std::vector<FileEntrySnapshot> followed() const;
  // The first file past the followed ones; empty when the listing holds no more.
  const std::string& firstUnfollowed() const { return firstUnfollowed_; }
  // How many files the listing holds past the followed ones.
  std::size_t unfollowedCount() const;
  // Whether the listing holds a file at `path`, followed or not.
  bool holds(const std::string& path) const;
  // The folders listed: the root and, when recursive, its subfolders; sorted.
  std::vector<std::string> folders() const;
  std::size_t folderCount() const { return folders_.size(); }

  // What this listing shows that `previous` (an earlier, good listing of the
  // same folder) did not: followed files new to it (renamed when the same file
  // left a name anywhere in `previous`, else created) and followed files whose
  // size or modification time moved (modified). Files that only came into the
  // followed part, files that left, and files `previous` held are no news.
  // `moves` are the moves the watch's events showed in between.
  std::vector<FolderChange> changesSince(const FolderListing& previous, const FolderMoves& moves) const;
  // The followed files that arrived while no watch was on the folder, leaving
  // out what `last` (the last listing of the folder the path led to before, or
  // an empty one) held. `seenNs` is when the path was last seen leading
  // elsewhere, to that folder or to none; 0 where this is the first folder the
  // watch found at the path. Arrived are: every file, when this folder itself
  // was made after `last` was begun and after `seenNs` (as its birth shows or,
  // where the file system keeps no births, as `madeSince` says); else the files
  // born after that; and, with `seenNs` set, the files changed since (a change
  // time in whole seconds counts from the start of the second) where nothing
  // else can tell: where the file system keeps no births, every such file (a
  // file only written or with its attributes set since counts too), and where
  // it keeps them, such a file in a folder that a name came into or left since,
  // as a file moved in, which keeps its old birth, does.
  FolderArrivals arrivedSince(const FolderListing& last, std::int64_t seenNs = 0, bool madeSince = false) const;
  // An empty listing begun now, standing for a folder not yet watched: what was
  // born before the call does not arrive after it, and what is born once it has
  // returned does. It returns once the clock that stamps births has passed the
  // moment it was begun (a few milliseconds at most).
  static FolderListing nothingYet();
  // Now, in nanoseconds since 1970, by the clock that stamps births: a file
  // born after the call is stamped no earlier.
  static std::int64_t birthClockNow();

 private:
  struct Folder;
  struct Build;

  void build(const FolderListing* previous, const std::set<std::string>* named, const std::set<std::string>* renewed);
  // The record of the folder at `path`; null when the listing has none.
  const Folder* record(const std::string& path) const;
  std::shared_ptr<const Folder> shared(const std::string& path) const;
  // The record of the folder holding `path`.
  const Folder* parentOf(const std::string& path) const;
  const FileEntrySnapshot* followedAt(const std::string& path) const;
  // The low 32 bits of the serial number of the file at `path`, followed or
  // not; nothing when the listing holds no file there.
  std::optional<std::uint32_t> inodeAt(const std::string& path) const;

  std::string root_;
  bool recursive_ = false;
  std::vector<std::shared_ptr<const Folder>> folders_;  // sorted by path
  std::string firstUnfollowed_;
  FolderIdentity folder_;
  std::int64_t folderBirthNs_ = 0;  // when the folder listed was made; 0 where that is not kept
  int error_ = 0;
  std::int64_t startedAtNs_ = 0;  // a file born since may be missing from the listing
  std::int64_t takenAtNs_ = 0;    // no file listed was born later than this
};

}  // namespace zivuzove
