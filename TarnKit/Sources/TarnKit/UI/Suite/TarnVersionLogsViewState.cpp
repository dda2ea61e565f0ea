/*
 * Fills plain fields that the panel draws from: release records from the bundle or the fallback,
 * and log rows from the logger. Changing the level, reloading and clearing all end in refresh(),
 * so the rows follow the level chosen at that moment.
 */
#include "TarnKit/UI/Suite/TarnVersionLogsViewState.hpp"

#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/Utilities/TarnReleaseLogReader.hpp"

#include <cctype>

namespace tarnkit {

std::vector<TarnLogLevelOption> tarnLogLevelOptions(TarnLanguage language) {
  return {
      {tarnText("All", "Tümü", std::nullopt, language), TarnLogLevel::debug},
      {"INFO+", TarnLogLevel::info},
      {"WARN+", TarnLogLevel::warn},
      {"ERROR", TarnLogLevel::error},
  };
}

// "T09:41:07.250" gives "09:41:07". With "T" as the last character the start equals the length,
// which substr accepts, and the result is empty.
std::string tarnLogClockPart(std::string_view timestamp) {
  const auto t = timestamp.find('T');
  if (t == std::string_view::npos) return std::string(timestamp.substr(0, 8));
  return std::string(timestamp.substr(t + 1, 8));
}

std::string tarnLogLevelLabel(TarnLogLevel level) {
  std::string label(platform::rawValue(level));
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& c : label) c = char(std::toupper(static_cast<unsigned char>(c)));
  return label;
}

void TarnVersionLogsViewState::reloadAll(const TarnAppLogger& logger, const std::string& appName,
                                         const platform::Bundle& bundle,
                                         const std::vector<TarnReleaseLogRecord>& fallbackReleases) {
  auto bundled = TarnReleaseLogReader::loadBundled(appName, bundle);
  releases = bundled.empty() ? fallbackReleases : std::move(bundled);
  refresh(logger);
}

void TarnVersionLogsViewState::selectMinLevel(TarnLogLevel level, const TarnAppLogger& logger) {
  selectedMinLevel = level;
  refresh(logger);
}

void TarnVersionLogsViewState::refresh(const TarnAppLogger& logger) {
  entries = logger.recentEntries(listedEntries, selectedMinLevel);
}

bool TarnVersionLogsViewState::copy(const TarnAppLogger& logger, const PasteboardWriter& writeToPasteboard) {
  const std::string text = logger.exportPlainText(copiedEntries, selectedMinLevel);
  try {
    // An empty writer also gives false, since calling it throws std::bad_function_call, a
    // std::exception.
    writeToPasteboard(text);
  } catch (const std::exception&) {
    return false;
  }
  copiedToast = true;
  return true;
}

void TarnVersionLogsViewState::clear(TarnAppLogger& logger) {
  logger.clear();
  // Without this the rows already on screen would stay after the log is gone.
  refresh(logger);
}

}  // namespace tarnkit
