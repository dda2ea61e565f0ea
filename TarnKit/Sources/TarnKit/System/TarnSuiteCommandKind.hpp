// The vocabulary of commands one suite app sends another, and how each is carried
// out. The command bus routes a command by its kind's execution style; the
// command-line bridge builds a tool's argument list for the headless kinds. Each
// kind's name begins with the short name of the app it addresses.
//
// Everything known about a kind sits in the one table below: its name, which is
// also its raw value, and its execution style.
#pragma once

#include "TarnKit/System/TarnSuiteCommandExecutionStyle.hpp"

#include "Platform/Foundation/RawEnum.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace tarnkit {

// The values count up from 0 and serve as row numbers in tarnSuiteCommandKinds: ramSmartOffload is
// 0, ramBalancedOffload 1, ramThawAll 2. A new kind therefore goes into the same position in both
// lists. Files carry the name and not the number, so moving a kind in both lists leaves the format
// unchanged.
enum class TarnSuiteCommandKind {
  ramSmartOffload,
  ramBalancedOffload,
  ramThawAll,
  ramFreezePID,
  ramOpenDiskLab,
  ramOpenAppFreezer,
  ramToggleHUD,
  killAllFrozen,
  killOpenCrosshair,
  killToggleQuickHUD,
  killProcessTree,
  // Opens the app's window, unlike killProcessTree just above, which is headless.
  killInspectPID,
  killOpenAnalytics24h,
  killOpenStartup,
  killOpenPorts,
  pulseToggleHUD,
  pulseOpenMemoryDisk,
  pulseOpenThermalsPower,
  // Counts as opening the window although its name speaks of starting something. The style comes
  // from the table and cannot be read off the name.
  pulseStartThermalBenchmark,
  voltToggleTopUp,
  // An overlay kind, while voltToggleTopUp before it is headless: "Toggle" in a name does not
  // settle the style.
  voiceToggleDictation,
  torNewIdentity,
  torToggleConnection,
  proxyToggleCapture,
  notchToggleExpanded,
  manImportRequest,
  playOpenMediaURL,
  beamOpenSFTPHost,
  dnsToggleShield,
  dnsSwitchProfile,
  flowRunWorkflow,
  // Headless, whereas passQuickSearch opens the app's window, so the two take different routes
  // through the bus.
  findQuickSearch,
  readSaveURL,
  waveOpenAudioFile,
  canvasNewBoard,
  designToggleRuler,
  musicTogglePlayPause,
  musicNextTrack,
  musicPreviousTrack,
  musicSetVolume,
  // Needs the window, while vpnConnect is headless and is tried through a tool first.
  linkConnectDevice,
  mixerToggleAppMute,
  mixerMuteAllActive,
  mixerUnmuteAll,
  mindAskPrompt,
  mindIndexFolder,
  mindToggleQuickBar,
  mailCompose,
  mailSyncNow,
  mailOpenUnread,
  dbOpenConnection,
  // The headless one among the three db kinds; the two that open something need the window.
  dbRunQuery,
  dbOpenSQLiteFile,
  serveStartAll,
  serveStopAll,
  serveOpenSite,
  serveParkFolder,
  serveToggleTLS,
  passLockVault,
  // Opens the window, while passLockVault is headless. A send that allows launching can therefore
  // start the app for unlocking, but locking does not start it.
  passUnlockVault,
  passQuickSearch,
  passCopyTOTP,
  passInjectEnv,
  containerRefresh,
  containerStartAll,
  containerStopAll,
  containerOpenLogs,
  containerPruneDangling,
  gitOpenRepo,
  gitRefresh,
  gitOpenWorktrees,
  gitGenerateAICommit,
  diskRefreshDrives,
  diskEjectAllExternal,
  diskInspectLocks,
  diskOpenFlasher,
  diskOpenBenchmark,
  sheetOpenFile,
  sheetRunSQL,
  sheetOpenDemo,
  wallToggleLockdown,
  wallSetMode,
  wallSwitchProfile,
  wallBlockProcess,
  wallOpenAudit,
  // Handled like wallOpenAudit, through the window, while the other wall kinds are headless.
  wallSimulateAlert,
  vmRefresh,
  vmStartMachine,
  vmStopMachine,
  vmCreateSnapshot,
  vmLaunchBurner,
  photoOpenImage,
  photoQuickUpscale,
  photoRemoveBackground,
  photoOpenBatch,
  phoneScanDevices,
  phoneStartBackup,
  phoneExportMessages,
  phoneOpenFiles,
  rescueScanSnapshots,
  // Opens the window, unlike rescueScanSnapshots, so no tool is tried for it.
  rescueStartCarve,
  rescueOpenRepair,
  rescueOpenDiskImage,
  vpnConnect,
  vpnDisconnect,
  vpnToggle,
  vpnSwitchTopology,
  // A kind of its own beside torNewIdentity, with its own raw value; both are headless.
  vpnNewTorIdentity,
  vpnToggleKillSwitch,
  vpnImportURI,
  finderOpenPath,
  finderRevealPath,
  finderOpenDualPane,
  finderOpenDiff,
  finderOpenBatchRename,
  // The one finder kind with the overlay style, so the bus does not bring a running app forward
  // for it, even when bringToFront is set.
  finderToggleShelf,
  backupRunAll,
  backupRunPlan,
  backupOpenTimeTravel,
  backupOpenVerify,
  backupBindVolume,
  // An overlay kind, while pausing, stopping and completing a session are headless. It can launch
  // a stopped app when the sender allows that; those three cannot.
  focusStartTaskSession,
  focusOpenMiniHUD,
  focusTogglePause,
  focusStopSession,
  focusAddFiveMinutes,
  focusCompleteSession,
  focusToggleHUD,
  focusToggleShield,
  focusToggleAmbient,
  focusUndockFromTask,
  focusSyncProjectRules,
  // Opens the main window, while taskOpenMiniCompanion below is an overlay, so bringToFront has an
  // effect on this one only.
  taskOpenQuickCapture,
  taskOpenMiniCompanion,
  taskDockFocusHUD,
  // Needs the window, in contrast to taskCompleteTask, which is headless.
  taskSelectTask,
  taskCompleteTask,
  taskRefreshFromFocus,
  taskOpenToday,
};

struct TarnSuiteCommandKindInfo {
  // Repeats the row's own index, which lets the check at the end of the file prove that the row is
  // in its place.
  TarnSuiteCommandKind kind;
  // This spelling is what goes into a pending-command file under "kind". Changing it would make
  // separately built apps that know the old name reject the command.
  std::string_view rawValue;
  // Changing a style changes the delivery route: only headless kinds are tried through a tool, and
  // only the others can launch a stopped app.
  TarnSuiteCommandExecutionStyle executionStyle;
};

// Every kind in declaration order.
inline constexpr auto tarnSuiteCommandKinds = [] {
  using K = TarnSuiteCommandKind;
  // The bus tries a tool, then a target that is already running, and launches nothing.
  constexpr auto H = TarnSuiteCommandExecutionStyle::headlessFeature;
  // Delivered by file to a running app, or to one launched for it if the sender allows that,
  // without bringing a running app forward.
  constexpr auto O = TarnSuiteCommandExecutionStyle::overlayOrMiniUI;
  // Delivered like an overlay kind, but a running app also comes forward when the sender set
  // bringToFront.
  constexpr auto U = TarnSuiteCommandExecutionStyle::openUI;
  // The array takes its length from the rows, so no count has to be kept in step by hand.
  return std::to_array<TarnSuiteCommandKindInfo>({
      // clang-format off
      {K::ramSmartOffload, "ramSmartOffload", H},
      {K::ramBalancedOffload, "ramBalancedOffload", H},
      {K::ramThawAll, "ramThawAll", H},
      {K::ramFreezePID, "ramFreezePID", H},
      {K::ramOpenDiskLab, "ramOpenDiskLab", U},
      {K::ramOpenAppFreezer, "ramOpenAppFreezer", U},
      {K::ramToggleHUD, "ramToggleHUD", O},
      {K::killAllFrozen, "killAllFrozen", H},
      {K::killOpenCrosshair, "killOpenCrosshair", O},
      {K::killToggleQuickHUD, "killToggleQuickHUD", O},
      {K::killProcessTree, "killProcessTree", H},
      {K::killInspectPID, "killInspectPID", U},
      {K::killOpenAnalytics24h, "killOpenAnalytics24h", U},
      {K::killOpenStartup, "killOpenStartup", U},
      {K::killOpenPorts, "killOpenPorts", U},
      {K::pulseToggleHUD, "pulseToggleHUD", O},
      {K::pulseOpenMemoryDisk, "pulseOpenMemoryDisk", U},
      {K::pulseOpenThermalsPower, "pulseOpenThermalsPower", U},
      {K::pulseStartThermalBenchmark, "pulseStartThermalBenchmark", U},
      {K::voltToggleTopUp, "voltToggleTopUp", H},
      {K::voiceToggleDictation, "voiceToggleDictation", O},
      {K::torNewIdentity, "torNewIdentity", H},
      {K::torToggleConnection, "torToggleConnection", H},
      {K::proxyToggleCapture, "proxyToggleCapture", H},
      {K::notchToggleExpanded, "notchToggleExpanded", O},
      {K::manImportRequest, "manImportRequest", U},
      {K::playOpenMediaURL, "playOpenMediaURL", U},
      {K::beamOpenSFTPHost, "beamOpenSFTPHost", U},
      {K::dnsToggleShield, "dnsToggleShield", H},
      {K::dnsSwitchProfile, "dnsSwitchProfile", H},
      {K::flowRunWorkflow, "flowRunWorkflow", H},
      {K::findQuickSearch, "findQuickSearch", H},
      {K::readSaveURL, "readSaveURL", H},
      {K::waveOpenAudioFile, "waveOpenAudioFile", U},
      {K::canvasNewBoard, "canvasNewBoard", U},
      {K::designToggleRuler, "designToggleRuler", O},
      {K::musicTogglePlayPause, "musicTogglePlayPause", H},
      {K::musicNextTrack, "musicNextTrack", H},
      {K::musicPreviousTrack, "musicPreviousTrack", H},
      {K::musicSetVolume, "musicSetVolume", H},
      {K::linkConnectDevice, "linkConnectDevice", U},
      {K::mixerToggleAppMute, "mixerToggleAppMute", H},
      {K::mixerMuteAllActive, "mixerMuteAllActive", H},
      {K::mixerUnmuteAll, "mixerUnmuteAll", H},
      {K::mindAskPrompt, "mindAskPrompt", H},
      {K::mindIndexFolder, "mindIndexFolder", H},
      {K::mindToggleQuickBar, "mindToggleQuickBar", O},
      {K::mailCompose, "mailCompose", U},
      {K::mailSyncNow, "mailSyncNow", H},
      {K::mailOpenUnread, "mailOpenUnread", U},
      {K::dbOpenConnection, "dbOpenConnection", U},
      {K::dbRunQuery, "dbRunQuery", H},
      {K::dbOpenSQLiteFile, "dbOpenSQLiteFile", U},
      {K::serveStartAll, "serveStartAll", H},
      {K::serveStopAll, "serveStopAll", H},
      {K::serveOpenSite, "serveOpenSite", U},
      {K::serveParkFolder, "serveParkFolder", H},
      {K::serveToggleTLS, "serveToggleTLS", H},
      {K::passLockVault, "passLockVault", H},
      {K::passUnlockVault, "passUnlockVault", U},
      {K::passQuickSearch, "passQuickSearch", U},
      {K::passCopyTOTP, "passCopyTOTP", H},
      {K::passInjectEnv, "passInjectEnv", H},
      {K::containerRefresh, "containerRefresh", H},
      {K::containerStartAll, "containerStartAll", H},
      {K::containerStopAll, "containerStopAll", H},
      {K::containerOpenLogs, "containerOpenLogs", U},
      {K::containerPruneDangling, "containerPruneDangling", H},
      {K::gitOpenRepo, "gitOpenRepo", U},
      {K::gitRefresh, "gitRefresh", H},
      {K::gitOpenWorktrees, "gitOpenWorktrees", U},
      {K::gitGenerateAICommit, "gitGenerateAICommit", H},
      {K::diskRefreshDrives, "diskRefreshDrives", H},
      {K::diskEjectAllExternal, "diskEjectAllExternal", H},
      {K::diskInspectLocks, "diskInspectLocks", U},
      {K::diskOpenFlasher, "diskOpenFlasher", U},
      {K::diskOpenBenchmark, "diskOpenBenchmark", U},
      {K::sheetOpenFile, "sheetOpenFile", U},
      {K::sheetRunSQL, "sheetRunSQL", H},
      {K::sheetOpenDemo, "sheetOpenDemo", U},
      {K::wallToggleLockdown, "wallToggleLockdown", H},
      {K::wallSetMode, "wallSetMode", H},
      {K::wallSwitchProfile, "wallSwitchProfile", H},
      {K::wallBlockProcess, "wallBlockProcess", H},
      {K::wallOpenAudit, "wallOpenAudit", U},
      {K::wallSimulateAlert, "wallSimulateAlert", U},
      {K::vmRefresh, "vmRefresh", H},
      {K::vmStartMachine, "vmStartMachine", H},
      {K::vmStopMachine, "vmStopMachine", H},
      {K::vmCreateSnapshot, "vmCreateSnapshot", H},
      {K::vmLaunchBurner, "vmLaunchBurner", U},
      {K::photoOpenImage, "photoOpenImage", U},
      {K::photoQuickUpscale, "photoQuickUpscale", H},
      {K::photoRemoveBackground, "photoRemoveBackground", H},
      {K::photoOpenBatch, "photoOpenBatch", U},
      {K::phoneScanDevices, "phoneScanDevices", H},
      {K::phoneStartBackup, "phoneStartBackup", H},
      {K::phoneExportMessages, "phoneExportMessages", H},
      {K::phoneOpenFiles, "phoneOpenFiles", U},
      {K::rescueScanSnapshots, "rescueScanSnapshots", H},
      {K::rescueStartCarve, "rescueStartCarve", U},
      {K::rescueOpenRepair, "rescueOpenRepair", U},
      {K::rescueOpenDiskImage, "rescueOpenDiskImage", U},
      {K::vpnConnect, "vpnConnect", H},
      {K::vpnDisconnect, "vpnDisconnect", H},
      {K::vpnToggle, "vpnToggle", H},
      {K::vpnSwitchTopology, "vpnSwitchTopology", H},
      {K::vpnNewTorIdentity, "vpnNewTorIdentity", H},
      {K::vpnToggleKillSwitch, "vpnToggleKillSwitch", H},
      {K::vpnImportURI, "vpnImportURI", H},
      {K::finderOpenPath, "finderOpenPath", U},
      {K::finderRevealPath, "finderRevealPath", U},
      {K::finderOpenDualPane, "finderOpenDualPane", U},
      {K::finderOpenDiff, "finderOpenDiff", U},
      {K::finderOpenBatchRename, "finderOpenBatchRename", U},
      {K::finderToggleShelf, "finderToggleShelf", O},
      {K::backupRunAll, "backupRunAll", H},
      {K::backupRunPlan, "backupRunPlan", H},
      {K::backupOpenTimeTravel, "backupOpenTimeTravel", U},
      {K::backupOpenVerify, "backupOpenVerify", U},
      {K::backupBindVolume, "backupBindVolume", U},
      {K::focusStartTaskSession, "focusStartTaskSession", O},
      {K::focusOpenMiniHUD, "focusOpenMiniHUD", O},
      {K::focusTogglePause, "focusTogglePause", H},
      {K::focusStopSession, "focusStopSession", H},
      {K::focusAddFiveMinutes, "focusAddFiveMinutes", H},
      {K::focusCompleteSession, "focusCompleteSession", H},
      {K::focusToggleHUD, "focusToggleHUD", O},
      {K::focusToggleShield, "focusToggleShield", H},
      {K::focusToggleAmbient, "focusToggleAmbient", H},
      {K::focusUndockFromTask, "focusUndockFromTask", H},
      {K::focusSyncProjectRules, "focusSyncProjectRules", H},
      {K::taskOpenQuickCapture, "taskOpenQuickCapture", U},
      {K::taskOpenMiniCompanion, "taskOpenMiniCompanion", O},
      {K::taskDockFocusHUD, "taskDockFocusHUD", O},
      {K::taskSelectTask, "taskSelectTask", U},
      {K::taskCompleteTask, "taskCompleteTask", H},
      {K::taskRefreshFromFocus, "taskRefreshFromFocus", H},
      {K::taskOpenToday, "taskOpenToday", U},
      // clang-format on
  });
}();

inline constexpr std::size_t tarnSuiteCommandKindCount = tarnSuiteCommandKinds.size();

// A direct index without a range check: `kind` must be a declared enumerator, not a number cast
// from outside. The reference stays valid for the whole program, as the table is a global
// constant.
constexpr const TarnSuiteCommandKindInfo& commandKindInfo(TarnSuiteCommandKind kind) {
  return tarnSuiteCommandKinds[static_cast<std::size_t>(kind)];
}

// For ramThawAll the value 2 selects the third row, which gives headlessFeature.
constexpr TarnSuiteCommandExecutionStyle executionStyle(TarnSuiteCommandKind kind) {
  return commandKindInfo(kind).executionStyle;
}

// The first branch taken in both execute() and sendWithStatus(). It is false for overlay kinds as
// well as for window kinds, which share the other path.
constexpr bool isHeadlessFeature(TarnSuiteCommandKind kind) {
  return executionStyle(kind) == TarnSuiteCommandExecutionStyle::headlessFeature;
}

}  // namespace tarnkit

// Raw values (and with them JSON coding as a single string) from the same table.
template <>
struct platform::RawValues<tarnkit::TarnSuiteCommandKind> {
  // Built from the rows above at compile time, so a raw value is written in one place and the two
  // tables cannot drift apart.
  static constexpr auto table = [] {
    // Holds pairs of kind and name, the shape the other RawValues tables have; the style is left
    // out.
    std::array<std::pair<tarnkit::TarnSuiteCommandKind, std::string_view>, tarnkit::tarnSuiteCommandKindCount> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = {tarnkit::tarnSuiteCommandKinds[i].kind, tarnkit::tarnSuiteCommandKinds[i].rawValue};
    return out;
  }();
};

// The table is indexed by the enumerator's value, so its order must be the
// declaration order.
static_assert([] {
  // If the rows of ramThawAll and ramFreezePID were swapped, index 2 would hold a kind of value 3
  // and the build would stop here. The loop covers the rows that exist, so a kind appended to the
  // enum needs its row in the same change.
  for (std::size_t i = 0; i < tarnkit::tarnSuiteCommandKindCount; ++i)
    if (static_cast<std::size_t>(tarnkit::tarnSuiteCommandKinds[i].kind) != i) return false;
  return true;
}());
