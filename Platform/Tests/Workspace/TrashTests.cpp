#include "Platform/Workspace/Trash.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

fs::path infoFor(const fs::path& trashed) {
  return trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo");
}

// "2026-12-14T16:48:28" and a line break: local time without a zone.
bool isLocalTimestamp(const std::string& text) {
  const std::string shape = "dddd-dd-ddTdd:dd:dd\n";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

TEST(Trash, FileGoesToFilesWithItsTrashInfo) {
  testsupport::IsolatedHome home;
  auto file = home.home() / "Inbox" / "Q3 report%.pdf";
  writeText(file, "quarter");

  fs::path trashed = platform::moveToTrash(file);

  EXPECT_EQ(trashed, home.dataHome() / "Trash" / "files" / "Q3 report%.pdf");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(readText(trashed), "quarter");
  std::string info = readText(infoFor(trashed));
  std::string expectedStart =
      "[Trash Info]\nPath=" + (home.home() / "Inbox").string() + "/Q3%20report%25.pdf\nDeletionDate=";
  ASSERT_EQ(info.substr(0, expectedStart.size()), expectedStart) << info;
  std::string date = info.substr(expectedStart.size());
  EXPECT_TRUE(isLocalTimestamp(date)) << date;
  EXPECT_EQ(fs::status(home.dataHome() / "Trash" / "files").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Trash, SameNameTwiceGetsTwoEntries) {
  testsupport::IsolatedHome home;
  writeText(home.home() / "a" / "notes.txt", "first");
  writeText(home.home() / "b" / "notes.txt", "second");

  fs::path first = platform::moveToTrash(home.home() / "a" / "notes.txt");
  fs::path second = platform::moveToTrash(home.home() / "b" / "notes.txt");

  EXPECT_NE(first, second);
  EXPECT_EQ(second.filename(), "notes.2.txt");
  EXPECT_EQ(readText(first), "first");
  EXPECT_EQ(readText(second), "second");
  EXPECT_NE(readText(infoFor(second)).find("Path=" + (home.home() / "b" / "notes.txt").string()), std::string::npos);
}

TEST(Trash, FoldersAndLinksMoveWhole) {
  testsupport::IsolatedHome home;
  writeText(home.home() / "Project" / "src" / "main.c", "int main;");
  fs::create_symlink(home.home() / "Project", home.home() / "link");

  fs::path folder = platform::moveToTrash(home.home() / "Project");
  EXPECT_EQ(readText(folder / "src" / "main.c"), "int main;");

  fs::path link = platform::moveToTrash(home.home() / "link");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.home() / "link")));
}

TEST(Trash, MissingItemFailsAndLeavesNoRecord) {
  testsupport::IsolatedHome home;
  EXPECT_THROW(platform::moveToTrash(home.home() / "nothing.txt"), std::system_error);
  auto info = home.dataHome() / "Trash" / "info";
  EXPECT_TRUE(!fs::exists(info) || fs::is_empty(info));
}

}  // namespace
