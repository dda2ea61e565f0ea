/*
 * Checks how file metadata is built in four ways: from given fields, by inspecting the disk, by
 * relocating an existing value, and from JSON. The first three standardize the path and derive its
 * parts, while JSON decoding keeps stored values even where they disagree. Tests that need real
 * items work in a temporary directory, and the others use made-up paths. A shared helper compares
 * the path and its four parts, so the same rules are applied to made, inspected and relocated
 * values.
 */
#include "Platform/Json/Json.hpp"
#include "ZivuZoveCore/Models/FlowFileMetadata.hpp"

#include "Platform/Files/FileMetadata.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

namespace zivuzove {
namespace {

using namespace std::chrono_literals;

class FlowFileMetadataTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the temporary directory goes before the home.
  testsupport::IsolatedHome home;
  testsupport::TempDir dir;
};

// Expected path strings in the order path, name, stem, extension, parent. The tables fill them by
// position, so reordering these fields would silently shift the expectations.
struct Parts {
  std::string path, name, stem, ext, parent;
};

void expectParts(const FlowFileMetadata& m, const Parts& p) {
  EXPECT_EQ(m.path, p.path);
  EXPECT_EQ(m.name, p.name);
  EXPECT_EQ(m.stem, p.stem);
  EXPECT_EQ(m.ext, p.ext);
  EXPECT_EQ(m.parentPath, p.parent);
}

TEST_F(FlowFileMetadataTest, PathPartsFollowTheRules) {
  // The extension starts at the last dot, so archive.tar.gz splits into "archive.tar" and "gz",
  // and its letter case is kept. A leading dot alone starts no extension, as .profile shows. A
  // trailing slash is dropped, and the root is its own name, stem and parent.
  const std::vector<std::pair<std::string, Parts>> rows = {
      {"/Users/me/Inbox/Q3 report.final.pdf",
       {"/Users/me/Inbox/Q3 report.final.pdf", "Q3 report.final.pdf", "Q3 report.final", "pdf", "/Users/me/Inbox"}},
      {"/Users/me/Photos", {"/Users/me/Photos", "Photos", "Photos", "", "/Users/me"}},
      {"/Users/me/Photos/", {"/Users/me/Photos", "Photos", "Photos", "", "/Users/me"}},
      {"/x/archive.tar.gz", {"/x/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "/x"}},
      {"/x/README", {"/x/README", "README", "README", "", "/x"}},
      {"/x/.profile", {"/x/.profile", ".profile", ".profile", "", "/x"}},
      {"/top.TXT", {"/top.TXT", "top.TXT", "top", "TXT", "/"}},
      {"/", {"/", "/", "/", "", "/"}},
  };
  for (const auto& [path, parts] : rows) expectParts(FlowFileMetadata::make({.path = path}), parts);
}

TEST_F(FlowFileMetadataTest, MakeKeepsAGivenNameAndClampsTheSize) {
  // A given name is kept as it is, but the stem still comes from the path: "b", not "other". The
  // negative size is raised to zero.
  const auto m = FlowFileMetadata::make({.path = "/a/b.txt", .name = "other.md", .sizeBytes = -1});
  EXPECT_EQ(m.name, "other.md");
  EXPECT_EQ(m.stem, "b");
  EXPECT_EQ(m.sizeBytes, 0);

  // The working directory belongs to the whole process, so it is saved and put back before the
  // check. The relative path has to be resolved inside make, while the temporary directory is
  // current; nothing creates sub/c.txt, so resolving cannot depend on the file being there.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto relative = FlowFileMetadata::make({.path = "sub/c.txt"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(relative.path, (dir.path() / "sub/c.txt").string());
}

TEST_F(FlowFileMetadataTest, InspectOfAMissingItem) {
  // Taken before the call so that the reported time can be bracketed between two clock readings. A
  // missing item gets the current time for both dates, and these must be equal, which two separate
  // clock readings would not guarantee.
  const auto before = platform::now();
  const auto m = FlowFileMetadata::inspect(dir / "nothing/here.pdf");
  EXPECT_EQ(m.sizeBytes, 0);
  EXPECT_EQ(m.createdDate, m.modifiedDate);
  EXPECT_GE(m.createdDate, before);
  EXPECT_LE(m.createdDate, platform::now());
  EXPECT_TRUE(m.finderTags.empty());
  EXPECT_FALSE(m.isDirectory);
  expectParts(m, {(dir / "nothing/here.pdf").string(), "here.pdf", "here", "pdf", (dir / "nothing").string()});
}

TEST_F(FlowFileMetadataTest, InspectStandardizesThePath) {
  // The single dot disappears and "b/.." cancels out, leaving /Users/me/a/c.txt. The second path
  // covers doubled and trailing slashes.
  const auto m = FlowFileMetadata::inspect("/Users/me/a/./b/../c.txt");
  EXPECT_EQ(m.path, "/Users/me/a/c.txt");
  EXPECT_EQ(m.parentPath, "/Users/me/a");
  EXPECT_EQ(FlowFileMetadata::inspect("/Users//me/x/").path, "/Users/me/x");
}

TEST_F(FlowFileMetadataTest, InspectReadsSizeDatesTagsAndFolderFlag) {
  const auto file = dir / "Invoice.PDF";
  testsupport::writeText(file, std::string(1234, 'x'));
  // The blank before "Work" and the empty entry between the two commas must both vanish, leaving
  // three tags.
  const std::string tags = "Red, Work,,Inbox";
  // Some file systems refuse user attributes, so the result is remembered and the tag check runs
  // just when the write succeeded. The length is passed explicitly, without a terminating null.
  const bool tagged = setxattr(file.c_str(), platform::kFinderTagsAttribute, tags.data(), tags.size(), 0) == 0;

  const auto m = FlowFileMetadata::inspect(file);
  EXPECT_EQ(m.sizeBytes, 1234);
  EXPECT_FALSE(m.isDirectory);
  // The one-second margins absorb differences between file timestamps and the system clock. The
  // 60-second limit below shows that a recent time was read and not a default date.
  EXPECT_LE(m.createdDate, m.modifiedDate + 1s);
  EXPECT_LE(m.modifiedDate, platform::now() + 1s);
  EXPECT_GT(m.modifiedDate, platform::now() - 60s);
  if (tagged) {
    EXPECT_EQ(m.finderTags, (std::vector<std::string>{"Red", "Work", "Inbox"}));
  } else {
    GTEST_LOG_(INFO) << "this file system takes no user extended attributes";
  }

  const auto folder = FlowFileMetadata::inspect(dir.path());
  EXPECT_TRUE(folder.isDirectory);
  EXPECT_TRUE(folder.finderTags.empty());
}

TEST_F(FlowFileMetadataTest, RelocatedKeepsEverythingButThePath) {
  // A date far in the past, with a modified date five seconds later, would expose a relocation
  // that took fresh dates from the clock or the disk.
  const auto created = platform::dateFromSeconds(1'000);
  const auto original = FlowFileMetadata::make({.path = "/in/Invoice.PDF",
                                                .sizeBytes = 77,
                                                .createdDate = created,
                                                .modifiedDate = created + 5s,
                                                .finderTags = {"Red"},
                                                .isDirectory = false});
  const auto moved = original.relocated("/out/2024/Invoice.PDF");
  EXPECT_EQ(moved.sizeBytes, 77);
  EXPECT_EQ(moved.createdDate, original.createdDate);
  EXPECT_EQ(moved.modifiedDate, original.modifiedDate);
  EXPECT_EQ(moved.finderTags, original.finderTags);
  expectParts(moved, {"/out/2024/Invoice.PDF", "Invoice.PDF", "Invoice", "PDF", "/out/2024"});
  // The new path is standardized as well: the dot and "x/.." drop out.
  EXPECT_EQ(original.relocated("/out/./x/../renamed.txt").path, "/out/renamed.txt");
}

TEST_F(FlowFileMetadataTest, JSONStoresWhatItFindsAndDerivesNothing) {
  // The stem "zzz" contradicts the path and the size is negative on purpose. Decoding must return
  // both unchanged, whereas make would give "b" and 0.
  const auto m = FlowFileMetadata::fromJSON(platform::parseJson(R"({"path":"/a/b.txt","name":"b.txt",
      "stem":"zzz","ext":"txt","parentPath":"/a","sizeBytes":-4,"createdDate":"2024-01-01T00:00:00Z",
      "modifiedDate":"2024-01-02T00:00:00Z","finderTags":["x"],"isDirectory":false})"));
  EXPECT_EQ(m.stem, "zzz");
  EXPECT_EQ(m.sizeBytes, -4);
  // Whole-second dates are used, so they survive being written and the full value can be compared.
  EXPECT_EQ(FlowFileMetadata::fromJSON(m.toJSON()), m);
  auto missing = m.toJSON();
  // An absent tag list is an error and is not read as an empty one.
  missing.erase("finderTags");
  EXPECT_THROW(FlowFileMetadata::fromJSON(missing), platform::JsonDecodeError);
}

TEST_F(FlowFileMetadataTest, FinderTagAttributeIsACommaSeparatedList) {
  EXPECT_EQ(platform::parseFinderTags(""), std::vector<std::string>{});
  EXPECT_EQ(platform::parseFinderTags("a"), std::vector<std::string>{"a"});
  // Blanks are trimmed at the ends of an entry but kept inside it, as in "c d". The empty entries
  // from the double and the trailing comma are dropped.
  EXPECT_EQ(platform::parseFinderTags(" a ,b,, c d ,"), (std::vector<std::string>{"a", "b", "c d"}));
}

}  // namespace
}  // namespace zivuzove
