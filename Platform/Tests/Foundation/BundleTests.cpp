/*
 * Checks what the process-wide Bundle reports about the running program, where it looks for a
 * resources folder, and how it finds a resource by name and extension. Bundle::main() is shared by
 * the whole test process, and setMain and overrideMain replace what it returns. The tests that
 * call them therefore copy the identity and folder first, and hand both back through overrideMain
 * as their last step. The folder search is tested apart from that state, on paths in a temporary
 * folder.
 */
#include "Platform/Foundation/Bundle.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The test programs' main gives them the command's identity and the source
// tree's resources.
TEST(BundleTest, TestProgramsRunAsTheCommandWithTheSourceTreesResources) {
  const auto& info = Bundle::main().info();
  EXPECT_EQ(info.name, "ZivuZove");
  EXPECT_EQ(info.identifier, "com.tarnhouse.zivuzove");
  ASSERT_TRUE(info.shortVersion && info.build);
  EXPECT_FALSE(info.shortVersion->empty());
  EXPECT_FALSE(info.build->empty());
  auto folder = Bundle::main().resourcesFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, std::filesystem::canonical(ZIVUZOVE_SOURCE_ROOT "/TarnKit/Resources"));
}

TEST(BundleTest, ResourcesLieBesideTheExecutableElseInTheInstallPrefix) {
  testsupport::TempDir dir;
  const fs::path tool = dir / "bin/tool";
  testsupport::writeText(tool, "");
  // Only bin/tool exists so far, with neither bin/Resources nor share/tool, so there is no folder
  // to report.
  EXPECT_EQ(Bundle::resourcesFolderFor(tool), std::nullopt);

  testsupport::writeText(dir / "share/tool", "a file, not a folder");
  fs::create_directories(dir / "share/other");
  // A plain file at share/tool does not count, and neither does a folder under share that lacks
  // the executable's name.
  EXPECT_EQ(Bundle::resourcesFolderFor(tool), std::nullopt);

  // The file has to go first, as no folder can be created where it stands.
  fs::remove(dir / "share/tool");
  fs::create_directories(dir / "share/tool");
  EXPECT_EQ(Bundle::resourcesFolderFor(tool), fs::canonical(dir / "share/tool"));

  // share/tool is left in place, so this also shows that the folder beside the executable wins
  // when both exist.
  fs::create_directories(dir / "bin/Resources");
  EXPECT_EQ(Bundle::resourcesFolderFor(tool), fs::canonical(dir / "bin/Resources"));
}

TEST(BundleTest, SetMainKeepsTheIdentityAndFindsTheProgramsOwnResources) {
  // Taken by value: a reference into the main bundle would not keep the old identity once setMain
  // replaces it.
  const BundleInfo saved = Bundle::main().info();
  const auto savedResources = Bundle::main().resourcesFolder();

  const BundleInfo tool{.name = "Tool", .shortVersion = "2.0.0", .build = "7", .identifier = "com.example.tool"};
  Bundle::setMain(tool);
  const Bundle& main = Bundle::main();
  EXPECT_EQ(main.info().name, "Tool");
  EXPECT_EQ(main.info().shortVersion, "2.0.0");
  EXPECT_EQ(main.info().build, "7");
  EXPECT_EQ(main.info().identifier, "com.example.tool");
  ASSERT_TRUE(executablePath());
  EXPECT_EQ(main.resourcesFolder(), Bundle::resourcesFolderFor(*executablePath()));

  // overrideMain takes the folder as given, whereas setMain would search for one from the
  // executable's path.
  Bundle::overrideMain(saved, savedResources);
}

TEST(BundleTest, OverrideReplacesIdentityAndResources) {
  testsupport::TempDir dir;
  testsupport::writeText(dir / "release-log.jsonl", "{}\n");
  testsupport::writeText(dir / "README", "x");
  std::filesystem::create_directories(dir / "folder.json");
  const BundleInfo saved = Bundle::main().info();
  const auto savedResources = Bundle::main().resourcesFolder();

  Bundle::overrideMain(BundleInfo{.name = "Other", .identifier = "com.example.other"}, dir.path());
  const Bundle& main = Bundle::main();
  EXPECT_EQ(main.info().name, "Other");
  EXPECT_FALSE(main.info().shortVersion.has_value());
  EXPECT_EQ(main.resource("release-log", "jsonl"), dir / "release-log.jsonl");
  EXPECT_EQ(main.resource("README", ""), dir / "README");
  // The extension must match in full: release-log.jsonl is not found by asking for json.
  EXPECT_FALSE(main.resource("release-log", "json").has_value());
  EXPECT_FALSE(main.resource("folder", "json").has_value());  // folders are not resources

  // The file still exists in dir, but without a resources folder there is nowhere to look for it.
  Bundle::overrideMain(BundleInfo{.name = "Bare"}, std::nullopt);
  EXPECT_FALSE(Bundle::main().resource("release-log", "jsonl").has_value());

  Bundle::overrideMain(saved, savedResources);
}

TEST(BundleTest, ProcessNameIsTheExecutablesName) { EXPECT_EQ(processName(), "platform_tests"); }

}  // namespace
