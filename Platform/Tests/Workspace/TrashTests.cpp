#include "Platform/Workspace/Trash.hpp"

#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>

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

// Another user, played by root: the tests run as root, which hands a folder to
// another uid with chown. Not root: nothing to play it with.
constexpr uid_t kOtherUser = 4242;

bool canPlayAnotherUser() { return ::geteuid() == 0; }

// A Trash folder's own status (a link is not followed).
struct stat trashFolderStatus(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A folder made by another user with the given mode.
void makeOthersFolder(const fs::path& path, mode_t mode) {
  fs::create_directories(path);
  ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// On a disk of its own (a tmpfs in this child's mount namespace), each layout of
// the disk's shared .Trash and the user's .Trash-<uid> sends the file to the Trash
// expected, and never into a folder another user made: a .Trash/<uid> that is a
// link to another user's folder, a folder another user owns, or one anyone may
// write to is passed over, as is a shared .Trash that is a link or lacks the
// sticky bit. Folders the trash makes are the user's and 0700.
TESTSUPPORT_CHILD_ENTRY_POINT(TrashOnAnotherDiskUsesOnlyTheUsersOwnFolders) {
  if (!canPlayAnotherUser()) GTEST_SKIP() << "needs root to hand folders to another user";
  const std::string uid = std::to_string(::getuid());
  enum class Into { sharedTrash, ownTrash, home };
  struct Case {
    std::string name;
    std::function<void(const fs::path& top, const fs::path& victim)> lay;
    Into into;
  };
  const auto sharedTrash = [](const fs::path& top) {
    fs::create_directory(top / ".Trash");
    ::chmod((top / ".Trash").c_str(), 01777);
  };
  const std::vector<Case> cases{
      {"shared Trash, no folder of the user's yet", [&](const fs::path& top, const fs::path&) { sharedTrash(top); },
       Into::sharedTrash},
      {"shared Trash, the user's folder a link to another user's",
       [&](const fs::path& top, const fs::path& victim) {
         sharedTrash(top);
         fs::create_directory_symlink(victim, top / ".Trash" / uid);
       },
       Into::ownTrash},
      {"shared Trash, the user's folder made by another user, mode 777",
       [&](const fs::path& top, const fs::path&) {
         sharedTrash(top);
         makeOthersFolder(top / ".Trash" / uid, 0777);
       },
       Into::ownTrash},
      {"shared Trash, the user's folder the user's but writable by all",
       [&](const fs::path& top, const fs::path&) {
         sharedTrash(top);
         fs::create_directory(top / ".Trash" / uid);
         ::chmod((top / ".Trash" / uid).c_str(), 0777);
       },
       Into::ownTrash},
      {"shared Trash, the user's files folder a link to another user's",
       [&](const fs::path& top, const fs::path& victim) {
         sharedTrash(top);
         fs::create_directory(top / ".Trash" / uid);
         ::chmod((top / ".Trash" / uid).c_str(), 0700);
         fs::create_directory_symlink(victim, top / ".Trash" / uid / "files");
       },
       Into::ownTrash},
      {"shared Trash a link to a sticky folder",
       [&](const fs::path& top, const fs::path&) {
         fs::create_directory(top / "elsewhere");
         ::chmod((top / "elsewhere").c_str(), 01777);
         fs::create_directory_symlink(top / "elsewhere", top / ".Trash");
       },
       Into::ownTrash},
      {"shared Trash without the sticky bit",
       [&](const fs::path& top, const fs::path&) {
         fs::create_directory(top / ".Trash");
         ::chmod((top / ".Trash").c_str(), 0777);
       },
       Into::ownTrash},
      {"own Trash a link to another user's folder",
       [&](const fs::path& top, const fs::path& victim) {
         fs::create_directory_symlink(victim, top / (".Trash-" + uid));
       },
       Into::home},
      {"own Trash made by another user",
       [&](const fs::path& top, const fs::path&) { makeOthersFolder(top / (".Trash-" + uid), 0777); }, Into::home},
      {"own Trash whose info folder is another user's",
       [&](const fs::path& top, const fs::path&) {
         fs::create_directory(top / (".Trash-" + uid));
         ::chmod((top / (".Trash-" + uid)).c_str(), 0700);
         makeOthersFolder(top / (".Trash-" + uid) / "info", 0777);
       },
       Into::home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::IsolatedHome home;
    testsupport::TempDir place;
    const fs::path top = place / "disk";
    fs::create_directory(top);
    ASSERT_TRUE(testsupport::mountSmallDisk(top, 1 << 20)) << "cannot mount a tmpfs here";
    const fs::path victim = top / "victim";
    makeOthersFolder(victim, 0777);
    c.lay(top, victim);
    const fs::path file = top / "inbox" / "report.txt";
    writeText(file, "quarter");

    const fs::path trashed = platform::moveToTrash(file);

    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readText(trashed), "quarter");
    EXPECT_TRUE(fs::is_empty(victim)) << "trashed into another user's folder";
    const fs::path expected = c.into == Into::sharedTrash ? top / ".Trash" / uid
                              : c.into == Into::ownTrash  ? top / (".Trash-" + uid)
                                                          : home.dataHome() / "Trash";
    EXPECT_EQ(trashed, expected / "files" / "report.txt");
    EXPECT_TRUE(fs::exists(infoFor(trashed)));
    if (c.into != Into::home && trashed.parent_path().parent_path() == expected) {
      for (const fs::path& made : {expected, expected / "files", expected / "info"}) {
        const struct stat st = trashFolderStatus(made);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
        EXPECT_EQ(st.st_uid, ::getuid()) << made;
      }
    }
    ::umount2(top.c_str(), MNT_DETACH);
  }
}

TEST(Trash, OnAnotherDiskOnlyTheUsersOwnFoldersAreUsed) {
  testsupport::runChildEntryWithOwnMounts("TrashOnAnotherDiskUsesOnlyTheUsersOwnFolders");
}

// A disk mounted on a folder is not trashed: where the disk it is on has no
// Trash to rename it into (here another user's), it would otherwise be copied
// whole into the home Trash and emptied.
TESTSUPPORT_CHILD_ENTRY_POINT(TrashRefusesAMountedDisk) {
  if (!canPlayAnotherUser()) GTEST_SKIP() << "needs root to hand a folder to another user";
  testsupport::IsolatedHome home;
  testsupport::TempDir place;
  const fs::path disk = place / "disk";
  fs::create_directory(disk);
  ASSERT_TRUE(testsupport::mountSmallDisk(disk, 1 << 20));
  ::chmod(disk.c_str(), 0700);
  makeOthersFolder(disk / (".Trash-" + std::to_string(::getuid())), 0700);
  const fs::path usb = disk / "usb";
  fs::create_directory(usb);
  ASSERT_TRUE(testsupport::mountSmallDisk(usb, 1 << 20));
  writeText(usb / "photo.jpg", "pixels");

  try {
    platform::moveToTrash(usb);
    ADD_FAILURE() << "a mounted disk was trashed";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::device_or_resource_busy) << error.what();
  }
  EXPECT_EQ(readText(usb / "photo.jpg"), "pixels");
  const fs::path files = home.dataHome() / "Trash" / "files";
  EXPECT_TRUE(!fs::exists(files) || fs::is_empty(files));
  ::umount2(usb.c_str(), MNT_DETACH);
  ::umount2(disk.c_str(), MNT_DETACH);
}

TEST(Trash, AMountedDiskIsNotTrashed) { testsupport::runChildEntryWithOwnMounts("TrashRefusesAMountedDisk"); }

// The home Trash's own folders are held to the same rule: a files/ or info/ that
// is a link, a file, a folder another user owns or one everyone may write to,
// is not written into; the item stays where it was and the error names the
// folder and what is wrong. Folders the user made under umask 002, which the
// group may write to, are the user's own and used.
TEST(Trash, HomeTrashFoldersThatAreNotTheUsersAreRefused) {
  enum class Put { link, file, othersFolder, mode };
  struct Case {
    std::string name;
    std::string folder;
    Put put;
    std::string reason;  // empty: the item is trashed
    fs::perms mode = fs::perms::none;
  };
  const auto groupWritable =
      fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_exec;
  for (const Case& c : std::vector<Case>{
           {"files a link", "files", Put::link, "it is a link"},
           {"info a link", "info", Put::link, "it is a link"},
           {"info a file", "info", Put::file, "it is not a folder"},
           {"files another user's", "files", Put::othersFolder, "another user owns it"},
           {"the Trash another user's", "", Put::othersFolder, "another user owns it"},
           {"files writable by everyone", "files", Put::mode, "other users may write to it", fs::perms::all},
           {"the Trash writable by everyone", "", Put::mode, "other users may write to it", fs::perms::all},
           {"all three 0775", "*", Put::mode, "", groupWritable}}) {
    SCOPED_TRACE(c.name);
    if (c.put == Put::othersFolder && !canPlayAnotherUser()) continue;
    testsupport::IsolatedHome home;
    const fs::path trash = home.dataHome() / "Trash";
    const fs::path victim = home.home() / "victim";
    fs::create_directories(trash);
    fs::create_directories(victim);
    switch (c.put) {
      case Put::link: fs::create_directory_symlink(victim, trash / c.folder); break;
      case Put::file: writeText(trash / c.folder, "not a folder"); break;
      case Put::othersFolder: makeOthersFolder(trash / c.folder, 0777); break;
      case Put::mode:
        fs::create_directories(trash / "files");
        fs::create_directories(trash / "info");
        for (const fs::path& folder : {trash, trash / "files", trash / "info"}) {
          if (c.folder == "*" || folder == (c.folder.empty() ? trash : trash / c.folder)) {
            fs::permissions(folder, c.mode);
          }
        }
        break;
    }
    const fs::path file = home.home() / "notes.txt";
    writeText(file, "keep");
    if (c.reason.empty()) {
      const fs::path trashed = platform::moveToTrash(file);
      EXPECT_EQ(trashed, trash / "files" / "notes.txt");
      EXPECT_EQ(readText(trashed), "keep");
      EXPECT_TRUE(fs::exists(infoFor(trashed)));
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    try {
      platform::moveToTrash(file);
      ADD_FAILURE() << "trashed into a folder that is not the user's";
    } catch (const std::system_error& e) {
      const fs::path named = c.folder.empty() ? trash : trash / c.folder;
      EXPECT_NE(std::string(e.what()).find("'" + named.string() + "': " + c.reason), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(file) && readText(file) == "keep");
    EXPECT_TRUE(fs::is_empty(victim));
  }
}

}  // namespace
