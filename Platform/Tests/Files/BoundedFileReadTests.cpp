/*
 * Reads small files whole and expects an empty result for whatever is too large, missing, a link
 * not asked for, or no regular file.
 */
#include "Platform/Files/BoundedFileRead.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;
using testsupport::TempDir;

namespace {

TEST(BoundedFileReadTest, ReadsRegularFilesUpToTheLimitOnly) {
  TempDir dir;
  testsupport::writeText(dir / "ten", "0123456789");
  EXPECT_EQ(readBoundedFile(dir / "ten", {.maxBytes = 10}), "0123456789");
  EXPECT_FALSE(readBoundedFile(dir / "ten", {.maxBytes = 9}));
  testsupport::writeText(dir / "empty", "");
  // An empty file gives an empty string, which differs from the nullopt of a failed read.
  EXPECT_EQ(readBoundedFile(dir / "empty"), "");
  EXPECT_FALSE(readBoundedFile(dir / "missing"));
}

TEST(BoundedFileReadTest, LinksAreFollowedOnlyWhenAsked) {
  TempDir dir;
  testsupport::writeText(dir / "target", "data");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  EXPECT_FALSE(readBoundedFile(dir / "link"));
  EXPECT_EQ(readBoundedFile(dir / "link", {.followLinks = true}), "data");
}

TEST(BoundedFileReadTest, FoldersFifosAndDevicesAreRefusedWithoutBlocking) {
  TempDir dir;
  // The pipe has no writer, so an ordinary blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(readBoundedFile(dir / "fifo"));
  EXPECT_FALSE(readBoundedFile(dir.path()));
  // Links are allowed here, so that setting cannot cause the refusal.
  EXPECT_FALSE(readBoundedFile("/dev/zero", {.followLinks = true}));
}

}  // namespace
