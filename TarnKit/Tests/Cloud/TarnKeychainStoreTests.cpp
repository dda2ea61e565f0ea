#include "TarnKit/Cloud/TarnKeychainStore.hpp"

#include "TarnKit/Cloud/TarnKeychainError.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tarnkit;

namespace {

// Runs the desktop's own secret-tool against the same Secret Service, so the tests
// see items as the keyring holds them rather than through the code under test.
TarnProcessResult secretTool(std::vector<std::string> arguments, std::string input = {}) {
  if (input.empty()) return TarnProcessRunner::run({.executable = "/usr/bin/secret-tool", .arguments = arguments});
  arguments.insert(arguments.begin(), {"-c", "printf \"$INPUT\" | \"$@\"", "sh", "/usr/bin/secret-tool"});
  return TarnProcessRunner::run({.executable = "/bin/sh",
                                 .arguments = arguments,
                                 .environment = std::map<std::string, std::string>{{"INPUT", input}}});
}

int itemCount(const std::string& service, const std::string& account) {
  auto result = secretTool({"search", "--all", "service", service, "account", account});
  int count = 0;
  for (std::size_t at = 0; (at = result.stdout.find("\n[", at)) != std::string::npos; ++at) ++count;
  if (result.stdout.rfind("[", 0) == 0) ++count;
  return count;
}

}  // namespace

// Inside scripts/desktop-session: a private session bus with an unlocked keyring.
TEST(KeychainDesktop, SavesLoadsReplacesAndDeletes) {
  testsupport::IsolatedHome home;
  const std::string service = "com.tarnhouse.zivuzove.ai", account = "ai-api-key";
  TarnKeychainStore::remove(service, account);
  EXPECT_EQ(TarnKeychainStore::load(service, account), std::nullopt);

  TarnKeychainStore::save("first-secret", service, account);
  EXPECT_EQ(TarnKeychainStore::load(service, account), "first-secret");
  TarnKeychainStore::save("İkinci gizli ŞİFRE ✓", service, account);
  EXPECT_EQ(TarnKeychainStore::load(service, account), "İkinci gizli ŞİFRE ✓");
  EXPECT_EQ(itemCount(service, account), 1);

  // Service and account each address the item.
  EXPECT_EQ(TarnKeychainStore::load(service, "other-account"), std::nullopt);
  EXPECT_EQ(TarnKeychainStore::load("other.service", account), std::nullopt);

  // An empty secret is stored like any other.
  TarnKeychainStore::save("", service, account);
  EXPECT_EQ(TarnKeychainStore::load(service, account), "");

  TarnKeychainStore::remove(service, account);
  EXPECT_EQ(TarnKeychainStore::load(service, account), std::nullopt);
  EXPECT_EQ(itemCount(service, account), 0);
  EXPECT_NO_THROW(TarnKeychainStore::remove(service, account));
}

TEST(KeychainDesktop, SaveReplacesInPlaceSoTheSecretIsNeverMissing) {
  testsupport::IsolatedHome home;
  // A delete followed by an add leaves a moment with no item; a reader that falls
  // into it, or a save whose add fails, loses the secret.
  const std::string service = "com.tarnhouse.test.inplace", account = "reader";
  TarnKeychainStore::save("value-0", service, account);
  std::atomic<bool> done = false;
  std::atomic<int> missing = 0, reads = 0;
  std::jthread reader([&] {
    while (!done) {
      if (!TarnKeychainStore::load(service, account)) ++missing;
      ++reads;
    }
  });
  for (int i = 1; i <= 60; ++i) TarnKeychainStore::save("value-" + std::to_string(i), service, account);
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(TarnKeychainStore::load(service, account), "value-60");
  EXPECT_EQ(itemCount(service, account), 1);
  TarnKeychainStore::remove(service, account);
}

TEST(KeychainDesktop, ItemsOfOtherToolsAreFoundAndNonUTF8LoadsAsNothing) {
  testsupport::IsolatedHome home;
  const std::string service = "com.tarnhouse.test.foreign", account = "bytes";
  auto stored = secretTool({"store", "--label=foreign", "service", service, "account", account}, "plain text");
  ASSERT_EQ(stored.exitCode, 0) << stored.stderrString();
  EXPECT_EQ(TarnKeychainStore::load(service, account), "plain text");
  // Saving replaces that item rather than adding a second one beside it.
  TarnKeychainStore::save("ours", service, account);
  EXPECT_EQ(itemCount(service, account), 1);
  EXPECT_EQ(secretTool({"lookup", "service", service, "account", account}).stdout, "ours");

  stored = secretTool({"store", "--label=foreign", "service", service, "account", account}, "\\377\\376bad");
  ASSERT_EQ(stored.exitCode, 0) << stored.stderrString();
  EXPECT_EQ(TarnKeychainStore::load(service, account), std::nullopt);
  TarnKeychainStore::remove(service, account);
  EXPECT_EQ(itemCount(service, account), 0);
}

// No Secret Service at all: nothing loads, deleting is silent, saving fails with
// a clear error and there is no fallback file.
TEST(TarnKeychainStoreTest, WithoutSecretServiceNothingLoadsAndSaveFails) {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.home() / "no-bus").string());
  testsupport::ScopedEnv display("DISPLAY", std::nullopt);
  testsupport::ScopedEnv language("LANGUAGE", "en");  // the English text is checked below

  EXPECT_EQ(TarnKeychainStore::load("com.tarnhouse.test", "acct"), std::nullopt);
  EXPECT_NO_THROW(TarnKeychainStore::remove("com.tarnhouse.test", "acct"));
  try {
    TarnKeychainStore::save("secret", "com.tarnhouse.test", "acct");
    FAIL() << "save must not succeed without a Secret Service";
  } catch (const TarnKeychainError& e) {
    EXPECT_EQ(e.description().rfind("The secret could not be saved in the keychain: ", 0), 0u) << e.description();
    EXPECT_GT(e.description().size(), std::string("The secret could not be saved in the keychain: ").size());
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.home()))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 0u) << "a secret must never fall back to a file";
}
