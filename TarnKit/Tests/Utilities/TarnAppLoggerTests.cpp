/*
 * Exercises a logger that stores one JSON object per line, rotates its file by size, redacts
 * secrets and reads entries back newest first. Each test runs in a home folder of its own and uses
 * a fixed version function, which leaves the id and the timestamp as the unpredictable parts of a
 * line. Tests usually write through the logger and then compare the raw file, the decoded entries
 * or both. Others plant files by hand first, to force a rotation, damage a line or make a write
 * fail.
 */
#include "TarnKit/Utilities/TarnAppLogger.hpp"

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Text/Regex.hpp"
#include "Platform/Text/Text.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tarnkit;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so log files from one test are not there for the
// next.
class TarnAppLoggerTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;

  // The lambda captures both strings by value, because the logger calls it long after these
  // parameters are gone.
  static TarnVersionProvider fixedVersion(std::string version = "2.3.4", std::string build = "77") {
    return [=] { return TarnAppVersion{version, build}; };
  }

  // The default of 1 MiB is far above what the short tests write, so rotation happens just in the
  // tests that pass a small limit.
  TarnAppLogger logger(std::uint64_t maxFileBytes = 1 << 20, int rotations = 5) {
    return TarnAppLogger({.appName = "Photo Sorter",
                          .directory = home.home() / "logs",
                          .maxFileBytes = maxFileBytes,
                          .maxRotatedFiles = rotations,
                          .versionProvider = fixedVersion()});
  }

  // The newline is a terminator, not a separator: "a\n\nb\n" gives "a", an empty string and "b",
  // with no extra entry at the end.
  static std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    std::string text = testsupport::readText(file);
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
};

}  // namespace

// With no directory configured, the folder is built from the data home and the app name as given,
// while the file name and the subsystem use the slug, "photo-sorter".
TEST_F(TarnAppLoggerTest, NamesFilesAfterTheAppAndCreatesNothingUntilWriting) {
  TarnAppLogger log({.appName = "Photo Sorter", .versionProvider = fixedVersion()});
  const auto folder = home.dataHome() / "Tarnhouse" / "Photo Sorter" / "logs";
  EXPECT_EQ(log.logDirectoryURL(), folder);
  EXPECT_EQ(log.currentLogFileURL(), folder / "photo-sorter.log");
  EXPECT_EQ(log.systemLogSubsystem(), "com.tarnhouse.photo-sorter");
  EXPECT_EQ(log.maxFileBytes(), 2u * 1024 * 1024);
  EXPECT_EQ(log.maxRotatedFiles(), 5);
  // Looks at the topmost folder, so it also proves that the constructor and the getters above
  // created no part of the path.
  EXPECT_FALSE(fs::exists(home.dataHome() / "Tarnhouse"));

  log.info("started", "lifecycle");
  EXPECT_EQ(lines(folder / "photo-sorter.log").size(), 1u);
}

// The floors are 4096 bytes and one rotated file. They are minimums and not rounding steps: 4097
// stays 4097, while 100 becomes 4096 and -3 becomes 1.
TEST_F(TarnAppLoggerTest, RaisesTooSmallLimits) {
  EXPECT_EQ(logger(100, 0).maxFileBytes(), 4096u);
  EXPECT_EQ(logger(4096, -3).maxRotatedFiles(), 1);
  EXPECT_EQ(logger(4097, 1).maxFileBytes(), 4097u);
  EXPECT_EQ(logger(4097, 2).maxRotatedFiles(), 2);
}

TEST_F(TarnAppLoggerTest, WritesOneCompactSortedJSONLinePerEntry) {
  auto log = logger();
  log.warn("moved a/b to c/d", "files");
  auto written = lines(log.currentLogFileURL());
  ASSERT_EQ(written.size(), 1u);
  // The pattern fixes the key order as alphabetical, the absence of spaces, the slash escaped as
  // \/ and milliseconds with a Z. The literal 4 opening the third group of the id demands a
  // version 4 UUID.
  platform::Regex shape(
      R"(\{"build":"77","category":"files","id":"[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[0-9A-F]{4}-[0-9A-F]{12}",)"
      R"("level":"warn","message":"moved a\\/b to c\\/d",)"
      R"("timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","version":"2.3.4"\})");
  EXPECT_TRUE(shape.matchesWhole(written[0])) << written[0];

  // Decoding undoes the slash escape, so the message comes back as it was logged.
  auto entries = log.recentEntries(10, TarnLogLevel::debug);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, "moved a/b to c/d");
  EXPECT_EQ(entries[0].level, TarnLogLevel::warn);
}

// Instances are looked up by the exact name, so the lowercased name yields a different logger. The
// version function of a later call for the same name is dropped, which is why the entry below
// carries 1.1.1 and not 9.9.9.
TEST_F(TarnAppLoggerTest, SharedLoggerIsOnePerNameAndKeepsFirstVersionFunction) {
  // The registry lives as long as the process: a fresh name per run keeps repeated
  // runs apart.
  const std::string name = "Shared App " + platform::UUID().string().substr(0, 8);
  auto first = TarnAppLogger::shared(name, fixedVersion("1.1.1", "11"));
  auto second = TarnAppLogger::shared(name, fixedVersion("9.9.9", "99"));
  EXPECT_EQ(first.get(), second.get());
  EXPECT_NE(TarnAppLogger::shared(platform::text::lowercased(name)).get(), first.get());

  // Written through one pointer and read through the other, to show that both reach the same file.
  second->info("hello", "test");
  auto entries = first->recentEntries(1, TarnLogLevel::debug);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].version, "1.1.1");
  EXPECT_EQ(entries[0].build, "11");
  EXPECT_EQ(first->currentLogFileURL(),
            home.dataHome() / "Tarnhouse" / name / "logs" / (TarnAppLogger::slug(name) + ".log"));
  EXPECT_EQ(TarnAppLogger::slug("Photo Sorter 2"), "photo-sorter-2");
  EXPECT_EQ(first->maxFileBytes(), 2097152u);
  EXPECT_EQ(first->maxRotatedFiles(), 5);
}

TEST_F(TarnAppLoggerTest, RotatesAtTheSizeLimit) {
  auto log = logger(4096, 2);
  const auto current = log.currentLogFileURL();
  const std::string filler(400, 'x');
  int written = 0;
  // Every line exceeds 400 bytes, so about ten entries reach the 4096-byte limit. The bound of 100
  // ends the test if rotation never comes.
  while (!fs::exists(log.logDirectoryURL() / "photo-sorter.log.1")) {
    log.info(filler + std::to_string(written++), "fill");
    ASSERT_LT(written, 100);
  }
  // The write that found the file at the limit moved it away and started afresh.
  EXPECT_EQ(lines(current).size(), 1u);
  const auto rotated = lines(log.logDirectoryURL() / "photo-sorter.log.1");
  // The size is checked before a write, not after it, so a rotated file has already reached the
  // limit. It holds every entry except the last, which opened the new file.
  EXPECT_GE(fs::file_size(log.logDirectoryURL() / "photo-sorter.log.1"), 4096u);
  EXPECT_EQ(rotated.size(), static_cast<std::size_t>(written - 1));

  // Two more rotations: .1 moves to .2, the oldest falls off, never a .3.
  for (int round = 0; round < 2; ++round) {
    const std::string newestBefore = testsupport::readText(current);
    // A rotation shows as a current file with a single line that differs from the one seen before
    // the round. Both conditions are needed: at the start of a round the file already has one
    // line, and the comparison with the old text is what gets the loop going.
    while (lines(current).size() > 1 || testsupport::readText(current) == newestBefore)
      log.info(filler + std::to_string(written++), "fill");
  }
  EXPECT_TRUE(fs::exists(log.logDirectoryURL() / "photo-sorter.log.2"));
  // Three rotations have happened by now with two files kept, so a .3 would exist if the oldest
  // were not dropped.
  EXPECT_FALSE(fs::exists(log.logDirectoryURL() / "photo-sorter.log.3"));
  auto newest = log.recentEntries(1, TarnLogLevel::debug);
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].message, filler + std::to_string(written - 1));
  // Rotated files are not read back.
  EXPECT_EQ(log.recentEntries(1000, TarnLogLevel::debug).size(), 1u);
}

// Zero rotations is raised to one, so a .1 file is still kept and each rotation overwrites it.
TEST_F(TarnAppLoggerTest, SingleRotationReplacesTheOldOne) {
  auto log = logger(4096, 0);
  const auto rotated = log.logDirectoryURL() / "photo-sorter.log.1";
  testsupport::writeText(rotated, "old rotation\n");
  // 5001 bytes are already over the 4096 limit, so the next write rotates first. The text is not
  // JSON, which shows that rotation moves the file without interpreting it.
  testsupport::writeText(log.currentLogFileURL(), std::string(5000, 'y') + "\n");
  log.info("fresh", "test");
  EXPECT_EQ(testsupport::readText(rotated), std::string(5000, 'y') + "\n");
  EXPECT_EQ(lines(log.currentLogFileURL()).size(), 1u);
  EXPECT_FALSE(fs::exists(log.logDirectoryURL() / "photo-sorter.log.2"));
}

TEST_F(TarnAppLoggerTest, RedactsSecretsBeforeStoring) {
  auto log = logger();
  log.error("Authorization: Bearer abcdefgh.ijk password: hunter2, token=\"a b\"", "net");
  // Searches the raw file, since a check on decoded entries alone could not tell redaction at
  // writing from redaction at reading.
  auto stored = testsupport::readText(log.currentLogFileURL());
  EXPECT_EQ(stored.find("abcdefgh"), std::string::npos);
  EXPECT_EQ(stored.find("hunter2"), std::string::npos);
  // The key names, the comma and the quotes around the token survive; the values alone are
  // replaced.
  EXPECT_EQ(log.recentEntries(1, TarnLogLevel::debug)[0].message,
            "Authorization: Bearer [REDACTED] password: [REDACTED], token=\"[REDACTED]\"");
}

TEST_F(TarnAppLoggerTest, RedactsWithItsConfiguredKeyPrefixes) {
  TarnAppLogger log({.appName = "Rules",
                     .directory = home.home() / "rules",
                     .versionProvider = fixedVersion(),
                     .redaction = {.vendorKeyPrefix = "xk-"}});
  // Both keys have the same tail, so the configured prefix is what decides: xk- is replaced and
  // sk- stays.
  log.info("xk-abcdefghij0123 sk-abcdefghij0123", "keys");
  EXPECT_EQ(log.recentEntries(1, TarnLogLevel::debug)[0].message, "[REDACTED_KEY] sk-abcdefghij0123");
}

// The limit counts entries that pass the level filter, not lines read: three entries from warn
// upwards are e3, w1 and e2, with d1 passed over. A limit of zero or below gives an empty result.
TEST_F(TarnAppLoggerTest, ReadsNewestFirstFilteredByLevelUpToLimit) {
  auto log = logger();
  const std::pair<TarnLogLevel, const char*> written[] = {
      {TarnLogLevel::error, "e1"}, {TarnLogLevel::info, "i1"},  {TarnLogLevel::error, "e2"},
      {TarnLogLevel::warn, "w1"},  {TarnLogLevel::debug, "d1"}, {TarnLogLevel::error, "e3"},
  };
  for (auto [level, message] : written) log.log(level, "test", message);

  auto messages = [&](int limit, TarnLogLevel minimum) {
    std::vector<std::string> out;
    for (const auto& e : log.recentEntries(limit, minimum)) out.push_back(e.message);
    return out;
  };
  EXPECT_EQ(messages(3, TarnLogLevel::warn), (std::vector<std::string>{"e3", "w1", "e2"}));
  EXPECT_EQ(messages(100, TarnLogLevel::debug).size(), 6u);
  EXPECT_EQ(messages(100, TarnLogLevel::error), (std::vector<std::string>{"e3", "e2", "e1"}));
  EXPECT_TRUE(messages(0, TarnLogLevel::debug).empty());
  EXPECT_TRUE(messages(-1, TarnLogLevel::debug).empty());
}

TEST_F(TarnAppLoggerTest, SkipsLinesThatDoNotDecode) {
  auto log = logger();
  log.info("good one", "test");
  // Starts from a line the logger wrote itself, so the surviving entry is known to be in the right
  // format.
  const std::string good = testsupport::readText(log.currentLogFileURL());
  std::string damaged = good;
  // The damage covers text that is not JSON, a blank line, a missing version, an unknown level and
  // a number where a string belongs. Each must be skipped alone, without losing the good entry.
  damaged += "not json at all\n\n";
  damaged += R"({"build":"1","category":"c","id":"X","level":"info","message":"no version","timestamp":"t"})"
             "\n";
  damaged += R"({"build":"1","category":"c","id":"X","level":"fatal","message":"m","timestamp":"t","version":"v"})"
             "\n";
  damaged += R"({"build":1,"category":"c","id":"X","level":"info","message":"m","timestamp":"t","version":"v"})"
             "\n";
  // Ends inside a string and without a newline, as a write cut short would leave it.
  damaged += R"({"build":"1","category":"c","id":"X","level":"warn","message":"half)";
  testsupport::writeText(log.currentLogFileURL(), damaged);
  auto entries = log.recentEntries(10, TarnLogLevel::debug);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, "good one");
}

// The export runs opposite to recentEntries, so entries[1] is the first line here. Lines are
// joined by newlines with none at the end, and an empty log gives an empty string.
TEST_F(TarnAppLoggerTest, ExportsPlainTextOldestFirst) {
  auto log = logger();
  EXPECT_EQ(log.exportPlainText(250, TarnLogLevel::debug), "");
  log.info("first", "lifecycle");
  log.error("second", "net");
  auto entries = log.recentEntries(2, TarnLogLevel::debug);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(log.exportPlainText(250, TarnLogLevel::debug),
            "[" + entries[1].timestamp + "] [INFO] [v2.3.4#77] [lifecycle] first\n[" + entries[0].timestamp +
                "] [ERROR] [v2.3.4#77] [net] second");
  EXPECT_EQ(log.exportPlainText(250, TarnLogLevel::warn),
            "[" + entries[0].timestamp + "] [ERROR] [v2.3.4#77] [net] second");
}

TEST_F(TarnAppLoggerTest, ClearRemovesCurrentAndRotatedFiles) {
  // Nothing has been written yet, so clear must cope with having no files to remove.
  auto fresh = logger();
  EXPECT_NO_THROW(fresh.clear());

  auto log = logger(4096, 3);
  for (int i = 1; i <= 3; ++i)
    testsupport::writeText(log.logDirectoryURL() / ("photo-sorter.log." + std::to_string(i)), "x\n");
  log.info("now", "test");
  log.clear();
  // is_empty throws on a missing path, so this also requires that the folder itself survives.
  EXPECT_TRUE(fs::is_empty(log.logDirectoryURL()));
  EXPECT_TRUE(log.recentEntries(120, TarnLogLevel::debug).empty());
}

TEST_F(TarnAppLoggerTest, FailedWriteReportsOnStandardErrorAndNextCallRetries) {
  // A plain file in the middle of the path makes creating the folder fail whatever the user's
  // rights are, which a permission change would not do for root.
  const auto blocker = home.home() / "blocker";
  testsupport::writeText(blocker, "a file where the folder should be");
  TarnAppLogger log({.appName = "Blocked App", .directory = blocker / "logs", .versionProvider = fixedVersion()});

  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(log.info("lost", "test"));
  const std::string report = testing::internal::GetCapturedStderr();
  // rfind with position 0 can match at the very start alone, which makes this a prefix test.
  EXPECT_EQ(report.rfind("[TarnAppLogger:Blocked App] write failed: ", 0), 0u) << report;
  EXPECT_NE(report.find("Not a directory"), std::string::npos) << report;
  EXPECT_EQ(report.back(), '\n');

  // The same logger object is used again, so an earlier failure must not disable it. The lost
  // entry is not queued: "kept" is the one entry found.
  fs::remove(blocker);
  log.info("kept", "test");
  auto entries = log.recentEntries(10, TarnLogLevel::debug);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, "kept");
}

// 8 threads of 50 entries make 400 short lines, well under 1 MiB, so no rotation can move some out
// of the count.
TEST_F(TarnAppLoggerTest, ConcurrentWritersNeverInterleaveLines) {
  auto log = logger(1 << 20, 5);
  constexpr int threads = 8, perThread = 50;
  {
    // A jthread joins in its destructor, so the end of this block guarantees that all writes are
    // done before the lines are counted.
    std::vector<std::jthread> writers;
    for (int t = 0; t < threads; ++t)
      writers.emplace_back([&, t] {
        for (int i = 0; i < perThread; ++i)
          log.info("thread " + std::to_string(t) + " line " + std::to_string(i), "mt");
      });
  }
  EXPECT_EQ(lines(log.currentLogFileURL()).size(), static_cast<std::size_t>(threads * perThread));
  // The line count alone would miss mixed-up text; this also requires every line to decode.
  EXPECT_EQ(log.recentEntries(10'000, TarnLogLevel::debug).size(), static_cast<std::size_t>(threads * perThread));
}

TEST_F(TarnAppLoggerTest, LevelLabels) {
  EXPECT_EQ(label(TarnLogLevel::debug), "DEBUG");
  EXPECT_EQ(label(TarnLogLevel::warn), "WARN");
  // The enumerators must stay in rising order of severity for these comparisons to hold.
  EXPECT_LT(TarnLogLevel::debug, TarnLogLevel::info);
  EXPECT_LT(TarnLogLevel::warn, TarnLogLevel::error);
}
