// What the suite status view tests share: a private home with a command bus of
// its own, fake sibling tools and installed sibling apps that are small shell
// scripts, and a wait on the main queue (which the Qt event loop also runs).
#pragma once

#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnSuiteCommandBus.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace suitetests {

namespace fs = std::filesystem;

// The two tints of the virtual-memory views.
inline const QColor violet(0xA9, 0x8B, 0xFF), cyan(0x38, 0xE8, 0xFF);

class SuiteViewTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv path{"PATH", "/usr/bin:/bin"};
  // Unit tests never reach a real session bus; notices then go nowhere.
  testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
  fs::path base = home.home() / "Telemetry";
  tarnkit::TarnSuiteCommandBus bus{base};

  // A sibling's command-line tool in ~/.local/bin.
  fs::path tool(const std::string& name, const std::string& body) {
    const fs::path file = home.home() / ".local/bin" / name;
    testsupport::writeText(file, "#!/bin/sh\n" + body);
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }

  // An installed sibling in ~/Applications whose program runs `script`.
  fs::path installApp(tarnkit::TarnSuiteApp app, const std::string& script) {
    installed.push_back(app);
    const std::string raw(platform::rawValue(app));
    const fs::path executable = home.home() / "Applications" / (raw + ".app") / "Contents/MacOS" / raw;
    testsupport::writeText(executable, "#!/bin/sh\n" + script);
    fs::permissions(executable, fs::perms::owner_all);
    return executable;
  }

  // A started sibling is a process every test on the machine sees running: the
  // next test that needs it absent waits until it is gone.
  void TearDown() override {
    for (const auto app : installed)
      EXPECT_TRUE(waitFor([app] { return !tarnkit::isRunning(app); })) << platform::rawValue(app) << " still runs";
  }

  // Makes the bus's folder unwritable: a file stands where it should be.
  void breakCommandsFolder() { testsupport::writeText(base / "Commands", "not a folder"); }

  std::vector<tarnkit::TarnSuiteApp> installed;

  static bool waitFor(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(8000)) {
    return QTest::qWaitFor(condition, int(limit.count()));
  }
};

}  // namespace suitetests
