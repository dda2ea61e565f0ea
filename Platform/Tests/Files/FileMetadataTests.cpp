#include "Platform/Files/FileMetadata.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A path to the tool finders is a program only if it could be started: a folder,
// a pipe or a device with execute bits set is passed over.
TEST(FileMetadataTest, AnExecutableFileIsARegularFileThatMayRun) {
  testsupport::TempDir dir;
  const fs::path tool = dir / "tool", plain = dir / "plain", folder = dir / "folder", pipe = dir / "pipe";
  testsupport::writeText(tool, "#!/bin/sh\n");
  fs::permissions(tool, fs::perms::owner_all);
  testsupport::writeText(plain, "#!/bin/sh\n");
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0755), 0);
  fs::create_symlink(tool, dir / "link-to-tool");
  fs::create_symlink(dir / "missing", dir / "dangling");

  struct Case {
    fs::path path;
    bool executable;
  } const cases[] = {
      {tool, true},  {dir / "link-to-tool", true}, {"/bin/sh", true},        {plain, false}, {folder, false},
      {pipe, false}, {dir / "dangling", false},    {dir / "missing", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isExecutableFile(c.path), c.executable) << c.path;
}

}  // namespace
