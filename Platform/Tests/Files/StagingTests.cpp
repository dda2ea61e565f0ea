#include "Platform/Files/Staging.hpp"

#include "Platform/Files/HeldFolder.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace platform::fileops {
namespace {

namespace fs = std::filesystem;

TEST(Staging, NamesAreMarkedAndTold) {
  const std::string name = stagingNameBeside("report.pdf");
  EXPECT_TRUE(name.starts_with(".report.pdf.")) << name;
  EXPECT_TRUE(isStagingName(name)) << name;
  EXPECT_TRUE(isStagingName(stagingNameBeside(std::string(300, 'x')))) << "shortened to fit";
  for (const char* other :
       {".report.pdf.abcdefghij", "report.pdf.abcdefghij.zivuzove-partial", "..abcdefghij.zivuzove-partial",
        ".r.ABCDEFGHIJ.zivuzove-partial", ".r.abcdefghi.zivuzove-partial", ".r.abcdefghij.zivuzove-partia"}) {
    EXPECT_FALSE(isStagingName(other)) << other;
  }
}

// A child that makes a staged file and a staged folder, holds them, and says
// so through a pipe; the parent then kills it.
pid_t holdInChild(const fs::path& folder, const std::string& file, const std::string& dir) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    const int f = ::open((folder / file).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ::mkdir((folder / dir).c_str(), 0700);
    ::mkdir((folder / dir / "locked").c_str(), 0500);
    const int d = ::open((folder / dir).c_str(), O_RDONLY | O_DIRECTORY);
    const bool held = f >= 0 && d >= 0 && holdStaged(f) && holdStaged(d);
    (void)!::write(ready[1], held ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 'n';
  (void)!::read(ready[0], &answer, 1);
  ::close(ready[0]);
  return answer == 'y' ? child : -1;
}

// A sweep passes by what a live builder holds, and removes what a killed one
// left; what is not of this system's mark, or is no file or folder, stays.
TEST(Staging, ASweepRemovesOnlyWhatNoBuilderHolds) {
  testsupport::TempDir dir;
  const fs::path folder = dir.path();
  const std::string file = stagingNameBeside("big.bin"), staged = stagingNameBeside("Photos");
  testsupport::writeText(folder / ".notes.txt.abcdefghij", "mine");
  const std::string linkName = stagingNameBeside("link");
  fs::create_symlink("/nonexistent", folder / linkName);

  const pid_t builder = holdInChild(folder, file, staged);
  ASSERT_GT(builder, 0);
  const HeldFolder held = HeldFolder::open(folder);
  removeAbandonedStaging(held.descriptor());
  auto expected = std::vector<std::string>{file, staged, ".notes.txt.abcdefghij", linkName};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testsupport::namesIn(folder), expected);

  ::kill(builder, SIGKILL);
  ::waitpid(builder, nullptr, 0);
  removeAbandonedStaging(held.descriptor());
  expected = {".notes.txt.abcdefghij", linkName};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testsupport::namesIn(folder), expected);
}

// A builder that made its item just before a sweep took it finds it gone when
// it takes its lock, and makes another.
TEST(Staging, ABuilderWhoseItemWasSweptKnows) {
  testsupport::TempDir dir;
  const std::string name = stagingNameBeside("a.txt");
  const int fd = ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  removeAbandonedStaging(HeldFolder::open(dir.path()).descriptor());
  EXPECT_FALSE(holdStaged(fd));
  ::close(fd);
}

}  // namespace
}  // namespace platform::fileops
