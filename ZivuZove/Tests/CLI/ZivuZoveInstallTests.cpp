// The installed command: `cmake --install` puts it in <prefix>/bin and the kit's
// resources in <prefix>/share/zivuzove, where it finds them by itself, and it
// reads the preferences of its own identity.
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Json/Json.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;

TEST(CLIInstall, TheInstalledCommandFindsItsResourcesAndPreferences) {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", home.home().string()};
  testsupport::TempDir prefix;

  auto install = tarnkit::TarnProcessRunner::run(
      {.executable = ZIVUZOVE_CMAKE_COMMAND,
       .arguments = {"--install", ZIVUZOVE_BUILD_DIR, "--prefix", prefix.path().string()},
       .captureFullStdout = true});
  ASSERT_EQ(install.exitCode, 0) << install.stdoutString() << install.stderrString();
  const fs::path command = prefix / "bin/zivuzove", resources = prefix / "share/zivuzove";
  ASSERT_TRUE(fs::is_regular_file(command));
  EXPECT_TRUE(fs::is_regular_file(resources / "ai-models-default.json"));
  EXPECT_TRUE(fs::is_regular_file(resources / "Localizations/de.json"));

  // German is neither of the two built-in languages: its text can only come from
  // the installed pack, and the choice only from the command's own preferences
  // (the test programs run under the command's identity).
  platform::UserDefaults::standard().set(std::string(tarnkit::TarnLanguage::defaultsKey), platform::Json("de"));
  FlowWorkflow workflow;
  workflow.name = "Tidy";
  workflow.steps = {FlowActionStep::make({.name = "Trash", .kind = FlowActionKind::FileMoveToTrash{}})};
  ASSERT_TRUE(FlowPersistenceStore(home.dataHome() / "Tarnhouse" / "ZivuZove").saveWorkflows({workflow}));

  auto run = tarnkit::TarnProcessRunner::run({.executable = command,
                                              .arguments = {"run", "Tidy"},
                                              .workingDirectory = home.home(),
                                              .captureFullStdout = true});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.stdoutString().find("Trash: Dieser Dateiaktion wurde keine Zieldatei übergeben."), std::string::npos)
      << run.stdoutString() << run.stderrString();
}

// A copy of the command in a folder with no resources beside it reads language
// packs from the folders the page on workflows lists, and none from the checkout
// it was built in, which a copy taken elsewhere would not have.
TEST(CLIInstall, ACopiedCommandReadsNoPacksFromTheTreeItWasBuiltIn) {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", home.home().string()};
  testsupport::TempDir folder;
  const fs::path command = folder / "zivuzove";
  fs::copy_file(ZIVUZOVE_EXECUTABLE, command);
  const fs::path sourcePack = fs::path(ZIVUZOVE_SOURCE_ROOT) / "TarnKit/Resources/Localizations/de.json";
  ASSERT_TRUE(fs::is_regular_file(sourcePack));

  platform::UserDefaults::standard().set(std::string(tarnkit::TarnLanguage::defaultsKey), platform::Json("de"));
  FlowWorkflow workflow;
  workflow.name = "Tidy";
  workflow.steps = {FlowActionStep::make({.name = "Trash", .kind = FlowActionKind::FileMoveToTrash{}})};
  ASSERT_TRUE(FlowPersistenceStore(home.dataHome() / "Tarnhouse" / "ZivuZove").saveWorkflows({workflow}));
  auto run = [&] {
    return tarnkit::TarnProcessRunner::run({.executable = command,
                                            .arguments = {"run", "Tidy"},
                                            .workingDirectory = home.home(),
                                            .captureFullStdout = true})
        .stdoutString();
  };

  EXPECT_NE(run().find("Trash: No target file was supplied to this file action."), std::string::npos);
  // The shared suite folder is one of the listed places.
  fs::create_directories(home.dataHome() / "Tarnhouse/Localizations");
  fs::copy_file(sourcePack, home.dataHome() / "Tarnhouse/Localizations/de.json");
  EXPECT_NE(run().find("Trash: Dieser Dateiaktion wurde keine Zieldatei übergeben."), std::string::npos);
}

}  // namespace
}  // namespace zivuzove
