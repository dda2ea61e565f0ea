/*
 * Pins down what each command kind stands for: its text name, its execution style and the
 * command-line run that the bridge derives from it. One table holds the expected results, a row
 * per kind in enum order. The main test sends every row through the name conversions, the style
 * queries and the bridge, once with all inputs filled and once with none. A second test counts the
 * styles in the same table, and a third checks that names match exactly. A new kind therefore
 * needs a row at its place in the enum order and new fixed totals.
 */
#include "TarnKit/System/TarnSuiteCommandKind.hpp"

#include "TarnKit/System/TarnSuiteCLIBridge.hpp"
#include "TarnKit/System/TarnSuiteCommandEnvelope.hpp"

#include "Platform/Json/Json.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tarnkit;

namespace {

using K = TarnSuiteCommandKind;
using A = TarnSuiteApp;
using Invocation = std::optional<TarnSuiteCLIInvocation>;

// Short aliases keep each table row on one line. This is the one style for which isHeadlessFeature
// must be true.
constexpr auto H = TarnSuiteCommandExecutionStyle::headlessFeature;
constexpr auto O = TarnSuiteCommandExecutionStyle::overlayOrMiniUI;
constexpr auto U = TarnSuiteCommandExecutionStyle::openUI;
// Typed as Invocation so that it can fill a row and be compared directly with the bridge's result;
// it means that the bridge must offer no tool run.
const Invocation none = std::nullopt;

// Wraps the app and its arguments in a filled optional. The arguments are separate list entries,
// not one command line, so order and splitting both count: "--limit" and "25" are two entries.
Invocation run(A app, std::vector<std::string> arguments) { return TarnSuiteCLIInvocation{app, std::move(arguments)}; }

// Hands pid, name and payload on unchanged, surrounding whitespace included, so trimming seen in a
// result was done by the bridge. The id and timestamp are filler that no expected run contains.
TarnSuiteCommandEnvelope command(K kind, std::optional<std::int32_t> pid, std::optional<std::string> name,
                                 std::optional<std::string> payload) {
  // Addressed to an app that is never an invocation's target, so the rows show
  // that the tool's app comes from the kind.
  return TarnSuiteCommandEnvelope{platform::UUID(), platform::now(),   A::tarnNotch, A::tarnClean, kind, pid,
                                  std::move(name),  std::move(payload)};
}

// Two runs are kept per kind because inputs can be ignored, optional or required. containerRefresh
// gives the same run both times, gitRefresh gains the argument "Enabled" when there is a payload,
// and taskCompleteTask gives no run without one.
struct KindRow {
  K kind;
  // Written out apart from the enumerator because envelopes carry this text as their "kind":
  // renaming a kind in code must not silently change what peers read and write.
  const char* rawValue;
  TarnSuiteCommandExecutionStyle style;
  // The whitespace around the values must not reach the tool: " Box " becomes "Box" and
  // "\tEnabled\n" becomes "Enabled". The process id turns into the text "4242".
  Invocation withInputs;     // process id 4242, name " Box ", payload "\tEnabled\n"
  // Empty where the kind cannot run without its input. Other kinds fall back to a default:
  // rescueScanSnapshots uses "/", readSaveURL uses "--clipboard" and backupRunPlan uses "--all".
  Invocation withoutInputs;  // no process id, name or payload
};

// Every kind, in declaration order: its name, its style and its tool run.
const std::vector<KindRow>& kindTable() {
  // In rows such as voltToggleTopUp and wallToggleLockdown the payload "Enabled" is not passed on
  // but becomes "on", and a missing payload becomes "toggle". Elsewhere the same text is an
  // ordinary argument, as in dnsSwitchProfile. Where a run uses both texts, their places differ by
  // tool: dbRunQuery puts the name before the payload, while readSaveURL puts the payload first
  // and the name behind "--title".
  static const std::vector<KindRow> rows = {
      // clang-format off
      {K::ramSmartOffload, "ramSmartOffload", H, run(A::tarnRAM, {"offload", "--mode", "gentle", "--json"}), run(A::tarnRAM, {"offload", "--mode", "gentle", "--json"})},
      {K::ramBalancedOffload, "ramBalancedOffload", H, run(A::tarnRAM, {"offload", "--mode", "balanced", "--json"}), run(A::tarnRAM, {"offload", "--mode", "balanced", "--json"})},
      {K::ramThawAll, "ramThawAll", H, run(A::tarnRAM, {"thaw", "--all", "--json"}), run(A::tarnRAM, {"thaw", "--all", "--json"})},
      {K::ramFreezePID, "ramFreezePID", H, run(A::tarnRAM, {"freeze", "4242", "--json", "--name", "Box"}), none},
      {K::ramOpenDiskLab, "ramOpenDiskLab", U, none, none},
      {K::ramOpenAppFreezer, "ramOpenAppFreezer", U, none, none},
      {K::ramToggleHUD, "ramToggleHUD", O, none, none},
      {K::killAllFrozen, "killAllFrozen", H, run(A::tarnKill, {"kill-frozen", "--json"}), run(A::tarnKill, {"kill-frozen", "--json"})},
      {K::killOpenCrosshair, "killOpenCrosshair", O, none, none},
      {K::killToggleQuickHUD, "killToggleQuickHUD", O, none, none},
      {K::killProcessTree, "killProcessTree", H, run(A::tarnKill, {"kill-tree", "4242", "--json"}), none},
      {K::killInspectPID, "killInspectPID", U, none, none},
      {K::killOpenAnalytics24h, "killOpenAnalytics24h", U, none, none},
      {K::killOpenStartup, "killOpenStartup", U, none, none},
      {K::killOpenPorts, "killOpenPorts", U, none, none},
      {K::pulseToggleHUD, "pulseToggleHUD", O, none, none},
      {K::pulseOpenMemoryDisk, "pulseOpenMemoryDisk", U, none, none},
      {K::pulseOpenThermalsPower, "pulseOpenThermalsPower", U, none, none},
      {K::pulseStartThermalBenchmark, "pulseStartThermalBenchmark", U, none, none},
      {K::voltToggleTopUp, "voltToggleTopUp", H, run(A::tarnVolt, {"topup", "on", "--json"}), run(A::tarnVolt, {"topup", "toggle", "--json"})},
      {K::voiceToggleDictation, "voiceToggleDictation", O, none, none},
      {K::torNewIdentity, "torNewIdentity", H, run(A::tarnTor, {"newnym", "--json"}), run(A::tarnTor, {"newnym", "--json"})},
      {K::torToggleConnection, "torToggleConnection", H, none, none},
      {K::proxyToggleCapture, "proxyToggleCapture", H, none, none},
      {K::notchToggleExpanded, "notchToggleExpanded", O, none, none},
      {K::manImportRequest, "manImportRequest", U, none, none},
      {K::playOpenMediaURL, "playOpenMediaURL", U, none, none},
      {K::beamOpenSFTPHost, "beamOpenSFTPHost", U, none, none},
      {K::dnsToggleShield, "dnsToggleShield", H, run(A::tarnDNS, {"shield", "on", "--json"}), run(A::tarnDNS, {"shield", "toggle", "--json"})},
      {K::dnsSwitchProfile, "dnsSwitchProfile", H, run(A::tarnDNS, {"profile", "Enabled", "--json"}), none},
      {K::flowRunWorkflow, "flowRunWorkflow", H, run(A::zivuZove, {"run", "Box", "--json"}), run(A::zivuZove, {"run", "--json"})},
      {K::findQuickSearch, "findQuickSearch", H, run(A::tarnFind, {"search", "Enabled", "--limit", "25", "--json"}), none},
      {K::readSaveURL, "readSaveURL", H, run(A::tarnRead, {"save", "Enabled", "--json", "--title", "Box"}), run(A::tarnRead, {"save", "--clipboard", "--json"})},
      {K::waveOpenAudioFile, "waveOpenAudioFile", U, none, none},
      {K::canvasNewBoard, "canvasNewBoard", U, none, none},
      {K::designToggleRuler, "designToggleRuler", O, none, none},
      {K::musicTogglePlayPause, "musicTogglePlayPause", H, none, none},
      {K::musicNextTrack, "musicNextTrack", H, none, none},
      {K::musicPreviousTrack, "musicPreviousTrack", H, none, none},
      {K::musicSetVolume, "musicSetVolume", H, none, none},
      {K::linkConnectDevice, "linkConnectDevice", U, none, none},
      {K::mixerToggleAppMute, "mixerToggleAppMute", H, none, none},
      {K::mixerMuteAllActive, "mixerMuteAllActive", H, none, none},
      {K::mixerUnmuteAll, "mixerUnmuteAll", H, none, none},
      {K::mindAskPrompt, "mindAskPrompt", H, run(A::tarnMind, {"ask", "Enabled", "--json"}), none},
      {K::mindIndexFolder, "mindIndexFolder", H, run(A::tarnMind, {"index", "Enabled", "--json"}), none},
      {K::mindToggleQuickBar, "mindToggleQuickBar", O, none, none},
      {K::mailCompose, "mailCompose", U, none, none},
      {K::mailSyncNow, "mailSyncNow", H, none, none},
      {K::mailOpenUnread, "mailOpenUnread", U, none, none},
      {K::dbOpenConnection, "dbOpenConnection", U, none, none},
      {K::dbRunQuery, "dbRunQuery", H, run(A::tarnDB, {"query", "Box", "Enabled", "--json"}), none},
      {K::dbOpenSQLiteFile, "dbOpenSQLiteFile", U, none, none},
      {K::serveStartAll, "serveStartAll", H, none, none},
      {K::serveStopAll, "serveStopAll", H, none, none},
      {K::serveOpenSite, "serveOpenSite", U, none, none},
      {K::serveParkFolder, "serveParkFolder", H, run(A::tarnServe, {"park", "Enabled"}), none},
      {K::serveToggleTLS, "serveToggleTLS", H, run(A::tarnServe, {"secure", "Enabled"}), run(A::tarnServe, {"secure", "all"})},
      {K::passLockVault, "passLockVault", H, none, none},
      {K::passUnlockVault, "passUnlockVault", U, none, none},
      {K::passQuickSearch, "passQuickSearch", U, none, none},
      {K::passCopyTOTP, "passCopyTOTP", H, none, none},
      {K::passInjectEnv, "passInjectEnv", H, none, none},
      {K::containerRefresh, "containerRefresh", H, run(A::tarnContainer, {"status", "--json"}), run(A::tarnContainer, {"status", "--json"})},
      {K::containerStartAll, "containerStartAll", H, run(A::tarnContainer, {"start-all", "--json"}), run(A::tarnContainer, {"start-all", "--json"})},
      {K::containerStopAll, "containerStopAll", H, run(A::tarnContainer, {"stop-all", "--json"}), run(A::tarnContainer, {"stop-all", "--json"})},
      {K::containerOpenLogs, "containerOpenLogs", U, none, none},
      {K::containerPruneDangling, "containerPruneDangling", H, run(A::tarnContainer, {"prune", "--json"}), run(A::tarnContainer, {"prune", "--json"})},
      {K::gitOpenRepo, "gitOpenRepo", U, none, none},
      {K::gitRefresh, "gitRefresh", H, run(A::tarnGit, {"refresh", "Enabled", "--json"}), run(A::tarnGit, {"refresh", "--json"})},
      {K::gitOpenWorktrees, "gitOpenWorktrees", U, none, none},
      {K::gitGenerateAICommit, "gitGenerateAICommit", H, run(A::tarnGit, {"ai-commit", "Enabled", "--json"}), run(A::tarnGit, {"ai-commit", "--json"})},
      {K::diskRefreshDrives, "diskRefreshDrives", H, run(A::tarnDisk, {"list", "--json"}), run(A::tarnDisk, {"list", "--json"})},
      {K::diskEjectAllExternal, "diskEjectAllExternal", H, run(A::tarnDisk, {"eject-all", "--json"}), run(A::tarnDisk, {"eject-all", "--json"})},
      {K::diskInspectLocks, "diskInspectLocks", U, none, none},
      {K::diskOpenFlasher, "diskOpenFlasher", U, none, none},
      {K::diskOpenBenchmark, "diskOpenBenchmark", U, none, none},
      {K::sheetOpenFile, "sheetOpenFile", U, none, none},
      {K::sheetRunSQL, "sheetRunSQL", H, run(A::tarnSheet, {"sql", "Box", "Enabled", "--json"}), none},
      {K::sheetOpenDemo, "sheetOpenDemo", U, none, none},
      {K::wallToggleLockdown, "wallToggleLockdown", H, run(A::tarnWall, {"lockdown", "on", "--json"}), run(A::tarnWall, {"lockdown", "toggle", "--json"})},
      {K::wallSetMode, "wallSetMode", H, run(A::tarnWall, {"mode", "Enabled", "--json"}), none},
      {K::wallSwitchProfile, "wallSwitchProfile", H, run(A::tarnWall, {"profile", "Enabled", "--json"}), none},
      {K::wallBlockProcess, "wallBlockProcess", H, run(A::tarnWall, {"block", "Box", "--json"}), none},
      {K::wallOpenAudit, "wallOpenAudit", U, none, none},
      {K::wallSimulateAlert, "wallSimulateAlert", U, none, none},
      {K::vmRefresh, "vmRefresh", H, run(A::tarnVM, {"list", "--json"}), run(A::tarnVM, {"list", "--json"})},
      {K::vmStartMachine, "vmStartMachine", H, run(A::tarnVM, {"start", "Box", "--headless"}), none},
      {K::vmStopMachine, "vmStopMachine", H, run(A::tarnVM, {"stop", "Box"}), none},
      {K::vmCreateSnapshot, "vmCreateSnapshot", H, run(A::tarnVM, {"snapshot", "Box", "Enabled"}), none},
      {K::vmLaunchBurner, "vmLaunchBurner", U, none, none},
      {K::photoOpenImage, "photoOpenImage", U, none, none},
      {K::photoQuickUpscale, "photoQuickUpscale", H, run(A::tarnPhoto, {"upscale", "Enabled", "--scale", "2", "--json"}), none},
      {K::photoRemoveBackground, "photoRemoveBackground", H, run(A::tarnPhoto, {"remove-bg", "Enabled", "--json"}), none},
      {K::photoOpenBatch, "photoOpenBatch", U, none, none},
      {K::phoneScanDevices, "phoneScanDevices", H, run(A::tarnPhone, {"scan", "--json"}), run(A::tarnPhone, {"scan", "--json"})},
      {K::phoneStartBackup, "phoneStartBackup", H, run(A::tarnPhone, {"backup", "Enabled", "--json"}), run(A::tarnPhone, {"backup", "--json"})},
      {K::phoneExportMessages, "phoneExportMessages", H, run(A::tarnPhone, {"export-messages", "Enabled", "--json"}), run(A::tarnPhone, {"export-messages", "--json"})},
      {K::phoneOpenFiles, "phoneOpenFiles", U, none, none},
      {K::rescueScanSnapshots, "rescueScanSnapshots", H, run(A::tarnRescue, {"snapshots", "Enabled", "--json"}), run(A::tarnRescue, {"snapshots", "/", "--json"})},
      {K::rescueStartCarve, "rescueStartCarve", U, none, none},
      {K::rescueOpenRepair, "rescueOpenRepair", U, none, none},
      {K::rescueOpenDiskImage, "rescueOpenDiskImage", U, none, none},
      {K::vpnConnect, "vpnConnect", H, none, none},
      {K::vpnDisconnect, "vpnDisconnect", H, none, none},
      {K::vpnToggle, "vpnToggle", H, none, none},
      {K::vpnSwitchTopology, "vpnSwitchTopology", H, run(A::tarnVPN, {"mode", "Enabled", "--json"}), none},
      {K::vpnNewTorIdentity, "vpnNewTorIdentity", H, none, none},
      {K::vpnToggleKillSwitch, "vpnToggleKillSwitch", H, run(A::tarnVPN, {"killswitch", "on", "--json"}), run(A::tarnVPN, {"killswitch", "toggle", "--json"})},
      {K::vpnImportURI, "vpnImportURI", H, run(A::tarnVPN, {"import", "Enabled", "--json"}), none},
      {K::finderOpenPath, "finderOpenPath", U, none, none},
      {K::finderRevealPath, "finderRevealPath", U, none, none},
      {K::finderOpenDualPane, "finderOpenDualPane", U, none, none},
      {K::finderOpenDiff, "finderOpenDiff", U, none, none},
      {K::finderOpenBatchRename, "finderOpenBatchRename", U, none, none},
      {K::finderToggleShelf, "finderToggleShelf", O, none, none},
      {K::backupRunAll, "backupRunAll", H, run(A::tarnBackup, {"run", "--all"}), run(A::tarnBackup, {"run", "--all"})},
      {K::backupRunPlan, "backupRunPlan", H, run(A::tarnBackup, {"run", "Enabled"}), run(A::tarnBackup, {"run", "--all"})},
      {K::backupOpenTimeTravel, "backupOpenTimeTravel", U, none, none},
      {K::backupOpenVerify, "backupOpenVerify", U, none, none},
      {K::backupBindVolume, "backupBindVolume", U, none, none},
      {K::focusStartTaskSession, "focusStartTaskSession", O, none, none},
      {K::focusOpenMiniHUD, "focusOpenMiniHUD", O, none, none},
      {K::focusTogglePause, "focusTogglePause", H, none, none},
      {K::focusStopSession, "focusStopSession", H, none, none},
      {K::focusAddFiveMinutes, "focusAddFiveMinutes", H, none, none},
      {K::focusCompleteSession, "focusCompleteSession", H, none, none},
      {K::focusToggleHUD, "focusToggleHUD", O, none, none},
      {K::focusToggleShield, "focusToggleShield", H, run(A::tarnFocus, {"shield", "on", "--json"}), run(A::tarnFocus, {"shield", "toggle", "--json"})},
      {K::focusToggleAmbient, "focusToggleAmbient", H, none, none},
      {K::focusUndockFromTask, "focusUndockFromTask", H, none, none},
      {K::focusSyncProjectRules, "focusSyncProjectRules", H, run(A::tarnFocus, {"sync-rules", "--json"}), run(A::tarnFocus, {"sync-rules", "--json"})},
      {K::taskOpenQuickCapture, "taskOpenQuickCapture", U, none, none},
      {K::taskOpenMiniCompanion, "taskOpenMiniCompanion", O, none, none},
      {K::taskDockFocusHUD, "taskDockFocusHUD", O, none, none},
      {K::taskSelectTask, "taskSelectTask", U, none, none},
      {K::taskCompleteTask, "taskCompleteTask", H, run(A::tarnTask, {"done", "Enabled"}), none},
      {K::taskRefreshFromFocus, "taskRefreshFromFocus", H, run(A::tarnTask, {"status", "--json"}), run(A::tarnTask, {"status", "--json"})},
      {K::taskOpenToday, "taskOpenToday", U, none, none},
      // clang-format on
  };
  // The static is built on the first call and lives until the program ends, so callers may keep
  // the reference.
  return rows;
}

// Walks the table and the enum side by side, so index i must mean the same kind in both.
TEST(TarnSuiteCommandKind, EveryKindHasItsNameStyleAndInvocation) {
  const auto& rows = kindTable();
  // This has to stop the test, not just record a failure: the loop runs over the table, so a short
  // table would leave kinds unchecked without any sign of it.
  ASSERT_EQ(rows.size(), 139u);
  // Catches a mismatch from the enum's side: with a count of 140 and still 139 rows, the test ends
  // here, before the loop.
  ASSERT_EQ(tarnSuiteCommandKindCount, 139u);
  const auto all = platform::allCases<K>();
  // The views point at the string literals in the rows, so they stay valid without copying.
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const KindRow& row = rows[i];
    // Adds the kind's name to each failure message of this pass; otherwise a mismatch would show
    // the two values but not the row they came from.
    SCOPED_TRACE(row.rawValue);
    // Fails from the first misplaced row onwards, so a row inserted at the wrong position shows up
    // even if its own contents are right.
    EXPECT_EQ(all[i], row.kind);
    EXPECT_EQ(platform::rawValue(row.kind), row.rawValue);
    // The way back must reach the very same kind. If two kinds shared one text, the lookup could
    // return only one of them and the other's row would fail.
    EXPECT_EQ(platform::fromRawValue<K>(row.rawValue), row.kind);
    // In JSON a kind is a plain string, neither a number nor an object, and the next check reads
    // that string back.
    EXPECT_EQ(platform::encodeJson(row.kind), platform::Json(row.rawValue));
    EXPECT_EQ(platform::decodeJson<K>(platform::Json(row.rawValue)), row.kind);
    EXPECT_EQ(executionStyle(row.kind), row.style);
    // Both directions count: true for each headless row, false for each overlay or window row.
    EXPECT_EQ(isHeadlessFeature(row.kind), row.style == H);
    names.insert(row.rawValue);

    // Every kind gets all three inputs, wanted or not, which shows that unneeded ones are ignored:
    // ramThawAll still gives just "thaw", "--all", "--json".
    EXPECT_EQ(TarnSuiteCLIBridge::invocation(command(row.kind, 4242, " Box ", "\tEnabled\n")), row.withInputs);
    // With nothing supplied, a kind that needs a value must give no run at all, not one with an
    // empty argument. killProcessTree without a process id is such a case.
    EXPECT_EQ(TarnSuiteCLIBridge::invocation(command(row.kind, std::nullopt, std::nullopt, std::nullopt)),
              row.withoutInputs);
    // Only headless kinds ever have a tool run.
    if (row.style != H) {
      // The converse does not hold: torToggleConnection is headless and still has no run. Looking
      // at withInputs is enough here, because no row has a run without inputs while lacking one
      // with them.
      EXPECT_FALSE(row.withInputs);
    }
  }
  // A set drops duplicates, so 139 entries from 139 rows means that no name occurs twice.
  EXPECT_EQ(names.size(), 139u);
}

// Counts the styles as written in the table; it says something about executionStyle only because
// the test above compares the two row by row.
TEST(TarnSuiteCommandKind, StylesSplitSeventyFiveFourteenFifty) {
  std::map<TarnSuiteCommandExecutionStyle, int> counts;
  // operator[] starts a missing style at 0, so the first row of a style brings it to 1.
  for (const auto& row : kindTable()) ++counts[row.style];
  // 75 + 14 + 50 = 139, the number of rows, so moving one kind to another style changes two of
  // these totals.
  EXPECT_EQ(counts[H], 75);
  EXPECT_EQ(counts[O], 14);
  EXPECT_EQ(counts[U], 50);
}

// Lookup takes the text as it stands, with no case folding and no default kind for empty text.
TEST(TarnSuiteCommandKind, RawValuesAreExactAndCaseSensitive) {
  EXPECT_FALSE(platform::fromRawValue<K>("RamSmartOffload"));
  EXPECT_FALSE(platform::fromRawValue<K>("ramsmartoffload"));
  EXPECT_FALSE(platform::fromRawValue<K>(""));
  // fromRawValue reports an unknown name with an empty optional, while decodeJson throws. The
  // trailing X shows that beginning with a known name is not enough.
  EXPECT_THROW(platform::decodeJson<K>(platform::Json("ramSmartOffloadX")), platform::JsonDecodeError);
  // A number must be refused for its type, not taken as a position in the enum.
  EXPECT_THROW(platform::decodeJson<K>(platform::Json(3)), platform::JsonDecodeError);

  // Styles follow the same rule as kinds: the text is the enumerator's exact spelling, so the
  // capital O in the last check finds nothing.
  EXPECT_EQ(platform::fromRawValue<TarnSuiteCommandExecutionStyle>("openUI"), U);
  EXPECT_EQ(platform::fromRawValue<TarnSuiteCommandExecutionStyle>("overlayOrMiniUI"), O);
  EXPECT_EQ(platform::fromRawValue<TarnSuiteCommandExecutionStyle>("headlessFeature"), H);
  EXPECT_FALSE(platform::fromRawValue<TarnSuiteCommandExecutionStyle>("OpenUI"));
}

}  // namespace
