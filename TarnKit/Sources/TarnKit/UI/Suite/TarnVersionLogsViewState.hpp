// What the version-and-logs sheet holds and does: the chosen minimum log level,
// the log rows on screen (newest first), the release records, and whether the
// log has been copied. Each action reads the app's logger again; nothing here
// watches the log file. The sheet's widget calls these and draws the result;
// tests call them directly. Main thread (the logger takes its own lock).
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/TarnAppLogger.hpp"
#include "TarnKit/Utilities/TarnLogEntry.hpp"
#include "TarnKit/Utilities/TarnLogLevel.hpp"
#include "TarnKit/Utilities/TarnReleaseLogRecord.hpp"

#include "Platform/Foundation/Bundle.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

struct TarnLogLevelOption {
  std::string title;  // "All" / "Tümü", "INFO+", "WARN+", "ERROR"
  TarnLogLevel level;
};
// The level filter's four options, in order.
std::vector<TarnLogLevelOption> tarnLogLevelOptions(TarnLanguage language);

// The clock part of a log time stamp: up to 8 characters after the first "T",
// or the first 8 characters when there is no "T".
std::string tarnLogClockPart(std::string_view timestamp);
// "DEBUG", "INFO", "WARN", "ERROR".
std::string tarnLogLevelLabel(TarnLogLevel level);

class TarnVersionLogsViewState {
 public:
  // Writes the text to the system clipboard; throws when it cannot.
  using PasteboardWriter = std::function<void(const std::string&)>;

  static constexpr int listedEntries = 120;
  static constexpr int copiedEntries = 250;

  TarnLogLevel selectedMinLevel = TarnLogLevel::debug;
  std::vector<TarnLogEntry> entries;
  std::vector<TarnReleaseLogRecord> releases;
  bool copiedToast = false;

  // The bundle's records for the app, else the fallback; then the log rows.
  void reloadAll(const TarnAppLogger& logger, const std::string& appName, const platform::Bundle& bundle,
                 const std::vector<TarnReleaseLogRecord>& fallbackReleases);
  void selectMinLevel(TarnLogLevel level, const TarnAppLogger& logger);
  void refresh(const TarnAppLogger& logger);
  // Puts up to 250 entries at or above the level on the clipboard as plain text.
  // The button turns to "Copied" only once the clipboard holds the text; a failed
  // write leaves it as it was and gives false.
  bool copy(const TarnAppLogger& logger, const PasteboardWriter& writeToPasteboard);
  // Deletes the log files at once, then lists what is left.
  void clear(TarnAppLogger& logger);
};

}  // namespace tarnkit
