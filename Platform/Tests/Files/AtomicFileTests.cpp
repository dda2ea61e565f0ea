#include "Platform/Files/AtomicFile.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <system_error>

using namespace platform;
using testsupport::TempDir;

namespace {

mode_t modeOf(const std::filesystem::path& p) {
  struct stat st{};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileTest, WritesAndReplacesWholeContents) {
  TempDir dir;
  const auto file = dir / "data.json";
  writeFileAtomically(file, "first version, rather long");
  writeFileAtomically(file, "second");
  EXPECT_EQ(readFile(file), "second");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"data.json"});
}

TEST(AtomicFileTest, KeepsBinaryBytesAndEmptyFiles) {
  TempDir dir;
  const std::string bytes("a\0b\xff\n", 5);
  writeFileAtomically(dir / "bin", bytes);
  EXPECT_EQ(readFile(dir / "bin"), bytes);
  writeFileAtomically(dir / "empty", "");
  EXPECT_EQ(readFile(dir / "empty"), "");
}

TEST(AtomicFileTest, CreatesMissingFolders) {
  TempDir dir;
  const auto file = dir / "a/b/c/file.txt";
  writeFileAtomically(file, "x");
  EXPECT_EQ(readFile(file), "x");
  EXPECT_EQ(modeOf(dir / "a/b") & 0700, 0700u);
}

TEST(AtomicFileTest, WithoutCreateFoldersAMissingFolderIsAnError) {
  TempDir dir;
  EXPECT_THROW(writeFileAtomically(dir / "missing/file", "x", {.createFolders = false}),
               std::system_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(AtomicFileTest, PrivateFilesHaveMode0600EvenUnderAPermissiveUmask) {
  TempDir dir;
  const mode_t old = umask(0);
  writeFileAtomically(dir / "secret", "token", {.privateFile = true});
  writeFileAtomically(dir / "plain", "text");
  umask(old);
  EXPECT_EQ(modeOf(dir / "secret"), 0600u);
  EXPECT_EQ(modeOf(dir / "plain"), 0644u);
}

TEST(AtomicFileTest, ReplacingAPublicFileWithAPrivateOneTightensTheMode) {
  TempDir dir;
  writeFileAtomically(dir / "f", "public");
  writeFileAtomically(dir / "f", "private", {.privateFile = true});
  EXPECT_EQ(modeOf(dir / "f"), 0600u);
}

TEST(AtomicFileTest, FailureNamesThePathAndKeepsTheOldFile) {
  TempDir dir;
  // A folder in the way makes the final rename fail even for root.
  std::filesystem::create_directories(dir / "target/inner");
  try {
    writeFileAtomically(dir / "target", "new");
    FAIL() << "expected an error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find((dir / "target").string()), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "target/inner"));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"target"});
}

TEST(AtomicFileTest, ReadOnlyFolderThrowsAndKeepsTheOldFile) {
  TempDir dir;
  const auto folder = dir / "ro";
  writeFileAtomically(folder / "f", "old");
  // Root writes anywhere, so then the attempt runs in a child that drops to an
  // unprivileged user who owns the (read-only) folder.
  const uid_t nobody = 65534;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown((folder / "f").c_str(), nobody, nobody), 0);
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(3);
        try {
          writeFileAtomically(folder / "f", "new");
        } catch (const std::system_error& e) {
          _exit(std::string(e.what()).find((folder / "f").string()) != std::string::npos ? 0 : 2);
        }
        _exit(1);
      },
      testing::ExitedWithCode(0), "");
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(readFile(folder / "f"), "old");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, AFailedWriteRemovesTheTemporaryFile) {
  TempDir dir;
  writeFileAtomically(dir / "f", "old");
  // A file-size limit makes write() fail part-way, whoever runs the test.
  struct rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(writeFileAtomically(dir / "f", "much more than four bytes"), std::system_error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(readFile(dir / "f"), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, ReadFileOfMissingOrFolderIsNothing) {
  TempDir dir;
  EXPECT_FALSE(readFile(dir / "missing").has_value());
  EXPECT_FALSE(readFile(dir.path()).has_value());
}

}  // namespace
