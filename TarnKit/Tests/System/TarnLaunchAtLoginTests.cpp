/*
 * Checks that launching at login is switched by writing and removing a desktop entry in the
 * autostart folder, and that its state is read from the entry's content. The tests work in an
 * isolated home, and execArguments reads the Exec line back the way a session would, so the
 * writer's quoting is tested against an independent reader. One test runs this program again from
 * a folder with an awkward name. The rest covers the permission kinds and the permission answers.
 */
#include "TarnKit/System/TarnLaunchAtLogin.hpp"
#include "TarnKit/System/TarnPermissionCenter.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tarnkit;
namespace fs = std::filesystem;

namespace {

// The command line of a desktop entry as the session reads it when it starts the
// program with no files: the value, its "%%" as "%" and any other field code
// ("%f") expanded to nothing, then split by the quoting rules.
std::vector<std::string> execArguments(const fs::path& entry) {
  // Stays empty if the file cannot be loaded, has no Exec key or cannot be split, so a broken
  // entry shows up as a failed comparison.
  std::vector<std::string> arguments;
  GKeyFile* file = g_key_file_new();
  gchar* exec = nullptr;
  if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    // Undoes the key file's own backslash escapes, which lie outside the shell-like quoting
    // handled further down.
    exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
  }
  std::string line;
  // After a percent sign c moves on to the next character: "a%%b" gives "a%b" and "a%fb" gives
  // "ab". A lone percent at the end has to leave the loop at once, because the loop's own step
  // would carry c past the terminator.
  for (const char* c = exec != nullptr ? exec : ""; *c != '\0'; ++c) {
    if (*c != '%') {
      line += *c;
    } else if (*++c == '%') {
      line += '%';
    } else if (*c == '\0') {
      break;
    }
  }
  gchar** argv = nullptr;
  if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
    for (gchar** a = argv; *a != nullptr; ++a) arguments.emplace_back(*a);
    g_strfreev(argv);
  }
  g_free(exec);
  g_key_file_free(file);
  return arguments;
}

TEST(TarnLaunchAtLogin, TheAutostartEntryComesAndGoes) {
  testsupport::IsolatedHome home;
  const auto entry = home.configHome() / "autostart" / "com.tarnhouse.zivuzove.desktop";
  EXPECT_FALSE(TarnLaunchAtLogin::isEnabled());

  EXPECT_TRUE(TarnLaunchAtLogin::setEnabled(true));
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_TRUE(TarnLaunchAtLogin::isEnabled());
  // The session reads it as a program to start: this one.
  EXPECT_EQ(execArguments(entry), std::vector<std::string>{platform::executablePath()->string()});
  // The newlines on both sides make sure that a whole line matches and not a part of one.
  EXPECT_NE(testsupport::readText(entry).find("\nName=ZivuZove\n"), std::string::npos);

  EXPECT_TRUE(TarnLaunchAtLogin::setEnabled(true));  // again: still one entry, still on
  EXPECT_TRUE(TarnLaunchAtLogin::isEnabled());

  EXPECT_TRUE(TarnLaunchAtLogin::setEnabled(false));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(TarnLaunchAtLogin::isEnabled());
  EXPECT_TRUE(TarnLaunchAtLogin::setEnabled(false));  // off already
}

// The program's path goes into the entry as one argument, whatever characters it
// holds: the test program, linked into such a folder, runs the test above there.
TEST(TarnLaunchAtLogin, TheEntryNamesThisProgramWhateverItsPathHolds) {
  testsupport::TempDir dir;
  // Holds characters that mean something to a shell, to the Exec quoting rules or to the key file.
  // The "%f" would vanish as a field code if the percent sign were not doubled on writing.
  const auto folder = dir / "odd \"dir\" $HOME `id` \\ %f 'q';x";
  fs::create_directories(folder);
  const auto program = folder / "tarnkit_tests";
  std::error_code ec;
  // A hard link is a full name of the program file, while a symbolic one could be resolved back to
  // the original path. It cannot cross file systems, hence the skip below.
  fs::create_hard_link(*platform::executablePath(), program, ec);
  if (ec) GTEST_SKIP() << "cannot link the test program: " << ec.message();
  // Has to follow the name of the test above: by default GoogleTest counts a filter that matches
  // nothing as a success, so a rename would leave this check empty.
  const std::string filter = "--gtest_filter=TarnLaunchAtLogin.TheAutostartEntryComesAndGoes";
  const char* argv[] = {program.c_str(), filter.c_str(), nullptr};
  gint status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                           nullptr, nullptr, &status, nullptr));
  // True only for a normal exit with code 0, which the child gives when its own expectations hold.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
}

TEST(TarnLaunchAtLogin, AnEntryTheSessionWouldSkipCountsAsOff) {
  testsupport::IsolatedHome home;
  const auto entry = home.configHome() / "autostart" / "com.tarnhouse.zivuzove.desktop";
  const std::string head = "[Desktop Entry]\nType=Application\nName=ZivuZove\nExec=/bin/true\n";
  // The file exists in each of these cases, so its mere presence must not count as on. The first
  // row shows that the bare entry is enough, which pins the later refusals on the added line or
  // the missing group.
  const struct {
    std::string text;
    bool enabled;
  } cases[] = {
      {head, true},
      {head + "Hidden=true\n", false},
      {head + "Hidden=false\n", true},
      {head + "X-GNOME-Autostart-enabled=false\n", false},
      {"not a desktop entry", false},
      {"[Other Group]\nExec=/bin/true\n", false},
  };
  for (const auto& c : cases) {
    testsupport::writeText(entry, c.text);
    EXPECT_EQ(TarnLaunchAtLogin::isEnabled(), c.enabled) << c.text;
  }
}

TEST(TarnLaunchAtLogin, AFailedChangeAnswersFalse) {
  testsupport::IsolatedHome home;
  // A plain file under the folder's name makes it impossible to create the entry inside.
  testsupport::writeText(home.configHome() / "autostart", "a file where the folder should be");
  EXPECT_FALSE(TarnLaunchAtLogin::setEnabled(true));
  EXPECT_FALSE(TarnLaunchAtLogin::isEnabled());

  fs::remove(home.configHome() / "autostart");
  const auto entry = home.configHome() / "autostart" / "com.tarnhouse.zivuzove.desktop";
  // The subfolder matters: an empty folder could still be deleted by a general remove call, a
  // filled one cannot.
  fs::create_directories(entry / "in-the-way");  // a folder that cannot be removed as a file
  EXPECT_FALSE(TarnLaunchAtLogin::setEnabled(false));
}

TEST(TarnSystemPermissionKind, ListsItsKindsWithTheirSettingsPanes) {
  using K = TarnSystemPermissionKind;
  const auto all = platform::allCases<K>();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], K::accessibility);
  EXPECT_EQ(all[1], K::screenRecording);
  EXPECT_EQ(all[2], K::systemAudio);
  // Matched to the kinds by position, so it must keep the order checked above.
  const char* panes[] = {"Privacy_Accessibility", "Privacy_ScreenCapture", "Privacy_AudioCapture"};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(id(all[i]), platform::rawValue(all[i]));
    EXPECT_EQ(platform::fromRawValue<K>(id(all[i])), all[i]);
    EXPECT_EQ(settingsURL(all[i]), std::string("x-apple.systempreferences:com.apple.preference.security?") + panes[i]);
  }
  EXPECT_EQ(id(K::screenRecording), "screenRecording");
  EXPECT_EQ(platform::fromRawValue<K>("camera"), std::nullopt);
  // Raw names are compared with their case.
  EXPECT_EQ(platform::fromRawValue<K>("Accessibility"), std::nullopt);
}

TEST(TarnPermissionCenter, NothingIsGrantedHere) {
  EXPECT_FALSE(TarnPermissionCenter::isAccessibilityGranted(false));
  EXPECT_FALSE(TarnPermissionCenter::isAccessibilityGranted(true));
  EXPECT_FALSE(TarnPermissionCenter::isScreenRecordingGranted());
}

}  // namespace
