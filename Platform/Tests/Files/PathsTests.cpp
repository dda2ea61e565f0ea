/*
 * Checks how the standard folders are derived from environment variables, and how paths are tidied
 * by text. The variables and the current folder belong to the whole process, so each test changes
 * them through scoped objects whose order of declaration matters.
 */
#include "Platform/Files/Paths.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace platform;
using testsupport::IsolatedHome;
using testsupport::ScopedEnv;

namespace {

TEST(PathsTest, FollowsTheXDGVariables) {
  IsolatedHome home;
  EXPECT_EQ(paths::home(), home.home());
  EXPECT_EQ(paths::applicationSupport(), home.dataHome());
  EXPECT_EQ(paths::config(), home.configHome());
  EXPECT_EQ(paths::caches(), home.cacheHome());
}

TEST(PathsTest, FallsBackUnderHomeWhenVariablesAreUnsetEmptyOrRelative) {
  IsolatedHome home;
  // Declared after IsolatedHome so that these values override its own; each variable is unusable
  // in a different way.
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv config("XDG_CONFIG_HOME", "");
  ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
  EXPECT_EQ(paths::applicationSupport(), home.home() / ".local/share");
  EXPECT_EQ(paths::config(), home.home() / ".config");
  EXPECT_EQ(paths::caches(), home.home() / ".cache");
}

TEST(PathsTest, HomeComesFromThePasswordDatabaseWithoutHOME) {
  IsolatedHome isolated;
  ScopedEnv home("HOME", std::nullopt);
  const passwd* entry = getpwuid(getuid());
  // Without a password entry there is nothing to compare with, and reading pw_dir would
  // dereference null.
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(paths::home(), std::filesystem::path(entry->pw_dir));
}

TEST(PathsTest, TemporaryFollowsTMPDIR) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp/zz");
    EXPECT_EQ(paths::temporary(), "/var/tmp/zz");
  }
  ScopedEnv tmp("TMPDIR", std::nullopt);
  EXPECT_EQ(paths::temporary(), "/tmp");
}

}  // namespace

namespace {

// A temporary folder that is the current folder while alive.
struct TempDirAndCwd {
  testsupport::TempDir dir;
  // Saved before the constructor body changes folder. The destructor body goes back before the
  // members are destroyed, so dir is no longer the current folder when it is removed.
  std::filesystem::path saved = std::filesystem::current_path();
  TempDirAndCwd() { std::filesystem::current_path(dir.path()); }
  ~TempDirAndCwd() { std::filesystem::current_path(saved); }
};

TEST(PathsTest, StandardizedResolvesDotsByTextAlone) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/./b/../c", "/a/c"}, {"/a//b/", "/a/b"}, {"/", "/"},
      {"/a/b/..", "/a"},       {"/..", "/"},       {"/a/.hidden/./f", "/a/.hidden/f"},
  };
  for (const auto& c : cases) EXPECT_EQ(paths::standardized(c.in), c.out) << c.in;

  // Relative paths count from the current folder; links are not followed.
  TempDirAndCwd here;
  std::filesystem::create_directory_symlink("/usr", here.dir.path() / "link");
  // By text, "x/.." and "link/.." cancel out and leave "y"; following the link to /usr would give
  // "/y" instead.
  EXPECT_EQ(paths::standardized("x/../link/../y"), here.dir.path() / "y");
}

}  // namespace
