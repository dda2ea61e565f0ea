/*
 * Checks the list of suite apps and what is derived from each one: raw value, symbol, bundle
 * identifier and command-line tool names. It then covers matching an app against a running
 * process, where a process started from one of the app's tools must not count as the app. The
 * fixture tests go to the real system: they build small app bundles and scripts in an isolated
 * home, start processes, and check the installed, running, launch and tool lookups. Those lookups
 * are repeated after each change on disk, so an answer remembered from an earlier call would fail.
 */
#include "TarnKit/System/TarnSuiteApp.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Runtime/RunningApplications.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <chrono>
#include <csignal>
#include <thread>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// this process's environment.
extern char** environ;

using namespace tarnkit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = TarnSuiteApp;

namespace {

// One expected row per app. The lower-case name, the identifier and the usual tool names are
// worked out from rawValue in the test, so they are not stored here.
struct AppRow {
  A app;
  const char* rawValue;
  const char* symbolName;
};

// Rows must stand in the order of the enum's cases, because the test compares them by index. A new
// app needs a row at the same position and a change to both counts of 49. ZivuZove is the one raw
// value without the Tarn prefix, so nothing may assume that prefix.
const AppRow kApps[] = {
    {A::tarnKill, "TarnKill", "xmark.octagon.fill"},
    {A::tarnRAM, "TarnRAM", "memorychip.fill"},
    {A::tarnPulse, "TarnPulse", "waveform.path.ecg"},
    {A::tarnNet, "TarnNet", "antenna.radiowaves.left.and.right"},
    {A::tarnClean, "TarnClean", "sparkles"},
    {A::tarnWake, "TarnWake", "cup.and.saucer.fill"},
    {A::tarnFocus, "TarnFocus", "timer"},
    {A::tarnTask, "TarnTask", "checklist.checked"},
    {A::tarnMan, "TarnMan", "paperplane.fill"},
    {A::tarnBeam, "TarnBeam", "arrow.left.arrow.right.circle.fill"},
    {A::tarnTorrent, "TarnTorrent", "arrow.down.circle.fill"},
    {A::tarnDownloader, "TarnDownloader", "arrow.down.to.line.circle.fill"},
    {A::tarnCam, "TarnCam", "camera.aperture"},
    {A::tarnVolt, "TarnVolt", "bolt.batteryblock.fill"},
    {A::tarnNotch, "TarnNotch", "rectangle.topthird.inset.filled"},
    {A::tarnTweak, "TarnTweak", "slider.horizontal.2.square.on.square"},
    {A::tarnVoice, "TarnVoice", "waveform.and.mic"},
    {A::tarnPlay, "TarnPlay", "play.rectangle.on.rectangle.fill"},
    {A::tarnProxy, "TarnProxy", "network.badge.shield.half.filled"},
    {A::tarnTerm, "TarnTerm", "terminal.fill"},
    {A::tarnTor, "TarnTor", "shield.lefthalf.filled"},
    {A::tarnDNS, "TarnDNS", "lock.shield.fill"},
    {A::zivuZove, "ZivuZove", "point.3.connected.trianglepath.dotted"},
    {A::tarnFind, "TarnFind", "magnifyingglass.circle.fill"},
    {A::tarnRead, "TarnRead", "book.pages.fill"},
    {A::tarnWave, "TarnWave", "waveform.path"},
    {A::tarnCanvas, "TarnCanvas", "scribble.variable"},
    {A::tarnDesign, "TarnDesign", "ruler.fill"},
    {A::tarnMusic, "TarnMusic", "music.note.list"},
    {A::tarnLink, "TarnLink", "iphone.and.arrow.forward"},
    {A::tarnMixer, "TarnMixer", "slider.horizontal.3"},
    {A::tarnMind, "TarnMind", "brain.head.profile"},
    {A::tarnMail, "TarnMail", "envelope.badge.shield.half.filled.fill"},
    {A::tarnDB, "TarnDB", "cylinder.split.1x2.fill"},
    {A::tarnServe, "TarnServe", "server.rack"},
    {A::tarnPass, "TarnPass", "key.viewfinder"},
    {A::tarnContainer, "TarnContainer", "shippingbox.fill"},
    {A::tarnGit, "TarnGit", "arrow.triangle.branch"},
    {A::tarnDisk, "TarnDisk", "externaldrive.fill.badge.checkmark"},
    {A::tarnSheet, "TarnSheet", "tablecells.fill"},
    {A::tarnWall, "TarnWall", "checkerboard.shield"},
    {A::tarnVM, "TarnVM", "desktopcomputer.and.macbook"},
    {A::tarnPhoto, "TarnPhoto", "camera.filters"},
    {A::tarnPhone, "TarnPhone", "iphone.gen3.radiowaves.left.and.right"},
    {A::tarnRescue, "TarnRescue", "externaldrive.badge.timemachine"},
    {A::tarnSMART, "TarnSMART", "stethoscope"},
    {A::tarnVPN, "TarnVPN", "checkmark.shield.fill"},
    {A::tarnFinder, "TarnFinder", "folder.fill.badge.gearshape"},
    {A::tarnBackup, "TarnBackup", "externaldrive.badge.checkmark"},
};

TEST(TarnSuiteApp, EveryAppHasItsRawValueSymbolIdentifierAndToolNames) {
  const auto all = platform::allCases<A>();
  // Both sizes are asserted, not just expected: the loop below indexes kApps by the size of the
  // enum list, and a shorter table would be read past its end.
  ASSERT_EQ(all.size(), 49u);
  ASSERT_EQ(std::size(kApps), 49u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& row = kApps[i];
    SCOPED_TRACE(row.rawValue);
    std::string lower = row.rawValue;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and char may be signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(all[i], row.app);
    EXPECT_EQ(platform::rawValue(row.app), row.rawValue);
    EXPECT_EQ(platform::fromRawValue<A>(row.rawValue), row.app);
    EXPECT_EQ(symbolName(row.app), row.symbolName);
    EXPECT_EQ(lowercasedRawValue(row.app), lower);
    EXPECT_EQ(bundleIdentifier(row.app), "com.tarnhouse." + lower);
    EXPECT_EQ(platform::encodeJson(row.app), platform::Json(row.rawValue));
    // These two apps do not follow the usual pattern and are checked after the loop. For the
    // others TarnRAM is typical: "tarnram-cli" first, then "tarnram".
    if (row.app != A::tarnVM && row.app != A::tarnDownloader) {
      EXPECT_EQ(cliBinaryNames(row.app), (std::vector<std::string>{lower + "-cli", lower}));
    }
  }
  // The order is part of the contract, since the tool search takes the first name it finds in a
  // folder. Here the plain name comes before the -cli one.
  EXPECT_EQ(cliBinaryNames(A::tarnVM), (std::vector<std::string>{"tarnvm", "tarnvm-cli"}));
  EXPECT_EQ(cliBinaryNames(A::tarnDownloader),
            (std::vector<std::string>{"tarndl", "tarndownloader-cli", "tarndownloader"}));
}

TEST(TarnSuiteApp, RawValuesMatchExactly) {
  EXPECT_EQ(platform::fromRawValue<A>("TarnRAM"), A::tarnRAM);
  // Covers other case, a missing prefix, a trailing space and the empty string; the trailing space
  // shows that the text is not trimmed before it is compared.
  for (const char* wrong : {"tarnram", "RAM", "TarnRam", "TarnRAM ", ""})
    EXPECT_FALSE(platform::fromRawValue<A>(wrong)) << wrong;
  EXPECT_EQ(bundleIdentifier(A::tarnSMART), "com.tarnhouse.tarnsmart");
  EXPECT_EQ(bundleIdentifier(A::tarnDB), "com.tarnhouse.tarndb");
  EXPECT_EQ(platform::writeJson(platform::encodeJson(A::tarnFocus)), "\"TarnFocus\"");
  EXPECT_EQ(platform::decodeJson<A>(platform::Json("TarnFocus")), A::tarnFocus);
  EXPECT_THROW(platform::decodeJson<A>(platform::Json("TarnNothing")), platform::JsonDecodeError);
}

TEST(TarnSuiteApp, RunningApplicationMatchesByIdentifierElseNameIgnoringCase) {
  using platform::RunningApplication;
  struct Case {
    RunningApplication running;
    bool matches;
  };
  // The second row has a foreign identifier but a matching name and still counts, so a failed
  // identifier check falls through to the name. The "tarnkill2" and "TarnKiller" row shows that
  // whole strings are compared, not prefixes, and the last row that an ".app" ending is not
  // stripped.
  const Case cases[] = {
      {{1, "COM.TARNHOUSE.TARNKILL", std::nullopt, {}}, true},
      {{1, "org.other.app", "tarnkill", {}}, true},
      {{1, std::nullopt, "TARNKILL", {}}, true},
      {{1, "com.tarnhouse.tarnkill2", "TarnKiller", {}}, false},
      {{1, std::nullopt, std::nullopt, {}}, false},
      {{1, std::nullopt, "TarnKill.app", {}}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchesRunningApplication(A::tarnKill, c.running), c.matches)
        << c.running.bundleIdentifier.value_or("-") << " " << c.running.localizedName.value_or("-");
}

// A process started from one of the app's command-line tools is the tool, not
// the app, wherever the tool lies and whatever the process is called.
TEST(TarnSuiteApp, ACommandLineToolIsNotItsRunningApp) {
  using platform::RunningApplication;
  struct Case {
    A app;
    RunningApplication running;
    bool matches;
  };
  // The executable's file name decides first, and its case matters: /opt/ZivuZove is the app while
  // /usr/local/bin/zivuzove is the tool. A matching bundle identifier does not outweigh that, as
  // the /usr/bin/zivuzove row shows. "tarnkill-gui" is not among that app's tool names, so there
  // the process name decides.
  const Case cases[] = {
      {A::zivuZove, {1, std::nullopt, "zivuzove", "/usr/local/bin/zivuzove"}, false},
      {A::zivuZove, {1, std::nullopt, "zivuzove-cli", "/home/u/bin/zivuzove-cli"}, false},
      {A::zivuZove, {1, std::nullopt, "ZivuZove", "/Applications/ZivuZove.app/Contents/Helpers/zivuzove"}, false},
      {A::zivuZove, {1, "com.tarnhouse.zivuzove", "zivuzove", "/usr/bin/zivuzove"}, false},
      {A::tarnVM, {1, std::nullopt, "TarnVM", "/opt/tarnvm"}, false},
      {A::tarnDownloader, {1, std::nullopt, "TarnDownloader", "/opt/tarndl"}, false},
      // The app's own executable, and other programs that merely share its name.
      {A::zivuZove, {1, std::nullopt, "ZivuZove", "/Applications/ZivuZove.app/Contents/MacOS/ZivuZove"}, true},
      {A::zivuZove, {1, std::nullopt, "ZivuZove", "/opt/ZivuZove"}, true},
      {A::zivuZove, {1, std::nullopt, "ZivuZove", {}}, true},
      {A::zivuZove, {1, std::nullopt, "zivuzove", {}}, true},  // no executable known: the name decides
      {A::tarnVM, {1, std::nullopt, "TarnVM", "/opt/TarnVM"}, true},
      {A::tarnKill, {1, std::nullopt, "tarnkill", "/opt/tarnkill-gui"}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchesRunningApplication(c.app, c.running), c.matches)
        << platform::rawValue(c.app) << " " << c.running.executableURL << " " << c.running.localizedName.value_or("-");
}

class TarnSuiteAppTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;

  // Builds a minimal bundle whose main executable is a shell script named after the raw value, for
  // example Applications/TarnClean.app/Contents/MacOS/TarnClean. The mode is set after the text is
  // written, as the script must be executable to be launched.
  fs::path makeApp(A app, const std::string& script) {
    std::string raw(platform::rawValue(app));
    fs::path executable = home.home() / "Applications" / (raw + ".app") / "Contents/MacOS" / raw;
    testsupport::writeText(executable, "#!/bin/sh\n" + script);
    fs::permissions(executable, fs::perms::owner_all);
    return executable;
  }

  // With executable set to false the file gets read permission only, so it exists under the right
  // name but cannot be run.
  fs::path tool(const fs::path& folder, const std::string& name, bool executable = true) {
    testsupport::writeText(folder / name, "#!/bin/sh\n");
    fs::permissions(folder / name, executable ? fs::perms::owner_all : fs::perms::owner_read);
    return folder / name;
  }
};

TEST_F(TarnSuiteAppTest, InstalledURLLooksInTheUsersApplicationsFolderOnEveryCall) {
  // The system-wide folder lies outside the isolated home, so a real installation there would
  // break the expectation that nothing is found at first.
  if (fs::exists("/Applications/TarnKill.app")) GTEST_SKIP() << "a system-wide TarnKill is installed";
  EXPECT_FALSE(installedURL(A::tarnKill));
  EXPECT_FALSE(isInstalled(A::tarnKill));
  // An empty folder with the bundle's name is enough to count as installed. Being empty, it can
  // also be taken away below with a plain fs::remove.
  fs::create_directories(home.home() / "Applications/TarnKill.app");
  EXPECT_EQ(installedURL(A::tarnKill), home.home() / "Applications/TarnKill.app");
  EXPECT_TRUE(isInstalled(A::tarnKill));
  fs::remove(home.home() / "Applications/TarnKill.app");
  EXPECT_FALSE(isInstalled(A::tarnKill));
}

TEST_F(TarnSuiteAppTest, RunsWhileAProcessOfThatNameRuns) {
  fs::path executable = home.home() / "bin/TarnWake";
  fs::create_directories(executable.parent_path());
  // A copy of sleep under the app's name gives a real process called TarnWake that lives long
  // enough to be seen.
  fs::copy_file("/bin/sleep", executable);
  // posix_spawn takes non-const argument pointers, so the strings are kept as mutable locals and
  // must outlive the call.
  std::string path = executable.string(), seconds = "30";
  char* argv[] = {path.data(), seconds.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  bool running = false;
  // The child may not be visible under its new name as soon as posix_spawn returns, so this polls
  // up to 200 times, 5 ms apart, for about a second.
  for (int i = 0; i < 200 && !running; ++i) {
    running = isRunning(A::tarnWake);
    if (!running) std::this_thread::sleep_for(5ms);
  }
  // An EXPECT lets the test go on after a failure, so the child is still killed and reaped below.
  EXPECT_TRUE(running);
  EXPECT_FALSE(isRunning(A::tarnWave));
  kill(pid, SIGKILL);
  // Reaping has to come before the last check: a killed child that nobody waits for stays in the
  // process table as a zombie.
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(isRunning(A::tarnWake));
}

TEST_F(TarnSuiteAppTest, LaunchStartsTheInstalledAppWithoutWaitingAndFailsWithoutOne) {
  if (fs::exists("/Applications/TarnClean.app")) GTEST_SKIP() << "a system-wide TarnClean is installed";
  EXPECT_FALSE(launch(A::tarnClean));

  fs::path marker = home.home() / "started";
  // The script creates the marker only after a one-second sleep, which separates starting the app
  // from waiting for it.
  makeApp(A::tarnClean, "sleep 1\ntouch '" + marker.string() + "'\n");
  auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(launch(A::tarnClean));
  // 900 ms is less than the script's sleep, so a launch that waited for the app to end would fail
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 900ms);
  EXPECT_FALSE(fs::exists(marker));
  // Waits up to 300 times 10 ms, about three seconds, for the marker that proves the script really
  // ran.
  for (int i = 0; i < 300 && !fs::exists(marker); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(TarnSuiteAppTest, ToolSearchOrder) {
  // PATH is narrowed to one folder in the isolated home, so tools installed on the host cannot be
  // found through it.
  testsupport::ScopedEnv path("PATH", (home.home() / "path").string());
  const fs::path extra = home.home() / "extra";
  const fs::path macos = home.home() / "Applications/TarnRAM.app/Contents/MacOS";
  const fs::path helpers = home.home() / "Applications/TarnRAM.app/Contents/Helpers";
  const fs::path local = home.home() / ".local/bin";

  EXPECT_FALSE(cliExecutableURL(A::tarnRAM));
  EXPECT_FALSE(isCLIAvailable(A::tarnRAM));
  // Folders are filled from the lowest rank to the highest, and each new tool must win over those
  // already there. Read backwards, that gives the search order: extra folders, the bundle's MacOS,
  // its Helpers, ~/.local/bin, then PATH.
  tool(home.home() / "path", "tarnram");
  EXPECT_EQ(cliExecutableURL(A::tarnRAM), home.home() / "path/tarnram");
  tool(local, "tarnram");
  EXPECT_EQ(cliExecutableURL(A::tarnRAM), local / "tarnram");
  tool(helpers, "tarnram-cli");
  EXPECT_EQ(cliExecutableURL(A::tarnRAM), helpers / "tarnram-cli");
  tool(macos, "tarnram");
  EXPECT_EQ(cliExecutableURL(A::tarnRAM), macos / "tarnram");
  tool(extra, "tarnram");
  EXPECT_EQ(cliExecutableURL(A::tarnRAM, {extra.string()}), extra / "tarnram");
  // Without the extra folder the answer falls back to the bundle, so the folders passed in count
  // for that one call.
  EXPECT_EQ(cliExecutableURL(A::tarnRAM), macos / "tarnram");
  EXPECT_TRUE(isCLIAvailable(A::tarnRAM));

  // Names are tried in order within each folder; files that may not run are skipped.
  const fs::path other = home.home() / "other";
  // "tarnram-cli" is tried first but may not be run, so "tarnram" in the same folder is taken.
  tool(other, "tarnram-cli", false);
  tool(other, "tarnram");
  EXPECT_EQ(cliExecutableURL(A::tarnRAM, {other.string()}), other / "tarnram");
  // A folder usually carries execute bits too, so a check of permissions alone would accept this
  // one. The search must pass over it and go on to the next folder.
  fs::create_directories(home.home() / "folder/tarnram-cli");
  EXPECT_EQ(cliExecutableURL(A::tarnRAM, {(home.home() / "folder").string(), other.string()}), other / "tarnram");

  // Both names exist here, so the result depends on the app's own order: "tarnvm" wins over
  // "tarnvm-cli", and below "tarndl" over "tarndownloader-cli".
  tool(other, "tarnvm-cli");
  tool(other, "tarnvm");
  EXPECT_EQ(cliExecutableURL(A::tarnVM, {other.string()}), other / "tarnvm");
  tool(other, "tarndownloader-cli");
  tool(other, "tarndl");
  EXPECT_EQ(cliExecutableURL(A::tarnDownloader, {other.string()}), other / "tarndl");
}

}  // namespace
