// The apps of the suite, this workflow engine among them. A TarnSuiteApp is the
// key by which the suite integration addresses a peer: the command bus names a
// command's sender and target by it, the command-line bridge finds the peer's
// tool from it, live-status files are named after it. The functions beside the
// enum answer what a sibling is called, where it is installed, whether it runs,
// how to bring it up and where its command-line tool lives.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
struct RunningApplication;
}

namespace tarnkit {

enum class TarnSuiteApp {
  tarnKill,
  tarnRAM,
  tarnPulse,
  tarnNet,
  tarnClean,
  tarnWake,
  tarnFocus,
  tarnTask,
  tarnMan,
  tarnBeam,
  tarnTorrent,
  tarnDownloader,
  tarnCam,
  tarnVolt,
  tarnNotch,
  tarnTweak,
  tarnVoice,
  tarnPlay,
  tarnProxy,
  tarnTerm,
  tarnTor,
  tarnDNS,
  zivuZove,
  tarnFind,
  tarnRead,
  tarnWave,
  tarnCanvas,
  tarnDesign,
  tarnMusic,
  tarnLink,
  tarnMixer,
  tarnMind,
  tarnMail,
  tarnDB,
  tarnServe,
  tarnPass,
  tarnContainer,
  tarnGit,
  tarnDisk,
  tarnSheet,
  tarnWall,
  tarnVM,
  tarnPhoto,
  tarnPhone,
  tarnRescue,
  tarnSMART,
  tarnVPN,
  tarnFinder,
  tarnBackup,
};

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnSuiteApp> {
  using A = tarnkit::TarnSuiteApp;
  static constexpr std::pair<A, std::string_view> table[] = {
      {A::tarnKill, "TarnKill"},
      {A::tarnRAM, "TarnRAM"},
      {A::tarnPulse, "TarnPulse"},
      {A::tarnNet, "TarnNet"},
      {A::tarnClean, "TarnClean"},
      {A::tarnWake, "TarnWake"},
      {A::tarnFocus, "TarnFocus"},
      {A::tarnTask, "TarnTask"},
      {A::tarnMan, "TarnMan"},
      {A::tarnBeam, "TarnBeam"},
      {A::tarnTorrent, "TarnTorrent"},
      {A::tarnDownloader, "TarnDownloader"},
      {A::tarnCam, "TarnCam"},
      {A::tarnVolt, "TarnVolt"},
      {A::tarnNotch, "TarnNotch"},
      {A::tarnTweak, "TarnTweak"},
      {A::tarnVoice, "TarnVoice"},
      {A::tarnPlay, "TarnPlay"},
      {A::tarnProxy, "TarnProxy"},
      {A::tarnTerm, "TarnTerm"},
      {A::tarnTor, "TarnTor"},
      {A::tarnDNS, "TarnDNS"},
      {A::zivuZove, "ZivuZove"},
      {A::tarnFind, "TarnFind"},
      {A::tarnRead, "TarnRead"},
      {A::tarnWave, "TarnWave"},
      {A::tarnCanvas, "TarnCanvas"},
      {A::tarnDesign, "TarnDesign"},
      {A::tarnMusic, "TarnMusic"},
      {A::tarnLink, "TarnLink"},
      {A::tarnMixer, "TarnMixer"},
      {A::tarnMind, "TarnMind"},
      {A::tarnMail, "TarnMail"},
      {A::tarnDB, "TarnDB"},
      {A::tarnServe, "TarnServe"},
      {A::tarnPass, "TarnPass"},
      {A::tarnContainer, "TarnContainer"},
      {A::tarnGit, "TarnGit"},
      {A::tarnDisk, "TarnDisk"},
      {A::tarnSheet, "TarnSheet"},
      {A::tarnWall, "TarnWall"},
      {A::tarnVM, "TarnVM"},
      {A::tarnPhoto, "TarnPhoto"},
      {A::tarnPhone, "TarnPhone"},
      {A::tarnRescue, "TarnRescue"},
      {A::tarnSMART, "TarnSMART"},
      {A::tarnVPN, "TarnVPN"},
      {A::tarnFinder, "TarnFinder"},
      {A::tarnBackup, "TarnBackup"},
  };
};

namespace tarnkit {

// The raw value ("TarnRAM") is the display name and, with ".app", the bundle's
// name: platform::rawValue / fromRawValue / allCases come from the table above,
// and Platform/Json codes the app as that single string.

// The raw value lower-cased ("tarnram"): the stem of the app's bundle identifier,
// its notice names and its pending-command file.
std::string lowercasedRawValue(TarnSuiteApp app);
// "com.tarnhouse." + the raw value lower-cased.
std::string bundleIdentifier(TarnSuiteApp app);
// The app's icon among the system symbol names.
std::string_view symbolName(TarnSuiteApp app);

// The bundle in ~/Applications, else /Applications; looked up on every call.
std::optional<std::filesystem::path> installedURL(TarnSuiteApp app);
bool isInstalled(TarnSuiteApp app);

// Whether a running application is this app: its bundle identifier, else its
// name, compared ignoring case. A process whose executable file is named exactly
// like one of the app's command-line tools (cliBinaryNames) is that tool, never
// the app; without a known executable, the name decides.
bool matchesRunningApplication(TarnSuiteApp app, const platform::RunningApplication& running);
// The app runs when it owns its bundle identifier on the session bus, or when a
// process of the user (not this one or its ancestors) is named like it.
bool isRunning(TarnSuiteApp app);

// Brings the running app to the front, else starts the installed one (without
// waiting for it); false when neither is possible.
bool launch(TarnSuiteApp app);

// Names of the app's command-line tool, in the order they are tried.
std::vector<std::string> cliBinaryNames(TarnSuiteApp app);
// The first executable tool file: the extra folders, the bundle's Contents/MacOS,
// Contents/Helpers and Contents/Resources/bin, ~/.local/bin, then the binary
// locator's search path.
std::optional<std::filesystem::path> cliExecutableURL(TarnSuiteApp app,
                                                      const std::vector<std::string>& extraSearchDirectories = {});
bool isCLIAvailable(TarnSuiteApp app);

}  // namespace tarnkit
