// A snapshot of one file or folder: its path split into name, stem, extension and
// parent, its size, dates, Finder tags and folder flag, and which file it was
// read from. The run context carries the run's file as one; conditions,
// templates and file steps read it, and a dry run follows a planned move with
// `relocated` without touching the disk. A value: any thread may read it.
#pragma once

#include "Platform/Files/ItemPlace.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zivuzove {

struct FlowFileMetadata {
  std::string path{};        // absolute, no trailing separator (except "/")
  std::string name{};        // last path component, extension included
  std::string stem{};        // last component without its extension
  std::string ext{};         // after the last dot, case as in the path; "" when none
  std::string parentPath{};  // the containing folder
  std::int64_t sizeBytes = 0;
  platform::Date createdDate{};
  platform::Date modifiedDate{};
  std::vector<std::string> finderTags{};
  bool isDirectory = false;
  // Which file was read (its device and inode; a link's own): what a host saw
  // when its trigger fired, so that file steps act on that file and not on
  // another put at its path since. None for a snapshot not read from the disk;
  // not part of the JSON form.
  std::optional<platform::fileops::ItemIdentity> identity{};

  struct Options {
    std::string path{};
    std::optional<std::string> name{};  // the path's last component when absent
    std::int64_t sizeBytes = 0;
    platform::Date createdDate{};
    platform::Date modifiedDate{};
    std::vector<std::string> finderTags{};
    bool isDirectory = false;
  };
  // Derives the path parts from `path` (a relative path counts from the current
  // folder); a negative size becomes 0.
  static FlowFileMetadata make(Options options);

  // Reads the item once; never fails. A missing or unreadable item gives size 0,
  // no tags, not a folder, no identity, and the time of the call as both dates.
  static FlowFileMetadata inspect(const std::filesystem::path& url);

  // The same snapshot at another path, of the same file; reads nothing from the disk.
  FlowFileMetadata relocated(const std::filesystem::path& url) const;

  static FlowFileMetadata fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowFileMetadata&) const = default;
};

}  // namespace zivuzove
