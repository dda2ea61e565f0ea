/*
 * Tests how the account manager picks its gateway address and token files, keeps tokens per
 * gateway in JSON, and builds the app header and portal addresses. Most cases share a fixture that
 * clears the relevant environment variables and points the manager at a folder that does not exist
 * yet, so a test can tell what a save created. They drive the public calls and then inspect file
 * text, modes, inodes and directory events directly. Environment, umask and main bundle belong to
 * the whole process, so changes to them are scoped or undone by hand.
 */
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Json/Json.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace tarnkit;
using testsupport::IsolatedHome;
using testsupport::readText;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeText;

namespace {

namespace fs = std::filesystem;

// Returns the permission bits without the file type that st_mode also carries. If stat fails, the
// zeroed struct makes the result 0, so a comparison with 0600 or 0700 fails as well.
mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

using testsupport::namesIn;

// Keeps the process's umask for the life of the object.
class ScopedUmask {
 public:
  // umask sets the new mask and returns the one it replaces, which is the value the destructor
  // puts back.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

class TarnCreditsAccountManagerTest : public ::testing::Test {
 protected:
  IsolatedHome home;
  // Without these, a value from the machine running the tests would win over the defaults that
  // several tests expect. A test that needs a value nests its own ScopedEnv in a block, and the
  // unset state is back when the block ends.
  ScopedEnv api{"TARNHOUSE_API_URL", std::nullopt};
  ScopedEnv accountDir{"TARNHOUSE_ACCOUNT_DIR", std::nullopt};
  ScopedEnv olderDir{"ZIVUVEDEZIV_ACCOUNT_DIR", std::nullopt};
  TempDir folder;

  // With a directory given and legacy left out, the manager has no older file at all, not the
  // default one. The acct folder is not created here; the blank-token test depends on its being
  // absent until something is saved.
  TarnCreditsAccountManager managerFor(std::optional<std::string> gateway,
                                       std::optional<fs::path> legacy = std::nullopt) {
    return TarnCreditsAccountManager({.accountDirectory = folder.path() / "acct",
                                      .legacyVovDirectory = legacy,
                                      .gatewayURLOverride = std::move(gateway)});
  }
  fs::path accountFile() const { return folder.path() / "acct" / "account.json"; }
};

// ---- gateway address ------------------------------------------------------------------

TEST_F(TarnCreditsAccountManagerTest, GatewayAddressCandidatesInOrder) {
  const std::string builtIn(TarnCreditsAccountManager::defaultGatewayURL);
  EXPECT_EQ(TarnCreditsAccountManager::resolvedGatewayURL(), builtIn);
  // The whitespace has to go before the slash, because here the slash is not the last character
  // until the trailing space and newline are gone.
  EXPECT_EQ(TarnCreditsAccountManager::resolvedGatewayURL(" \thttps://gw.example.test/ \n"), "https://gw.example.test");

  // The stored default is used when neither override nor environment gives a value. Both of its
  // trailing slashes are dropped, not just one.
  platform::UserDefaults::standard().set(std::string(TarnCreditsAccountManager::gatewayURLDefaultsKey),
                                         " https://defaults.test// ");
  EXPECT_EQ(TarnCreditsAccountManager::resolvedGatewayURL(), "https://defaults.test");
  {
    // The environment outranks the stored default, and a usable override outranks the environment,
    // which completes the order: override, environment, stored default, built-in address.
    ScopedEnv env("TARNHOUSE_API_URL", "https://env.test/");
    EXPECT_EQ(TarnCreditsAccountManager::resolvedGatewayURL(), "https://env.test");
    EXPECT_EQ(TarnCreditsAccountManager::resolvedGatewayURL("   "), "https://env.test")
        << "a blank override is skipped";
    EXPECT_EQ(TarnCreditsAccountManager::resolvedGatewayURL("http://override.test"), "http://override.test");
  }
  {
    ScopedEnv blank("TARNHOUSE_API_URL", " \n ");
    EXPECT_EQ(TarnCreditsAccountManager::resolvedGatewayURL(), "https://defaults.test");
  }
  // A lone slash is not blank, so it is chosen ahead of the stored default and stripped
  // afterwards. The result is an empty address, not the next candidate.
  EXPECT_EQ(TarnCreditsAccountManager::resolvedGatewayURL("/"), "") << "only slashes leave nothing";
}

// ---- where the files are ---------------------------------------------------------------

TEST_F(TarnCreditsAccountManagerTest, AccountFilesChosenOnceFromArgumentsEnvironmentOrDefaults) {
  const fs::path support = home.dataHome();
  const fs::path defaultFile = support / "Tarnhouse" / "account.json";
  const fs::path defaultOlder = support / "com.tarnholdVOV.tarnholdVOV" / "account.json";

  TarnCreditsAccountManager given({.accountDirectory = "/a", .legacyVovDirectory = "/b"});
  EXPECT_EQ(given.primaryAccountFile(), fs::path("/a/account.json"));
  EXPECT_EQ(given.legacyVovAccountFile(), fs::path("/b/account.json"));
  // Naming an account directory switches off the default older folder, so a custom location is not
  // mixed with the user's real older file.
  EXPECT_EQ(TarnCreditsAccountManager({.accountDirectory = "/a"}).legacyVovAccountFile(), std::nullopt);

  TarnCreditsAccountManager plain;
  EXPECT_EQ(plain.primaryAccountFile(), defaultFile);
  EXPECT_EQ(plain.legacyVovAccountFile(), defaultOlder);
  {
    // The trailing space stays part of the folder name: unlike gateway addresses, this path is not
    // trimmed. A folder from the environment also means there is no older file.
    ScopedEnv env("TARNHOUSE_ACCOUNT_DIR", "/from/env ");
    TarnCreditsAccountManager manager;
    EXPECT_EQ(manager.primaryAccountFile(), fs::path("/from/env /account.json")) << "used as it stands";
    EXPECT_EQ(manager.legacyVovAccountFile(), std::nullopt);
  }
  {
    ScopedEnv env("ZIVUVEDEZIV_ACCOUNT_DIR", "/older");
    EXPECT_EQ(TarnCreditsAccountManager().primaryAccountFile(), fs::path("/older/account.json"));
    // The older variable is still set to /older here. A first variable that is present but blank
    // ends the search and leads to the defaults, so the older variable is not consulted.
    ScopedEnv blank("TARNHOUSE_ACCOUNT_DIR", "  ");
    TarnCreditsAccountManager manager;
    EXPECT_EQ(manager.primaryAccountFile(), defaultFile) << "a set but blank first variable means the defaults";
    EXPECT_EQ(manager.legacyVovAccountFile(), defaultOlder);
  }
}

// ---- the token file ---------------------------------------------------------------------

TEST_F(TarnCreditsAccountManagerTest, SavesReadsAndClearsInTheSharedFileFormat) {
  auto manager = managerFor("https://gw.test");
  EXPECT_EQ(manager.savedToken(), std::nullopt);
  manager.saveToken("  tok-1 \n");
  EXPECT_EQ(manager.savedToken(), "tok-1");
  // The exact text matters because other apps share the file: two-space indent, a space before the
  // colon, escaped slashes and no final newline. The key is "account-token " followed by the
  // gateway address, and the token is stored trimmed.
  EXPECT_EQ(readText(accountFile()), "{\n  \"account-token https:\\/\\/gw.test\" : \"tok-1\"\n}");
  manager.clearLocalToken();
  EXPECT_EQ(manager.savedToken(), std::nullopt);
  // Clearing removes the member but leaves the file behind as an empty object.
  EXPECT_EQ(platform::parseJson(readText(accountFile())), platform::Json::object());
}

TEST_F(TarnCreditsAccountManagerTest, TokensOfOtherGatewaysAndUnknownMembersAreKept) {
  writeText(accountFile(), R"({"other member":"kept"})");
  auto first = managerFor("https://one.test");
  auto second = managerFor("https://two.test/");
  first.saveToken("one");
  second.saveToken("two");
  EXPECT_EQ(first.savedToken(), "one");
  EXPECT_EQ(second.savedToken(), "two");
  first.clearLocalToken();
  EXPECT_EQ(first.savedToken(), std::nullopt);
  EXPECT_EQ(second.savedToken(), "two");
  // Decoding to a map makes the comparison independent of member order. The unknown member must
  // survive two saves and one clear, so each change has to start from the file's current content.
  auto map = platform::decodeJson<std::map<std::string, std::string>>(platform::parseJson(readText(accountFile())));
  EXPECT_EQ(map,
            (std::map<std::string, std::string>{{"account-token https://two.test", "two"}, {"other member", "kept"}}));
}

TEST_F(TarnCreditsAccountManagerTest, ABlankTokenInTheFileFallsBackToTheOlderFile) {
  TempDir older;
  // The key exists but its value is only spaces, which counts as no token. The older file is then
  // read, and its value is trimmed too.
  writeText(accountFile(), R"({"account-token https:\/\/gw.test":"   "})");
  writeText(older / "account.json", R"({"account-token https:\/\/gw.test":"  older-token \n"})");
  EXPECT_EQ(managerFor("https://gw.test", older.path()).savedToken(), "older-token");
}

TEST_F(TarnCreditsAccountManagerTest, DamagedFilesReadAsNoToken) {
  auto manager = managerFor("https://gw.test");
  // Four kinds of damage: text that is not JSON, an array at the top level, a number where the
  // token string belongs, and an empty file.
  for (const char* content : {"not json", R"(["a"])", R"({"account-token https:\/\/gw.test":5})", ""}) {
    writeText(accountFile(), content);
    EXPECT_EQ(manager.savedToken(), std::nullopt) << content;
  }
}

TEST_F(TarnCreditsAccountManagerTest, SavingKeepsBothFilesInStep) {
  TempDir older;
  // The vov folder does not exist yet, so the save has to create it before it can write the second
  // copy.
  auto manager = managerFor("https://gw.test", older.path() / "vov");
  manager.saveToken("t");
  EXPECT_EQ(readText(accountFile()), readText(older / "vov" / "account.json"));
  manager.clearLocalToken();
  EXPECT_EQ(platform::parseJson(readText(older / "vov" / "account.json")), platform::Json::object());
}

TEST_F(TarnCreditsAccountManagerTest, ABlankTokenChangesNoFile) {
  auto manager = managerFor("https://gw.test");
  // The token trims to nothing, and the save stops before it creates even the folder.
  manager.saveToken("\n\r\n");
  EXPECT_FALSE(fs::exists(folder.path() / "acct"));
}

TEST_F(TarnCreditsAccountManagerTest, ClearingAnAbsentKeyLeavesTheFileUntouched) {
  writeText(accountFile(), R"({"account-token https:\/\/elsewhere":"x"})");
  struct stat before {};
  ::stat(accountFile().c_str(), &before);
  // The pause makes a rewrite visible in the modification time, which could otherwise fall within
  // the same clock tick. The inode check catches a replacement by rename, and the time check
  // catches a write in place.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  managerFor("https://gw.test").clearLocalToken();
  struct stat after {};
  ::stat(accountFile().c_str(), &after);
  EXPECT_EQ(readText(accountFile()), R"({"account-token https:\/\/elsewhere":"x"})");
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

TEST_F(TarnCreditsAccountManagerTest, SavingOverADamagedFileReplacesItPrivately) {
  // With a mask of 0 nothing is filtered from the mode, so the 0600 expected below must be asked
  // for by the code itself. The old file's 0644 must not carry over either.
  ScopedUmask open(0);
  writeText(accountFile(), "garbage");
  ::chmod(accountFile().c_str(), 0644);
  managerFor("https://gw.test").saveToken("new");
  EXPECT_EQ(platform::parseJson(readText(accountFile())), platform::Json({{"account-token https://gw.test", "new"}}));
  EXPECT_EQ(modeOf(accountFile()), 0600);
  EXPECT_EQ(namesIn(folder.path() / "acct"), std::vector<std::string>{"account.json"}) << "no temporary file left";
}

TEST_F(TarnCreditsAccountManagerTest, AFolderMadeHereIsPrivateAndTheFileIsNeverChangedAfterCreation) {
  ScopedUmask open(0);  // what the process's umask would otherwise let through
  int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);

  auto manager = TarnCreditsAccountManager(
      {.accountDirectory = folder.path() / "new" / "acct", .gatewayURLOverride = "https://gw.test"});
  manager.saveToken("first");
  const fs::path created = folder.path() / "new" / "acct";
  EXPECT_EQ(modeOf(created), 0700);
  EXPECT_EQ(modeOf(created / "account.json"), 0600);

  // Every later write: a new file created 0600 and renamed into place, with no
  // permission change on any file in the folder at any time.
  ASSERT_GE(::inotify_add_watch(watcher, created.c_str(), IN_ATTRIB | IN_CREATE | IN_MOVED_TO), 0);
  manager.saveToken("second");
  std::vector<std::string> attributeChanges;
  int creations = 0;
  alignas(inotify_event) char buffer[4096];
  // The descriptor is non-blocking, so read returns -1 once the queued events are used up, and
  // that ends the loop. One read can return several events.
  for (ssize_t n; (n = ::read(watcher, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      if (event->mask & IN_ATTRIB) attributeChanges.push_back(event->len ? event->name : "(folder)");
      if (event->mask & IN_CREATE) ++creations;
      // Events vary in size: the name follows the fixed part and takes event->len bytes, padding
      // included. An event about the watched folder itself has length 0 and no name.
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watcher);
  // The watch was added after the first save, so this single creation is the temporary file of the
  // second save.
  EXPECT_EQ(creations, 1);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(attributeChanges.empty()) << attributeChanges.front();
  EXPECT_EQ(modeOf(created), 0700);
  EXPECT_EQ(modeOf(created / "account.json"), 0600);
  EXPECT_EQ(manager.savedToken(), "second");
}

TEST_F(TarnCreditsAccountManagerTest, AFolderThatAlreadyExistsKeepsItsPermissions) {
  const fs::path shared = folder.path() / "shared";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 0755);
  TarnCreditsAccountManager({.accountDirectory = shared, .gatewayURLOverride = "https://gw.test"}).saveToken("t");
  EXPECT_EQ(modeOf(shared), 0755) << "a folder the user named is not this code's to change";
  EXPECT_EQ(modeOf(shared / "account.json"), 0600);

  // The default folder is shared by the suite for other files too.
  const fs::path tarnhouse = home.dataHome() / "Tarnhouse";
  fs::create_directories(tarnhouse);
  ::chmod(tarnhouse.c_str(), 0751);
  TarnCreditsAccountManager({.gatewayURLOverride = "https://gw.test"}).saveToken("t");
  EXPECT_EQ(modeOf(tarnhouse), 0751);
  EXPECT_EQ(modeOf(tarnhouse / "account.json"), 0600);
  // One save through the default locations writes both folders. The existing one keeps 0751, while
  // the older one is new and gets 0700.
  EXPECT_EQ(modeOf(home.dataHome() / "com.tarnholdVOV.tarnholdVOV"), 0700) << "made here, so private";
}

TEST_F(TarnCreditsAccountManagerTest, AnUnwritableFolderLosesNothingAndReportsNothing) {
  auto manager = managerFor("https://gw.test");
  manager.saveToken("old");
  {
    const testsupport::ScopedUnwritable unwritable(folder.path() / "acct");
    if (!unwritable.binds()) GTEST_SKIP() << "neither permissions nor the immutable attribute bind here";
    manager.saveToken("new");
  }
  EXPECT_EQ(manager.savedToken(), "old");
}

TEST_F(TarnCreditsAccountManagerTest, ConcurrentSavesLeaveAValidFile) {
  auto manager = managerFor("https://gw.test");
  std::vector<std::jthread> writers;
  for (int i = 0; i < 8; ++i) writers.emplace_back([&manager, i] { manager.saveToken("t" + std::to_string(i)); });
  // Destroying a jthread joins it, so all eight saves have finished before the token is read. Any
  // of them may be the last, hence the check of just the first letter.
  writers.clear();
  auto token = manager.savedToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(token->front(), 't');
}

// ---- app header and portal pages --------------------------------------------------------

TEST_F(TarnCreditsAccountManagerTest, AppHeaderNamesTheAppAndItsShortVersion) {
  // The override replaces the main bundle for the whole process, so the original is kept here and
  // put back on the last line.
  const platform::BundleInfo original = platform::Bundle::main().info();
  const auto resources = platform::Bundle::main().resourcesFolder();
  platform::Bundle::overrideMain({.name = " Notes ", .shortVersion = "2.1.0\n", .build = "7", .identifier = "x"},
                                 resources);
  EXPECT_EQ(TarnCreditsAccountManager::currentAppHeader(), "Notes/2.1.0 macOS");
  platform::Bundle::overrideMain({.name = "", .shortVersion = std::nullopt, .build = std::nullopt, .identifier = "x"},
                                 resources);
  // An empty name falls back to the process name, and a missing version to 1.0.0.
  EXPECT_EQ(TarnCreditsAccountManager::currentAppHeader(), platform::processName() + "/1.0.0 macOS");
  platform::Bundle::overrideMain(original, resources);
}

TEST(TarnCreditsPortalTest, PagesPerLanguage) {
  using M = TarnCreditsAccountManager;
  // Turkish has its own page names at the root of the portal. German, like English, gets the pages
  // under /en.
  EXPECT_EQ(M::topUpURL("https://portal.test/", TarnLanguage::tr), "https://portal.test/kredi");
  EXPECT_EQ(M::topUpURL("https://portal.test", TarnLanguage::de), "https://portal.test/en/credits");
  EXPECT_EQ(M::budgetsURL("https://portal.test//", TarnLanguage::tr), "https://portal.test/kullanim");
  EXPECT_EQ(M::budgetsURL("https://portal.test", TarnLanguage::en), "https://portal.test/en/usage");
  EXPECT_EQ(M::topUpURL("not a portal", TarnLanguage::en), std::nullopt);
  EXPECT_EQ(M::topUpURL("", TarnLanguage::en), std::nullopt);
  EXPECT_FALSE(M::portalHost().empty());
  EXPECT_EQ(M::portalHost().find('/'), std::string::npos);
}

}  // namespace
