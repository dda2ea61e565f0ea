/*
 * Tests a preferences store that keeps each domain in a JSON file of its own under the
 * configuration folder. The fixture gives a test an isolated home and a store, and the tests go
 * around the store to read or write the file directly, which shows what is on disk and how outside
 * changes are picked up. Later tests write from several threads and processes at once, and the
 * last one checks how the standard domain follows the process-wide main bundle.
 */
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Json/Json.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace platform;
using testsupport::IsolatedHome;

namespace {

// Members are constructed in declaration order and destroyed in reverse, so home must stay above
// defaults: the isolated home is then in place before the store exists and outlasts it.
class UserDefaultsTest : public testing::Test {
 protected:
  IsolatedHome home;
  UserDefaults defaults{"com.tarnhouse.test"};
  std::filesystem::path file() const { return home.configHome() / "com.tarnhouse.test.json"; }
};

TEST_F(UserDefaultsTest, StoresOneJSONObjectPerDomainUnderConfig) {
  EXPECT_EQ(defaults.file(), file());
  defaults.set("com.tarnhouse.preferredLanguage", "tr");
  defaults.set("flag", true);
  EXPECT_EQ(defaults.string("com.tarnhouse.preferredLanguage"), "tr");
  EXPECT_EQ(defaults.boolean("flag"), true);
  // The file is read without the store. Dots in a key do not nest: the whole dotted name is one
  // key of the top-level object.
  auto stored = parseJson(testsupport::readText(file()));
  EXPECT_EQ(stored, (Json{{"com.tarnhouse.preferredLanguage", "tr"}, {"flag", true}}));
}

TEST_F(UserDefaultsTest, TypedReadsTakeOnlyTheirOwnType) {
  defaults.set("number", 1);
  defaults.set("text", "true");
  EXPECT_FALSE(defaults.boolean("number").has_value());
  EXPECT_FALSE(defaults.boolean("text").has_value());
  EXPECT_FALSE(defaults.string("number").has_value());
  // object gives the value whatever its type, so the number that both typed reads turned down is
  // still there.
  EXPECT_EQ(defaults.object("number"), Json(1));
  EXPECT_FALSE(defaults.object("missing").has_value());
}

TEST_F(UserDefaultsTest, SeesChangesMadeByAnotherWriter) {
  defaults.set("key", "mine");
  // Writing past the store stands in for another program. The next read has to come from the file,
  // not from a remembered "mine".
  testsupport::writeText(file(), R"({"key": "theirs", "other": 2})");
  EXPECT_EQ(defaults.string("key"), "theirs");
  // A write must merge into what the file holds now. Starting from the store's earlier view would
  // drop "other".
  defaults.set("third", 3);
  EXPECT_EQ(defaults.object("other"), Json(2));  // their key survives my write
}

TEST_F(UserDefaultsTest, AMissingOrEmptyFileReadsAsEmptyWithoutAWord) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(defaults.object("key").has_value());
  testsupport::writeText(file(), "");  // nothing in it to lose
  EXPECT_FALSE(defaults.object("key").has_value());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  defaults.set("key", "value");
  EXPECT_EQ(defaults.string("key"), "value");
}

// A damaged file still holds what its owner chose, and maybe one mistake by
// hand: it reads as empty, is named on standard error with what is wrong, and
// no write replaces it with what little the writer knows.
TEST_F(UserDefaultsTest, ADamagedFileReadsAsEmptyIsNamedAndIsNotWrittenOver) {
  // The first two texts fail to parse, the second although it begins with a complete object. The
  // last two are valid JSON whose top level is not an object.
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"{not json", "damaged: The given data was not valid JSON."},
      {"{\"key\": \"value\"} and more", "damaged: The given data was not valid JSON."},
      {"[1,2]", "damaged: Expected to decode Dictionary but found an array instead."},
      {"\"text\"", "damaged: Expected to decode Dictionary but found a string instead."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testsupport::writeText(file(), c.text);
    // Capture spans the read alone, so err holds what that one read printed and nothing from the
    // writes below.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(defaults.object("key").has_value());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with(file().string() + ": " + c.problem)) << err;
    EXPECT_TRUE(err.ends_with(". Default preferences are used\n")) << err;
    EXPECT_THROW(defaults.set("key", "new"), FileReadError);
    EXPECT_THROW(defaults.remove("key"), FileReadError);
    EXPECT_EQ(testsupport::readText(file()), c.text);
  }
}

TEST_F(UserDefaultsTest, RemoveDeletesOnlyThatKey) {
  defaults.set("a", 1);
  defaults.set("b", 2);
  defaults.remove("a");
  // Removing a key that was never set is not an error.
  defaults.remove("never-set");
  EXPECT_FALSE(defaults.object("a").has_value());
  EXPECT_EQ(defaults.object("b"), Json(2));
}

TEST_F(UserDefaultsTest, DomainsAreSeparateFiles) {
  UserDefaults other("com.tarnhouse.other");
  defaults.set("key", "one");
  other.set("key", "two");
  EXPECT_EQ(defaults.string("key"), "one");
  EXPECT_EQ(other.string("key"), "two");
}

TEST_F(UserDefaultsTest, ConcurrentWritersInOneProcessKeepEveryKey) {
  constexpr int perThread = 40;
  std::vector<std::jthread> writers;
  for (int t = 0; t < 4; ++t) {
    // Each thread has its own UserDefaults on the same domain, so a lock inside one object would
    // not be enough. If two writers read the same contents and then both wrote, the later write
    // would lose the other's key. t is captured by value because the loop goes on changing it.
    writers.emplace_back([t] {
      UserDefaults mine("com.tarnhouse.test");
      for (int i = 0; i < perThread; ++i) mine.set("t" + std::to_string(t) + "-" + std::to_string(i), i);
    });
  }
  // Destroying a jthread joins it, so the file is read only after the last write.
  writers.clear();
  auto all = parseJson(testsupport::readText(file()));
  // Key names carry thread and index, so none collide: 4 × 40 = 160 entries.
  EXPECT_EQ(all.size(), 4u * perThread);
}

TEST_F(UserDefaultsTest, ConcurrentWriterProcessesKeepEveryKey) {
  constexpr int perProcess = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < 3; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      UserDefaults mine("com.tarnhouse.test");
      for (int i = 0; i < perProcess; ++i) mine.set("p" + std::to_string(p) + "-" + std::to_string(i), i);
      // _exit keeps the child from running on into the parent's loop and from running exit
      // handlers and destructors inherited through fork.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto all = parseJson(testsupport::readText(file()));
  EXPECT_EQ(all.size(), 3u * perProcess);
}

TEST(UserDefaultsStandardTest, UsesTheMainBundleIdentifierElseTheExecutablesName) {
  IsolatedHome home;
  EXPECT_EQ(UserDefaults::standard().domain(), "com.tarnhouse.zivuzove");  // the test programs' identity
  // The main bundle is shared by the whole process, so its information is saved here and put back
  // at the end for the tests that follow.
  const BundleInfo saved = Bundle::main().info();
  const auto resources = Bundle::main().resourcesFolder();
  Bundle::overrideMain(BundleInfo{.name = "Host", .identifier = "com.example.host"}, resources);
  EXPECT_EQ(UserDefaults::standard().file(), home.configHome() / "com.example.host.json");
  // With no identifier given, the domain falls back to the executable's name.
  Bundle::overrideMain(BundleInfo{.name = "Host"}, resources);
  EXPECT_EQ(UserDefaults::standard().domain(), "platform_tests");
  Bundle::overrideMain(saved, resources);
}

}  // namespace
