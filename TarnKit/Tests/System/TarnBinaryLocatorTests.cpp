/*
 * Checks where TarnBinaryLocator looks for a command-line tool and which file it picks. The list
 * of candidates fixes the search order, locate answers with the first candidate that is an
 * executable file, and locateOnPath searches PATH alone. The tests create their own tool files
 * under an isolated home and replace PATH for their own duration, so the machine matters only
 * where the standard folders are searched.
 */
#include "TarnKit/System/TarnBinaryLocator.hpp"

#include "../KitTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarnkit;
namespace fs = std::filesystem;

namespace {

using tarnkit::kittest::bundleWith;

class TarnBinaryLocatorTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  platform::Bundle noResources = bundleWith(std::nullopt);

  // Sets the mode outright after writing, 0700 or 0600, so the umask has no say in it. Some
  // callers pass a folder that was not made before, which leaves its creation to writeText.
  fs::path tool(const fs::path& folder, const std::string& name, bool executable = true) {
    auto path = folder / name;
    testsupport::writeText(path, "#!/bin/sh\n");
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }
};

}  // namespace

TEST_F(TarnBinaryLocatorTest, SearchesResourcesThenExtrasThenStandardFoldersThenPath) {
  auto resources = home.home() / "Resources";
  platform::Bundle bundle = bundleWith(resources);
  // Empty and relative entries name whatever folder the program was started in.
  testsupport::ScopedEnv path("PATH", "/first::bin:.:/second:");
  auto list = TarnBinaryLocator::candidates("tarn", bundle, {"/extra/a", "/extra/b"});
  std::vector<fs::path> expected = {
      resources / "bin/tarn", resources / "tarn", "/extra/a/tarn", "/extra/b/tarn", "/opt/homebrew/bin/tarn",
      "/usr/local/bin/tarn",  "/usr/bin/tarn",    "/bin/tarn",     "/first/tarn",   "/second/tarn"};
  EXPECT_EQ(list, expected);

  testsupport::ScopedEnv leading("PATH", ":/only:");
  EXPECT_EQ(TarnBinaryLocator::candidates("x", noResources, {}).back(), fs::path("/only/x"));
  // Five is the four standard folders plus /only; the empty PATH entries and the absent resources
  // folder add nothing.
  EXPECT_EQ(TarnBinaryLocator::candidates("x", noResources, {}).size(), 5u);
}

TEST_F(TarnBinaryLocatorTest, ReturnsFirstExecutableCandidate) {
  auto resources = home.home() / "Resources";
  auto extra1 = home.home() / "extra1";
  auto extra2 = home.home() / "extra2";
  auto onPath = home.home() / "onpath";
  fs::create_directories(extra1);
  platform::Bundle bundle = bundleWith(resources);
  testsupport::ScopedEnv path("PATH", onPath.string());

  // The resources folder is missing and extra1 is empty, so the search falls through to PATH. Each
  // executable added below sits earlier in the order than the last winner, and the older files
  // stay in place, so a new answer proves precedence.
  tool(onPath, "tarn-tool");
  EXPECT_EQ(TarnBinaryLocator::locate("tarn-tool", bundle, {extra1.string()}), onPath / "tarn-tool");

  tool(extra2, "tarn-tool");
  tool(extra1, "tarn-tool", /*executable=*/false);  // passed over
  EXPECT_EQ(TarnBinaryLocator::locate("tarn-tool", bundle, {extra1.string(), extra2.string()}), extra2 / "tarn-tool");

  tool(resources, "tarn-tool");
  EXPECT_EQ(TarnBinaryLocator::locate("tarn-tool", bundle, {extra2.string()}), resources / "tarn-tool");
  tool(resources / "bin", "tarn-tool");
  EXPECT_EQ(TarnBinaryLocator::locate("tarn-tool", bundle, {extra2.string()}), resources / "bin/tarn-tool");
}

TEST_F(TarnBinaryLocatorTest, SkipsFoldersPipesAndMissingNames) {
  auto extra = home.home() / "extra";
  fs::create_directories(extra / "looks-like-a-tool");
  // A folder with its execute bits set passes a bare permission test, so the locator must look at
  // the file type too. The pipe below, made with mode 0755, sets the same trap.
  fs::permissions(extra / "looks-like-a-tool", fs::perms::owner_all);
  ASSERT_EQ(::mkfifo((extra / "pipe-tool").c_str(), 0755), 0);
  testsupport::ScopedEnv path("PATH", std::nullopt);
  EXPECT_EQ(TarnBinaryLocator::locate("looks-like-a-tool", noResources, {extra.string()}), std::nullopt);
  EXPECT_EQ(TarnBinaryLocator::locate("pipe-tool", noResources, {extra.string()}), std::nullopt);
  tool(home.home() / "later", "pipe-tool");
  EXPECT_EQ(TarnBinaryLocator::locate("pipe-tool", noResources, {extra.string(), (home.home() / "later").string()}),
            home.home() / "later/pipe-tool");
  EXPECT_EQ(TarnBinaryLocator::locate("no-such-tool-anywhere", noResources, {}), std::nullopt);
}

TEST_F(TarnBinaryLocatorTest, FindsSystemToolInStandardFolders) {
  testsupport::ScopedEnv path("PATH", std::nullopt);
  auto sh = TarnBinaryLocator::locate("sh", noResources, {});
  ASSERT_TRUE(sh);
  // Either answer is right because systems differ in which of the two folders holds sh.
  EXPECT_TRUE(*sh == "/usr/bin/sh" || *sh == "/bin/sh") << *sh;
}

TEST_F(TarnBinaryLocatorTest, LocateOnPathSearchesOnlyPathsAbsoluteFolders) {
  auto onPath = home.home() / "onpath";
  auto here = home.home() / "here";
  tool(here, "tarn-tool");
  tool(here, "only-here");
  tool(onPath, "tarn-tool");
  // The working folder belongs to the whole process. It is saved before the change below and put
  // back on leaving the test, even by an exception, so later tests start where they expect.
  struct BackToFolder {
    fs::path saved = fs::current_path();
    ~BackToFolder() { fs::current_path(saved); }
  } restore;
  fs::current_path(here);
  // The empty entry, "." and "../here" lead to the folder holding both tools, so accepting any one
  // of them would find only-here.
  testsupport::ScopedEnv path("PATH", ":.:../here:" + onPath.string());
  EXPECT_EQ(TarnBinaryLocator::locateOnPath("tarn-tool"), onPath / "tarn-tool");
  EXPECT_EQ(TarnBinaryLocator::locateOnPath("only-here"), std::nullopt);
  EXPECT_EQ(TarnBinaryLocator::locateOnPath("onpath/tarn-tool"), std::nullopt);
  // Joined to a folder, an empty name would give the folder itself.
  EXPECT_EQ(TarnBinaryLocator::locateOnPath(""), std::nullopt);
}
