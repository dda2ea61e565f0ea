// Every file the kit reads, replaced by what bad luck or an attacker may leave in
// its place: a FIFO, a link to /dev/zero, a folder, a loop of links and a file far
// larger than any the kit writes. Each real reader must come back (a FIFO would
// hold a blocking reader for good, /dev/zero would exhaust its memory) with the
// fallback its file kind has, name the file and the reason on standard error, and
// leave the entry as it was.
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Workspace/LoginItem.hpp"
#include "TarnKit/Cloud/TarnAIModelRegistry.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TarnKit/Localization/TarnLocalizationStore.hpp"
#include "TarnKit/System/TarnSecurityBookmarkStore.hpp"
#include "TarnKit/System/TarnSuiteTelemetryBus.hpp"
#include "TarnKit/Utilities/TarnAppLogger.hpp"
#include "TarnKit/Utilities/TarnReleaseLogReader.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace tarnkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// gtest's capture of standard error, at the descriptor (so other threads' writes
// count too). Only one capture may run at a time: one left open by a reader that
// threw is ended here.
class CapturedStandardError {
 public:
  CapturedStandardError() { testing::internal::CaptureStderr(); }
  ~CapturedStandardError() {
    if (!ended_) testing::internal::GetCapturedStderr();
  }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  std::string text() {
    ended_ = true;
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool ended_ = false;
};

// One kind of file the kit reads: where it lies in a private home, and its real
// reader, which answers whether it fell back as its kind must.
struct FileKind {
  const char* name;
  std::function<fs::path(const testsupport::IsolatedHome&)> place;
  std::function<bool(const fs::path& file)> readsAsFallback;
  const char* fallback;
  bool followsLinks = true;
};

// One thing in the file's place, and the reason it is refused for.
struct Hostile {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* reason;
  const char* reasonWithoutLinks;  // for readers that take no link at the file's name
};

const std::vector<FileKind>& fileKinds() {
  static const std::vector<FileKind> kinds = {
      {"preferences", [](auto& home) { return home.configHome() / "com.tarnhouse.zivuzove.json"; },
       [](const fs::path&) {
         return !platform::UserDefaults("com.tarnhouse.zivuzove").string("com.tarnhouse.preferredLanguage");
       },
       "Default preferences are used"},
      {"bookmarks", [](auto& home) { return home.configHome() / "com.tarnhouse.bookmarks.json"; },
       [](const fs::path&) {
         TarnSecurityBookmarkStore store("bookmarks", platform::UserDefaults("com.tarnhouse.bookmarks"));
         return store.resolveAllBookmarks().empty();
       },
       "Default preferences are used"},
      {"catalog cache", [](auto& home) { return home.cacheHome() / "AI" / "models.json"; },
       [](const fs::path& file) {
         TarnAIModelRegistry registry({.cacheDirectory = file.parent_path()});
         return registry.loadCurrent().meta.origin == TarnAICatalogOrigin::bundled;
       },
       "The bundled catalog is used"},
      {"catalog meta", [](auto& home) { return home.cacheHome() / "AI" / "sync-meta.json"; },
       [](const fs::path& file) {
         // The good catalog beside it is still read; only its sync record is lost.
         TarnAIModelRegistry registry({.cacheDirectory = file.parent_path()});
         testsupport::writeText(registry.modelsFileURL(), TarnAIModelRegistry::loadBundledFallback().toJSON().dump());
         const TarnAIModelSyncMeta meta = registry.loadCurrent().meta;
         return meta.origin == TarnAICatalogOrigin::localCache && !meta.lastCheckedAt;
       },
       "The catalog is checked again"},
      {"account token", [](auto& home) { return home.dataHome() / "Tarnhouse" / "account.json"; },
       [](const fs::path& file) {
         TarnCreditsAccountManager manager({.accountDirectory = file.parent_path()});
         return !manager.savedToken();
       },
       "Read as no token"},
      {"autostart entry", [](auto&) { return platform::LoginItem::entryPath(); },
       [](const fs::path&) { return !platform::LoginItem::isRegistered(); }, "Read as not registered"},
      {"localization pack", [](auto& home) { return home.dataHome() / "Packs" / "de.json"; },
       [](const fs::path& file) {
         // The other pack folders still count; the refused file adds nothing.
         TarnLocalizationStore store({file.parent_path()});
         return store.catalog(TarnLanguage::de).strings().size() ==
                TarnLocalizationStore().catalog(TarnLanguage::de).strings().size();
       },
       "Read as no translation"},
      {"release log", [](auto& home) { return home.dataHome() / "release-log.jsonl"; },
       [](const fs::path& file) { return TarnReleaseLogReader::load(file).empty(); }, "Read as no release records"},
      {"runtime log", [](auto& home) { return home.dataHome() / "logs" / "tester.log"; },
       [](const fs::path& file) {
         TarnAppLogger logger({.appName = "Tester", .directory = file.parent_path()});
         return logger.recentEntries(10, TarnLogLevel::debug).empty();
       },
       "Read as no entries"},
      {"live status", [](auto& home) { return home.dataHome() / "Telemetry" / "tarnram-live.json"; },
       [](const fs::path& file) {
         return !TarnSuiteTelemetryBus(file.parent_path()).readRAMStatus(platform::now(), 60);
       },
       "Read as no status", false},
      {"live tile", [](auto& home) { return home.dataHome() / "Telemetry" / "LiveTiles" / "tile.json"; },
       [](const fs::path& file) {
         return TarnSuiteTelemetryBus(file.parent_path().parent_path()).readLiveTiles(platform::now(), 60).empty();
       },
       "Read as no status", false},
  };
  return kinds;
}

const std::vector<Hostile>& hostiles() {
  static const std::vector<Hostile> all = {
      {"FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file (a FIFO)",
       "not a regular file (a FIFO)"},
      {"link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
       "not a regular file (a character device)", "Too many levels of symbolic links"},
      {"folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }, "not a regular file (a folder)",
       "not a regular file (a folder)"},
      {"loop of links", [](const fs::path& file) { fs::create_symlink(file.filename(), file); },
       "Too many levels of symbolic links", "Too many levels of symbolic links"},
      {"1 GB file",
       [](const fs::path& file) {
         testsupport::writeText(file, "{");
         fs::resize_file(file, std::uintmax_t{1} << 30);  // sparse
       },
       "larger than", "larger than"},
  };
  return all;
}

// The entry at `file` as it stands: its type, and a regular file's size.
std::string describe(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::symlink_status(file, ec);
  std::string text = std::to_string(static_cast<int>(status.type()));
  if (status.type() == fs::file_type::regular) text += " " + std::to_string(fs::file_size(file, ec));
  if (status.type() == fs::file_type::symlink) text += " -> " + fs::read_symlink(file, ec).string();
  return text;
}

// Runs the reader on its own thread. Should it hang on the FIFO after all, the
// FIFO is opened for writing and closed, which ends the read, and the case fails.
bool readWithoutHanging(const FileKind& kind, const fs::path& file, bool& hung) {
  auto reading = std::async(std::launch::async, [&] { return kind.readsAsFallback(file); });
  hung = reading.wait_for(30s) != std::future_status::ready;
  while (reading.wait_for(50ms) != std::future_status::ready) {
    const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  return reading.get();
}

TEST(TarnHostileFiles, EveryReaderFallsBackAndSaysWhyWithoutHangingOrReplacingTheFile) {
  for (const FileKind& kind : fileKinds()) {
    for (const Hostile& hostile : hostiles()) {
      SCOPED_TRACE(std::string(kind.name) + " as a " + hostile.name);
      testsupport::IsolatedHome home;
      const fs::path file = kind.place(home);
      fs::create_directories(file.parent_path());
      hostile.make(file);
      const std::string before = describe(file);

      CapturedStandardError errors;
      bool hung = false;
      const bool fellBack = readWithoutHanging(kind, file, hung);
      const std::string reported = errors.text();

      EXPECT_FALSE(hung);
      EXPECT_TRUE(fellBack);
      const std::string reason = kind.followsLinks ? hostile.reason : hostile.reasonWithoutLinks;
      EXPECT_NE(reported.find(file.string() + ": cannot be read: " + reason), std::string::npos) << reported;
      EXPECT_NE(reported.find(kind.fallback), std::string::npos) << reported;
      EXPECT_EQ(describe(file), before);
    }
  }
}

TEST(TarnHostileFiles, WritersLeaveWhatTheyCannotReadInPlace) {
  for (const Hostile& hostile : hostiles()) {
    SCOPED_TRACE(hostile.name);
    testsupport::IsolatedHome home;
    platform::UserDefaults defaults("com.tarnhouse.zivuzove");
    const fs::path preferences = defaults.file();
    fs::create_directories(preferences.parent_path());
    hostile.make(preferences);
    const std::string before = describe(preferences);
    EXPECT_ANY_THROW(defaults.set("key", "value"));
    EXPECT_ANY_THROW(defaults.remove("key"));
    EXPECT_EQ(describe(preferences), before);

    // The runtime log's append does not wait for a reader of a FIFO either.
    TarnAppLogger logger({.appName = "Tester", .directory = home.dataHome() / "logs"});
    fs::create_directories(logger.currentLogFileURL().parent_path());
    if (std::string(hostile.name) == "1 GB file") continue;  // a full log is rotated, as it should be
    hostile.make(logger.currentLogFileURL());
    const std::string logBefore = describe(logger.currentLogFileURL());
    CapturedStandardError errors;
    logger.info("one line", "test");
    EXPECT_NE(errors.text().find("[TarnAppLogger:Tester] write failed"), std::string::npos);
    EXPECT_EQ(describe(logger.currentLogFileURL()), logBefore);
  }
}

TEST(TarnHostileFiles, ARefusalIsReportedOncePerFileAndReason) {
  testsupport::TempDir folder;
  ASSERT_EQ(::mkfifo((folder / "status.json").c_str(), 0600), 0);
  CapturedStandardError errors;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(platform::readBoundedFile(folder / "status.json", {.fallback = "Read as no status"}));
  }
  EXPECT_EQ(errors.text(),
            (folder / "status.json").string() + ": cannot be read: not a regular file (a FIFO). Read as no status\n");
}

}  // namespace
}  // namespace tarnkit
