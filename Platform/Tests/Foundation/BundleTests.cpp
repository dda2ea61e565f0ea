#include "Platform/Foundation/Bundle.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(BundleTest, MainBundleCarriesTheBuildTimeIdentity) {
  const auto& info = Bundle::main().info();
  EXPECT_EQ(info.name, "ZivuZove");
  EXPECT_EQ(info.identifier, "com.tarnhouse.zivuzove");
  ASSERT_TRUE(info.shortVersion && info.build);
  EXPECT_FALSE(info.shortVersion->empty());
  EXPECT_FALSE(info.build->empty());
}

TEST(BundleTest, TestsFindTheResourcesOfTheSourceTree) {
  // Neither "Resources" nor "../share/zivuzove" lies beside the test program in a
  // build tree, so the source tree's folder is the one found.
  auto folder = Bundle::main().resourcesFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, std::filesystem::canonical(ZIVUZOVE_SOURCE_ROOT "/TarnKit/Resources"));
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
  EXPECT_FALSE(main.resource("release-log", "json").has_value());
  EXPECT_FALSE(main.resource("folder", "json").has_value());  // folders are not resources

  Bundle::overrideMain(BundleInfo{.name = "Bare"}, std::nullopt);
  EXPECT_FALSE(Bundle::main().resource("release-log", "jsonl").has_value());

  Bundle::overrideMain(saved, savedResources);
}

TEST(BundleTest, ProcessNameIsTheExecutablesName) {
  EXPECT_EQ(processName(), "platform_tests");
}

}  // namespace
