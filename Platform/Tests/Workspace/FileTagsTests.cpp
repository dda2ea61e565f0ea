/*
 * Writes tags to files and folders under an IsolatedHome, reads them back, and examines the
 * user.xdg.tags attribute from outside with getfattr, setxattr and getxattr. Together the tests
 * fix the stored form: names joined by commas, and no attribute at all for an empty list.
 */
#include "Platform/Workspace/FileTags.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using platform::readFileTags;
using platform::writeFileTags;

// What getfattr, the tool other programs' users would reach for, sees on the file.
std::string getfattrValue(const std::filesystem::path& path) {
  // Only the raw value is printed, ready to compare. Error output is discarded, so a missing
  // attribute comes back as an empty string.
  std::string command = "getfattr --only-values -n user.xdg.tags '" + path.string() + "' 2>/dev/null";
  // A stream from popen must be closed with pclose, which also waits for the command to end.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  // fgets takes at most 255 characters a call, so longer values are put together from several
  // reads.
  std::array<char, 256> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

TEST(FileTags, WrittenTagsAreReadBackAndVisibleToGetfattr) {
  testsupport::IsolatedHome home;
  auto file = home.home() / "report.pdf";
  testsupport::writeText(file, "x");

  writeFileTags(file, {"Work", "Red", "çalışma"});
  EXPECT_EQ(readFileTags(file), (std::vector<std::string>{"Work", "Red", "çalışma"}));
  EXPECT_EQ(getfattrValue(file), "Work,Red,çalışma");
}

TEST(FileTags, FoldersCarryTagsToo) {
  testsupport::IsolatedHome home;
  auto folder = home.home() / "Photos";
  std::filesystem::create_directories(folder);
  writeFileTags(folder, {"Blue"});
  EXPECT_EQ(readFileTags(folder), std::vector<std::string>{"Blue"});
}

TEST(FileTags, ReadingSkipsEmptyPiecesWrittenByOthers) {
  testsupport::IsolatedHome home;
  auto file = home.home() / "a.txt";
  testsupport::writeText(file, "x");
  // The leading, doubled and trailing commas each produce an empty piece. writeFileTags refuses
  // empty names, so the value is stored directly.
  std::string stored = ",Work,,Red,";
  ASSERT_EQ(setxattr(file.c_str(), "user.xdg.tags", stored.data(), stored.size(), 0), 0);
  EXPECT_EQ(readFileTags(file), (std::vector<std::string>{"Work", "Red"}));
}

TEST(FileTags, NoAttributeMeansNoTagsAndEmptyListRemovesIt) {
  testsupport::IsolatedHome home;
  auto file = home.home() / "a.txt";
  testsupport::writeText(file, "x");
  EXPECT_TRUE(readFileTags(file).empty());

  writeFileTags(file, {"Work"});
  writeFileTags(file, {});
  EXPECT_TRUE(readFileTags(file).empty());
  // A size of 0 only asks for the value's length. An attribute left behind with an empty value
  // would give 0, so a negative result proves that it is gone.
  EXPECT_LT(getxattr(file.c_str(), "user.xdg.tags", nullptr, 0), 0);
  writeFileTags(file, {});  // removing what is not there is fine
}

TEST(FileTags, NamesThatTheStoredFormCannotHoldAreRefusedBeforeWriting) {
  testsupport::IsolatedHome home;
  auto file = home.home() / "a.txt";
  testsupport::writeText(file, "x");
  writeFileTags(file, {"Keep"});
  // Stored as it is, "a,b" would read back as two tags. One bad name refuses the whole list,
  // including the valid "Work" before it.
  EXPECT_THROW(writeFileTags(file, {"Work", "a,b"}), std::invalid_argument);
  EXPECT_THROW(writeFileTags(file, {""}), std::invalid_argument);
  // The earlier tag survives, so the names are checked before the attribute is touched.
  EXPECT_EQ(readFileTags(file), std::vector<std::string>{"Keep"});
}

TEST(FileTags, MissingItemFailsNamingThePath) {
  testsupport::IsolatedHome home;
  auto missing = home.home() / "gone.txt";
  try {
    // A missing file is an error, whereas an existing file without the attribute simply has no
    // tags.
    readFileTags(missing);
    FAIL() << "reading tags of a missing file succeeded";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos);
  }
  EXPECT_THROW(writeFileTags(missing, {"Work"}), std::system_error);
}

}  // namespace
