// Shared live status between the suite's apps. Seven apps (memory, sensor,
// process killer, mixer, music, focus timer, task planner) each own one status
// file in the suite's telemetry folder, and any app may publish one generic live
// tile in its "LiveTiles" folder. A reader takes a record only while it is recent
// and its writer still runs, so the last status of an app that quit or crashed
// drops off every dashboard without clean-up. Two session-wide notices tell
// peers that telemetry changed and which focus-dock zone a dragged panel hovers.
// The same class answers the dock's drop test and builds the virtual-memory
// summary.
//
// Called by sibling apps and host apps that embed the kit; the command line
// itself calls none of it. Nothing here throws or reports failure: a write that
// fails leaves the old file, a read that fails gives none. Files are replaced
// atomically, so readers in other processes see a whole old or a whole new
// record; a file that is damaged, oversized, a link or not a regular file reads
// as none. Every operation may run on any thread; the bus keeps no state besides
// its folder and its memory probe.
#pragma once

#include "TarnKit/System/TarnFocusLiveStatus.hpp"
#include "TarnKit/System/TarnKillLiveStatus.hpp"
#include "TarnKit/System/TarnLiveActivityTile.hpp"
#include "TarnKit/System/TarnMemoryProbe.hpp"
#include "TarnKit/System/TarnMixerLiveStatus.hpp"
#include "TarnKit/System/TarnMusicLiveStatus.hpp"
#include "TarnKit/System/TarnPulseLiveStatus.hpp"
#include "TarnKit/System/TarnRAMLiveStatus.hpp"
#include "TarnKit/System/TarnScreenRect.hpp"
#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnTaskLiveStatus.hpp"
#include "TarnKit/System/TarnVirtualMemorySummary.hpp"

#include "Platform/Foundation/Date.hpp"
#include "Platform/Runtime/DistributedNotificationCenter.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

class TarnSuiteTelemetryBus final {
 public:
  using ObserverToken = platform::DistributedNotificationCenter::Token;

  static constexpr const char* telemetryUpdatedNotification = "com.tarnhouse.suite.telemetryUpdated";
  static constexpr const char* focusDockHoverNotification = "com.tarnhouse.suite.focusDockHover";
  // How recent the memory app's status must be to count in the memory summary.
  static constexpr double memorySummaryMaxAgeSeconds = 18;
  // Larger status or tile files are taken as damaged.
  static constexpr std::size_t maxRecordBytes = 1 << 20;

  // The process-wide bus on "Tarnhouse/SuiteTelemetry" in Application Support.
  static TarnSuiteTelemetryBus& shared();

  // Without a folder, "Tarnhouse/SuiteTelemetry" in Application Support. The
  // probe says where the memory figures come from. Touches no file.
  explicit TarnSuiteTelemetryBus(std::optional<std::filesystem::path> baseDirectory = std::nullopt,
                                 TarnMemoryProbe memoryProbe = {});

  const std::filesystem::path& baseDirectory() const { return baseDirectory_; }
  // The app's status file ("tarnram-live.json" ...); none for an app that
  // publishes no status.
  std::optional<std::filesystem::path> statusFile(TarnSuiteApp app) const;
  // "LiveTiles/<raw value lower-cased>.json".
  std::filesystem::path liveTileFile(TarnSuiteApp app) const;

  // Publishing replaces the app's file. With notifyPeers the telemetry notice
  // goes out even when the record could not be written.
  void publishRAMStatus(const TarnRAMLiveStatus& status, bool notifyPeers = true);
  void publishPulseStatus(const TarnPulseLiveStatus& status);  // never notifies
  void publishKillStatus(const TarnKillLiveStatus& status);    // never notifies
  void publishMixerStatus(const TarnMixerLiveStatus& status, bool notifyPeers = true);
  void publishMusicStatus(const TarnMusicLiveStatus& status, bool notifyPeers = true);
  void publishFocusStatus(const TarnFocusLiveStatus& status, bool notifyPeers = true);
  void publishTaskStatus(const TarnTaskLiveStatus& status, bool notifyPeers = true);

  // The app's record when the file holds one that is fresh at `now`.
  std::optional<TarnRAMLiveStatus> readRAMStatus(platform::Date now, double maxAgeSeconds) const;
  std::optional<TarnPulseLiveStatus> readPulseStatus(platform::Date now, double maxAgeSeconds) const;
  std::optional<TarnKillLiveStatus> readKillStatus(platform::Date now, double maxAgeSeconds) const;
  std::optional<TarnMixerLiveStatus> readMixerStatus(platform::Date now, double maxAgeSeconds) const;
  std::optional<TarnMusicLiveStatus> readMusicStatus(platform::Date now, double maxAgeSeconds) const;
  std::optional<TarnFocusLiveStatus> readFocusStatus(platform::Date now, double maxAgeSeconds) const;
  std::optional<TarnTaskLiveStatus> readTaskStatus(platform::Date now, double maxAgeSeconds) const;

  // Deletes the app's status file; nothing for an app without one. No notice.
  void clearStatus(TarnSuiteApp app);

  // Replaces the app's tile; a tile that cannot be encoded is neither written
  // nor announced.
  void publishLiveTile(const TarnLiveActivityTile& tile, bool notifyPeers = true);
  void clearLiveTile(TarnSuiteApp app);
  // The fresh tiles of every app in tile order; damaged files are skipped.
  std::vector<TarnLiveActivityTile> readLiveTiles(platform::Date now, double maxAgeSeconds) const;

  // The kernel's figures, with the memory app's status laid over them when it
  // is fresh within memorySummaryMaxAgeSeconds.
  TarnVirtualMemorySummary readVirtualMemorySummary(platform::Date now = platform::now()) const;

  // Calls `handler` on the main queue whenever any process posts the telemetry
  // notice. Remove the token from the distributed notification centre to stop.
  ObserverToken observeTelemetryUpdates(std::function<void()> handler);

  // Tells every process which dock zone is hovered: the text as given, "none"
  // without one.
  void postFocusDockHoverTarget(const std::optional<std::string>& target);
  // Calls `handler` on the main queue with "mini" or "studio", or none for any
  // other object.
  ObserverToken observeFocusDockHover(std::function<void(std::optional<std::string>)> handler);

  // "mini" or "studio" when the dragged frame's centre lies in that zone or at
  // least 0.22 of its area overlaps it (the mini zone is tested first); none for
  // frames 1 point or less across.
  static std::optional<std::string> detectDockDropTarget(const TarnScreenRect& draggedFrame,
                                                         const std::optional<TarnScreenRect>& miniTarget,
                                                         const std::optional<TarnScreenRect>& studioTarget);

  // A signal-0 probe: true when the process exists, also when it belongs to
  // another user; false for 0 and below.
  static bool isPIDAlive(std::int32_t pid);

 private:
  template <class Record>
  void publish(TarnSuiteApp app, const Record& record, bool notifyPeers);
  template <class Record>
  std::optional<Record> read(TarnSuiteApp app, platform::Date now, double maxAgeSeconds) const;
  void postTelemetryUpdated();

  std::filesystem::path baseDirectory_;
  TarnMemoryProbe memoryProbe_;
};

}  // namespace tarnkit
