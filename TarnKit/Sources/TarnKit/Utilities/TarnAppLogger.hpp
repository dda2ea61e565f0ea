// The per-app runtime log: one JSON line per entry in a size-capped file with
// numbered rotations, secrets redacted from every message, every entry mirrored to
// the system log (syslog, ident "com.tarnhouse.<slug>"). Loggers are shared per app
// name through shared(), so every part of an app writes to the same file; the
// version-and-logs sheet reads, exports and clears it.
#pragma once

#include "Platform/Runtime/Mutex.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"
#include "TarnKit/Utilities/TarnLogEntry.hpp"
#include "TarnKit/Utilities/TarnLogLevel.hpp"
#include "TarnKit/Utilities/TarnLogRedaction.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

using TarnVersionProvider = std::function<TarnAppVersion()>;

struct TarnAppLoggerOptions {
  std::string appName{};
  // None: "Tarnhouse/<appName>/logs" in the Application Support folder.
  std::optional<std::filesystem::path> directory{};
  std::uint64_t maxFileBytes = 2 * 1024 * 1024;  // raised to 4,096 at the least
  int maxRotatedFiles = 5;                       // raised to 1 at the least
  TarnVersionProvider versionProvider{};         // none: the main bundle's version
  TarnLogRedactionRules redaction{};
};

class TarnAppLogger {
 public:
  // The process-wide logger of this app name (exact, case-sensitive), created on
  // first request with the default folder, 2 MiB and 5 rotations. A version
  // function passed after the first request is ignored.
  static std::shared_ptr<TarnAppLogger> shared(const std::string& appName, TarnVersionProvider versionProvider = {});

  // Creates nothing on disk.
  explicit TarnAppLogger(TarnAppLoggerOptions options);

  // Never fails towards the caller; a failed write prints one line to stderr.
  void log(TarnLogLevel level, std::string_view category, std::string_view message);
  void debug(std::string_view message, std::string_view category);
  void info(std::string_view message, std::string_view category);
  void warn(std::string_view message, std::string_view category);
  void error(std::string_view message, std::string_view category);

  // The redaction that log() applies with the default rules.
  static std::string redactSecrets(std::string_view text) { return tarnkit::redactSecrets(text); }

  // From the current file only, newest first.
  std::vector<TarnLogEntry> recentEntries(int limit, TarnLogLevel minimumLevel) const;
  // "[timestamp] [LEVEL] [vVERSION#BUILD] [category] message" lines, oldest first.
  std::string exportPlainText(int limit, TarnLogLevel minimumLevel) const;
  // Shows the file in the desktop's file browser (its folder when there is none).
  void revealInFinder() const;
  // Deletes the current file and every rotation.
  void clear();

  const std::string& appName() const { return appName_; }
  const std::filesystem::path& logDirectoryURL() const { return logDirectory_; }
  const std::filesystem::path& currentLogFileURL() const { return currentLogFile_; }
  std::uint64_t maxFileBytes() const { return maxFileBytes_; }
  int maxRotatedFiles() const { return maxRotatedFiles_; }
  // The system log's ident.
  const std::string& systemLogSubsystem() const { return systemLogSubsystem_; }
  static constexpr std::string_view systemLogCategory = "runtime";

  // "Photo Sorter" -> "photo-sorter".
  static std::string slug(std::string_view appName);
  static std::filesystem::path defaultDirectory(const std::string& appName);

 private:
  std::filesystem::path rotatedFile(int number) const;
  void rotateIfNeeded() REQUIRES(lock_);
  void append(const TarnLogEntry& entry) REQUIRES(lock_);
  void sendToSystemLog(TarnLogLevel level, std::string_view category, std::string_view message) const;

  std::string appName_;
  std::filesystem::path logDirectory_;
  std::filesystem::path currentLogFile_;
  std::uint64_t maxFileBytes_;
  int maxRotatedFiles_;
  std::string systemLogSubsystem_;
  TarnVersionProvider versionProvider_;
  TarnLogRedactionRules redaction_;
  // Serialises writing, rotating, reading and deleting the log files; the
  // members above are fixed at construction.
  mutable platform::Mutex lock_;
};

}  // namespace tarnkit
