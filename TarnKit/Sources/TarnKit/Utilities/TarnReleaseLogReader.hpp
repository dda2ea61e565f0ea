// Reads an app's release history, one JSON record per line, last line first.
// Never fails: a missing file gives no records and a bad line is skipped. The
// version-and-logs sheet loads its own app's records from the main bundle.
#pragma once

#include "Platform/Foundation/Bundle.hpp"
#include "TarnKit/Utilities/TarnReleaseLogRecord.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

class TarnReleaseLogReader {
 public:
  // A release history is a few hundred lines; a larger file reads as no records.
  static constexpr std::size_t maximumFileBytes = 16 << 20;

  // With an app name, only that app's records (compared case-insensitively).
  static std::vector<TarnReleaseLogRecord> load(const std::filesystem::path& file,
                                                const std::optional<std::string>& forApp = std::nullopt);
  // The bundle's "release-log.jsonl" resource.
  static std::vector<TarnReleaseLogRecord> loadBundled(const std::optional<std::string>& forApp = std::nullopt,
                                                       const platform::Bundle& bundle = platform::Bundle::main());
};

}  // namespace tarnkit
