/*
 * Answers, for one app of the suite, where its bundle and its command-line tool are, whether it
 * runs, and how to bring it up. The raw value is the root of it: the bundle's file name, the
 * bundle identifier and the default tool names are derived from it. launch asks isRunning first,
 * which tries the session bus and then the process list, and falls back on installedURL.
 * cliExecutableURL joins cliBinaryNames with a list of folders that includes the installed bundle.
 * Nothing is cached here, so the answers follow the disk and the running processes at the time of
 * the call.
 */
#include "TarnKit/System/TarnSuiteApp.hpp"

#include "TarnKit/System/TarnBinaryLocator.hpp"

#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Runtime/RunningApplications.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <array>

namespace tarnkit {

namespace fs = std::filesystem;

namespace {

// Indexed by the enumerator's integer value, so the order must follow the enum's declaration:
// tarnKill is 0 and takes the first entry, tarnPulse is 2 and takes "waveform.path.ecg". The size
// comes from the raw-value table; a surplus entry does not compile, while a missing one leaves an
// empty name at the end.
constexpr std::array<std::string_view, std::size(platform::RawValues<TarnSuiteApp>::table)> kSymbols = {
    "xmark.octagon.fill",
    "memorychip.fill",
    "waveform.path.ecg",
    "antenna.radiowaves.left.and.right",
    "sparkles",
    "cup.and.saucer.fill",
    "timer",
    "checklist.checked",
    "paperplane.fill",
    "arrow.left.arrow.right.circle.fill",
    "arrow.down.circle.fill",
    "arrow.down.to.line.circle.fill",
    "camera.aperture",
    "bolt.batteryblock.fill",
    "rectangle.topthird.inset.filled",
    "slider.horizontal.2.square.on.square",
    "waveform.and.mic",
    "play.rectangle.on.rectangle.fill",
    "network.badge.shield.half.filled",
    "terminal.fill",
    "shield.lefthalf.filled",
    "lock.shield.fill",
    "point.3.connected.trianglepath.dotted",
    "magnifyingglass.circle.fill",
    "book.pages.fill",
    "waveform.path",
    "scribble.variable",
    "ruler.fill",
    "music.note.list",
    "iphone.and.arrow.forward",
    "slider.horizontal.3",
    "brain.head.profile",
    "envelope.badge.shield.half.filled.fill",
    "cylinder.split.1x2.fill",
    "server.rack",
    "key.viewfinder",
    "shippingbox.fill",
    "arrow.triangle.branch",
    "externaldrive.fill.badge.checkmark",
    "tablecells.fill",
    "checkerboard.shield",
    "desktopcomputer.and.macbook",
    "camera.filters",
    "iphone.gen3.radiowaves.left.and.right",
    "externaldrive.badge.timemachine",
    "stethoscope",
    "checkmark.shield.fill",
    "folder.fill.badge.gearshape",
    "externaldrive.badge.checkmark",
};

bool hasRunningProcess(TarnSuiteApp app) {
  const auto running = platform::RunningApplications::list();
  return std::any_of(running.begin(), running.end(),
                     [&](const platform::RunningApplication& r) { return matchesRunningApplication(app, r); });
}

}  // namespace

// Raw values are ASCII, so plain ASCII lower-casing is exact.
std::string lowercasedRawValue(TarnSuiteApp app) {
  std::string out(platform::rawValue(app));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string bundleIdentifier(TarnSuiteApp app) { return "com.tarnhouse." + lowercasedRawValue(app); }

std::string_view symbolName(TarnSuiteApp app) { return kSymbols[static_cast<std::size_t>(app)]; }

std::optional<fs::path> installedURL(TarnSuiteApp app) {
  const std::string bundle = std::string(platform::rawValue(app)) + ".app";
  // The user's own copy wins over the system-wide one.
  for (const fs::path& candidate :
       {platform::paths::home() / "Applications" / bundle, fs::path("/Applications") / bundle}) {
    // With an error code, exists reports a folder that cannot be read as absent instead of
    // throwing, and the search goes on to the next candidate.
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

bool isInstalled(TarnSuiteApp app) { return installedURL(app).has_value(); }

namespace {

// A process started from one of the app's command-line tools is that tool, even
// inside the app's bundle: the zivuzove command, run from a terminal, is not the
// ZivuZove app, and a command sent to it would never be read. Tool names are
// compared exactly, so the app's own executable ("ZivuZove") still counts.
bool isCommandLineTool(TarnSuiteApp app, const platform::RunningApplication& running) {
  if (running.executableURL.empty()) return false;
  const auto tools = cliBinaryNames(app);
  return std::find(tools.begin(), tools.end(), running.executableURL.filename().string()) != tools.end();
}

}  // namespace

bool matchesRunningApplication(TarnSuiteApp app, const platform::RunningApplication& running) {
  // Must come before the two tests below: they ignore case, so a process named "tarnram" would
  // otherwise pass for "TarnRAM".
  if (isCommandLineTool(app, running)) return false;
  if (running.bundleIdentifier)
    if (platform::text::equalsIgnoringCase(*running.bundleIdentifier, bundleIdentifier(app))) return true;
  return running.localizedName && platform::text::equalsIgnoringCase(*running.localizedName, platform::rawValue(app));
}

bool isRunning(TarnSuiteApp app) {
  return platform::RunningApplications::isBusNameOwned(bundleIdentifier(app)) || hasRunningProcess(app);
}

bool launch(TarnSuiteApp app) {
  // Tested before the installation, so an app running from some other folder is still brought to
  // the front and is not opened a second time.
  if (isRunning(app)) {
    platform::RunningApplications::activate(bundleIdentifier(app));
    return true;
  }
  auto bundle = installedURL(app);
  if (!bundle) return false;
  // Whether the app then starts is not awaited, as with any opened app.
  platform::RunningApplications::open(*bundle);
  return true;
}

std::vector<std::string> cliBinaryNames(TarnSuiteApp app) {
  switch (app) {
    case TarnSuiteApp::tarnVM: return {"tarnvm", "tarnvm-cli"};
    case TarnSuiteApp::tarnDownloader: return {"tarndl", "tarndownloader-cli", "tarndownloader"};
    default: {
      std::string lc = lowercasedRawValue(app);
      // For tarnRAM this gives "tarnram-cli", then "tarnram"; in a folder holding both, the
      // suffixed tool wins.
      return {lc + "-cli", lc};
    }
  }
}

std::optional<fs::path> cliExecutableURL(TarnSuiteApp app, const std::vector<std::string>& extraSearchDirectories) {
  const auto names = cliBinaryNames(app);
  std::vector<fs::path> folders(extraSearchDirectories.begin(), extraSearchDirectories.end());
  if (auto bundle = installedURL(app)) {
    for (const char* inside : {"Contents/MacOS", "Contents/Helpers", "Contents/Resources/bin"})
      folders.push_back(*bundle / inside);
  }
  folders.push_back(platform::paths::home() / ".local/bin");
  // Folders are the outer loop, so place outranks name: "tarnram" in an extra folder is taken
  // before "tarnram-cli" in the bundle.
  for (const auto& folder : folders)
    for (const auto& name : names)
      if (platform::isExecutableFile(folder / name)) return folder / name;

  // Here the name outranks the place: the locator is asked for the first name, and for the next
  // one only when that gave nothing.
  for (const auto& name : names)
    if (auto found = TarnBinaryLocator::locate(name, platform::Bundle::main(), {})) return found;
  return std::nullopt;
}

bool isCLIAvailable(TarnSuiteApp app) { return cliExecutableURL(app).has_value(); }

}  // namespace tarnkit
