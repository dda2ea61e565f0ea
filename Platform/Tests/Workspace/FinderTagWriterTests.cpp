/*
 * Writes tags with writeFinderTags, reads them back with readFinderTags, and checks the stored
 * user.xdg.tags attribute through getfattr and getxattr. Each test works on its own item under an
 * IsolatedHome. A successful write replaces the whole list, an empty list removes the attribute,
 * and a refused write leaves the earlier tags in place.
 */
#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Files/FinderTagWriter.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using platform::readFinderTags;
using platform::writeFinderTags;

// What getfattr, the tool other programs' users would reach for, sees on the file.
std::string getfattrValue(const std::filesystem::path& path) {
  // With errors discarded, a file that lacks the attribute yields empty output rather than a
  // message that could be taken for a value.
  return testsupport::commandOutput("getfattr --only-values -n user.xdg.tags '" + path.string() + "' 2>/dev/null");
}

TEST(FinderTagWriter, WrittenTagsAreReadBackAndVisibleToGetfattr) {
  testsupport::IsolatedHome home;
  auto file = home.home() / "report.pdf";
  testsupport::writeText(file, "x");

  writeFinderTags(file, {"Work", "Red", "çalışma"});
  EXPECT_EQ(readFinderTags(file), (std::vector<std::string>{"Work", "Red", "çalışma"}));
  // The outside view shows what the read-back cannot: the separator is a bare comma and the
  // non-ASCII name is stored as plain UTF-8.
  EXPECT_EQ(getfattrValue(file), "Work,Red,çalışma");
}

TEST(FinderTagWriter, FoldersCarryTagsToo) {
  testsupport::IsolatedHome home;
  auto folder = home.home() / "Photos";
  std::filesystem::create_directories(folder);
  writeFinderTags(folder, {"Blue"});
  EXPECT_EQ(readFinderTags(folder), std::vector<std::string>{"Blue"});
}

TEST(FinderTagWriter, NoAttributeMeansNoTagsAndEmptyListRemovesIt) {
  testsupport::IsolatedHome home;
  auto file = home.home() / "a.txt";
  testsupport::writeText(file, "x");
  EXPECT_TRUE(readFinderTags(file).empty());

  writeFinderTags(file, {"Work"});
  writeFinderTags(file, {});
  EXPECT_TRUE(readFinderTags(file).empty());
  // Reading back an empty list could also mean an empty value was stored; a negative result here
  // rules that out, since an empty value has length 0.
  EXPECT_LT(getxattr(file.c_str(), "user.xdg.tags", nullptr, 0), 0);
  writeFinderTags(file, {});  // removing what is not there is fine
}

TEST(FinderTagWriter, NamesThatTheStoredFormCannotHoldAreRefusedBeforeWriting) {
  testsupport::IsolatedHome home;
  auto file = home.home() / "a.txt";
  testsupport::writeText(file, "x");
  writeFinderTags(file, {"Keep"});
  // The comma separates stored names, so "a,b" would turn into two tags; the valid "Work" is not
  // written either.
  EXPECT_THROW(writeFinderTags(file, {"Work", "a,b"}), std::invalid_argument);
  EXPECT_THROW(writeFinderTags(file, {""}), std::invalid_argument);
  // A name made only of spaces is refused just like an empty one.
  EXPECT_THROW(writeFinderTags(file, {"  "}), std::invalid_argument);
  EXPECT_EQ(readFinderTags(file), std::vector<std::string>{"Keep"});
}

TEST(FinderTagWriter, MissingItemFailsNamingThePath) {
  testsupport::IsolatedHome home;
  auto missing = home.home() / "gone.txt";
  try {
    // The call sits in a try block because the message is checked too, not just the exception
    // type.
    writeFinderTags(missing, {"Work"});
    FAIL() << "writing tags of a missing file succeeded";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos);
  }
}

}  // namespace
