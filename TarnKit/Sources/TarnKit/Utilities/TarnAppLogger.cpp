/*
 * Turns each message into a redacted, stamped entry, sends it to syslog and then appends it as one
 * JSON line to the current file. Work that needs no file is done before lock_ is taken; append()
 * then rotates if needed and writes while holding it. recentEntries() reads that file backwards,
 * and exportPlainText() formats its result. shared() keeps one logger per app name, so callers
 * that use it share one lock for one set of files.
 */
#include "TarnKit/Utilities/TarnAppLogger.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Workspace/Workspace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>

namespace tarnkit {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMinimumFileBytes = 4096;

int syslogPriority(TarnLogLevel level) {
  switch (level) {
    case TarnLogLevel::debug: return LOG_DEBUG;
    case TarnLogLevel::info: return LOG_INFO;
    // Warnings share LOG_ERR with errors, so the syslog priority does not tell them apart.
    case TarnLogLevel::warn:
    case TarnLogLevel::error: return LOG_ERR;
  }
  return LOG_ERR;
}

// syslog has one ident per process, so each message sets its logger's ident under
// one lock. openlog keeps the pointer it is given: idents are interned for the
// life of the process.
void writeSystemLog(const std::string& ident, int priority, std::string_view category, std::string_view message) {
  static platform::Mutex lock;  // guards the idents and the process's syslog ident
  // A set keeps its elements in place when others are inserted, so the pointer given to openlog
  // stays valid as new idents arrive.
  static std::set<std::string> idents;
  platform::MutexLock guard(lock);
  // setlogmask(0) returns the current mask without changing it. A priority that is masked out
  // returns here, before the process's ident is touched.
  if ((setlogmask(0) & LOG_MASK(priority)) == 0) return;
  const std::string& stored = *idents.insert(ident).first;
  openlog(stored.c_str(), LOG_PID, LOG_USER);
  // The views need not end in a null byte, so their lengths go along as precisions. The fixed
  // format also keeps a "%" in a message from being read as a directive.
  syslog(priority, "[%.*s] %.*s", static_cast<int>(category.size()), category.data(), static_cast<int>(message.size()),
         message.data());
}

// Appends to the current file, which must be a regular file: a FIFO there would
// hold the writer until some reader came, a device would swallow the lines.
void appendToExisting(const fs::path& file, const std::string& bytes) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO without a reader; the fstat below then
  // turns away whatever opened but is not a regular file. O_APPEND puts each write at the file's
  // current end.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + file.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::system_error(EINVAL, std::generic_category(), "not a regular file: " + file.string());
  }
  std::size_t done = 0;
  int error = 0;
  // write() may take only part of the bytes, so the loop goes on from done until the whole line is
  // out. An interrupted call is simply repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept in a variable because close() below may overwrite errno.
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (error != 0) throw std::system_error(error, std::generic_category(), "write " + file.string());
}

}  // namespace

std::shared_ptr<TarnAppLogger> TarnAppLogger::shared(const std::string& appName, TarnVersionProvider versionProvider) {
  static platform::Mutex lock;  // guards the registry
  static std::map<std::string, std::shared_ptr<TarnAppLogger>> registry;
  platform::MutexLock guard(lock);
  // A new name gets a null slot here. If creating the logger throws, the slot stays null and the
  // next request tries again. The registry's own pointer keeps a logger alive after its callers
  // drop theirs.
  auto& logger = registry[appName];
  if (!logger) {
    logger = std::make_shared<TarnAppLogger>(TarnAppLoggerOptions{
        .appName = appName,
        .maxFileBytes = 2 * 1024 * 1024,
        .maxRotatedFiles = 5,
        .versionProvider = std::move(versionProvider),
    });
  }
  return logger;
}

// The members build on each other in declaration order: appName_ takes the name out of options, so
// the later ones read appName_. "Photo Sorter" with no directory given logs to "Tarnhouse/Photo
// Sorter/logs/photo-sorter.log"; the folder keeps the name as written and only the file uses the
// slug.
TarnAppLogger::TarnAppLogger(TarnAppLoggerOptions options)
    : appName_(std::move(options.appName)),
      logDirectory_(options.directory ? *options.directory : defaultDirectory(appName_)),
      currentLogFile_(logDirectory_ / (slug(appName_) + ".log")),
      maxFileBytes_(std::max(options.maxFileBytes, kMinimumFileBytes)),
      maxRotatedFiles_(std::max(options.maxRotatedFiles, 1)),
      systemLogSubsystem_("com.tarnhouse." + slug(appName_)),
      versionProvider_(std::move(options.versionProvider)),
      redaction_(std::move(options.redaction)) {
  if (!versionProvider_) versionProvider_ = [] { return TarnAppVersion::current(); };
}

std::string TarnAppLogger::slug(std::string_view appName) {
  std::string out = platform::text::lowercased(appName);
  std::replace(out.begin(), out.end(), ' ', '-');
  return out;
}

fs::path TarnAppLogger::defaultDirectory(const std::string& appName) {
  return platform::paths::applicationSupport() / "Tarnhouse" / appName / "logs";
}

fs::path TarnAppLogger::rotatedFile(int number) const {
  return fs::path(currentLogFile_.string() + "." + std::to_string(number));
}

void TarnAppLogger::log(TarnLogLevel level, std::string_view category, std::string_view message) {
  // Everything that needs no file happens before the lock.
  const TarnAppVersion version = versionProvider_();
  TarnLogEntry entry{
      .id = platform::UUID().string(),
      .timestamp = platform::formatISO8601Milliseconds(platform::now()),
      .level = level,
      .category = std::string(category),
      .message = tarnkit::redactSecrets(message, redaction_),
      .version = version.shortVersion,
      .build = version.buildNumber,
  };
  // Passes the entry's message, not the parameter, so syslog gets the redacted text too.
  sendToSystemLog(level, entry.category, entry.message);

  platform::MutexLock guard(lock_);
  append(entry);
}

void TarnAppLogger::debug(std::string_view message, std::string_view category) {
  log(TarnLogLevel::debug, category, message);
}
void TarnAppLogger::info(std::string_view message, std::string_view category) {
  log(TarnLogLevel::info, category, message);
}
void TarnAppLogger::warn(std::string_view message, std::string_view category) {
  log(TarnLogLevel::warn, category, message);
}
void TarnAppLogger::error(std::string_view message, std::string_view category) {
  log(TarnLogLevel::error, category, message);
}

void TarnAppLogger::sendToSystemLog(TarnLogLevel level, std::string_view category, std::string_view message) const {
  writeSystemLog(systemLogSubsystem_, syslogPriority(level), category, message);
}

// Called under the lock. The entry is lost when writing fails; the next call tries
// again from the start, folder creation included.
void TarnAppLogger::append(const TarnLogEntry& entry) {
  try {
    fs::create_directories(logDirectory_);
    rotateIfNeeded();
    // The newline is the separator that recentEntries() splits on.
    const std::string line = platform::writeJson(entry.toJSON()) + "\n";
    std::error_code ec;
    // Checked after rotation, which may just have moved the file away; in that case a new file is
    // started with this line as its whole content.
    if (fs::exists(currentLogFile_, ec)) {
      appendToExisting(currentLogFile_, line);
    } else {
      platform::writeFileAtomically(currentLogFile_, line);
    }
  } catch (const std::exception& e) {
    std::string report = "[TarnAppLogger:" + appName_ + "] write failed: " + e.what() + "\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
  }
}

// Called under the lock; every failure is ignored and the write goes on.
void TarnAppLogger::rotateIfNeeded() {
  std::error_code ec;
  const auto size = fs::file_size(currentLogFile_, ec);
  // The size is tested before the new line is added, so a file can pass maxFileBytes_ by the entry
  // that crosses it and is rotated on the next append. A missing file sets ec and returns here.
  if (ec || size == 0 || size < maxFileBytes_) return;
  fs::remove(rotatedFile(maxRotatedFiles_), ec);
  // Works from the highest number down so that no rename lands on a file still to be moved. With 5
  // rotations, .5 is deleted, .4 becomes .5, and so on to .1 becoming .2; the current file then
  // takes the free .1.
  for (int i = maxRotatedFiles_ - 1; i >= 1; --i) {
    if (fs::exists(rotatedFile(i), ec)) fs::rename(rotatedFile(i), rotatedFile(i + 1), ec);
  }
  fs::rename(currentLogFile_, rotatedFile(1), ec);
}

std::vector<TarnLogEntry> TarnAppLogger::recentEntries(int limit, TarnLogLevel minimumLevel) const {
  std::vector<TarnLogEntry> out;
  if (limit <= 0) return out;
  platform::MutexLock guard(lock_);
  // The file is rotated at maxFileBytes; one far larger is not a log this wrote.
  constexpr std::uint64_t slack = 16 << 20;
  // Caps the sum at the largest value instead of letting it wrap round to a tiny limit. The
  // default 2 MiB gives a read limit of 18 MiB.
  const std::uint64_t readLimit = maxFileBytes_ > UINT64_MAX - slack ? UINT64_MAX : maxFileBytes_ + slack;
  auto content = platform::readBoundedFile(
      currentLogFile_, {.maxBytes = readLimit, .followLinks = true, .fallback = "Read as no entries"});
  if (!content || content->empty()) return out;

  std::string_view rest(*content);
  // Takes lines off the end until limit entries have matched; entries below minimumLevel do not
  // count towards it. For "a\nb\n" the first pass finds the empty piece after the last newline and
  // skips it, the next yields "b", and the last finds no newline and yields "a".
  while (!rest.empty() && static_cast<int>(out.size()) < limit) {
    auto newline = rest.rfind('\n', rest.size() - 1);
    std::string_view line = newline == std::string_view::npos ? rest : rest.substr(newline + 1);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(0, newline);
    if (line.empty()) continue;
    try {
      TarnLogEntry entry = TarnLogEntry::fromJSON(platform::parseJson(line));
      if (entry.level >= minimumLevel) out.push_back(std::move(entry));
    } catch (const std::exception&) {
      // Damaged, foreign or half-written lines are passed over.
    }
  }
  return out;
}

std::string TarnAppLogger::exportPlainText(int limit, TarnLogLevel minimumLevel) const {
  auto entries = recentEntries(limit, minimumLevel);
  std::string out;
  // limit picks the newest entries, and walking them in reverse prints them oldest first: with A,
  // B, C logged and a limit of 2, the text is B, then C.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!out.empty()) out += '\n';
    out += "[" + it->timestamp + "] [" + label(it->level) + "] [v" + it->version + "#" + it->build + "] [" +
           it->category + "] " + it->message;
  }
  return out;
}

void TarnAppLogger::revealInFinder() const {
  std::error_code ec;
  // Created first so that there is a folder to open even before the first entry is written.
  fs::create_directories(logDirectory_, ec);
  if (fs::exists(currentLogFile_, ec)) {
    platform::Workspace::revealInFileManager(currentLogFile_);
  } else {
    platform::Workspace::openFile(logDirectory_);
  }
}

void TarnAppLogger::clear() {
  // Holding the lock keeps this logger's appends and rotations from running between the deletions.
  platform::MutexLock guard(lock_);
  std::error_code ec;
  fs::remove(currentLogFile_, ec);
  for (int i = 1; i <= maxRotatedFiles_; ++i) fs::remove(rotatedFile(i), ec);
}

}  // namespace tarnkit
