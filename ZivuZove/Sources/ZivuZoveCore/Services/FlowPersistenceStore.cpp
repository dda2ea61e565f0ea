#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnKeychainStore.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"
#include "ZivuZoveCore/Models/FlowWorkflowExportBundle.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace zivuzove {

namespace fs = std::filesystem;

namespace {

// Holds an exclusive flock on a lock file for its lifetime; shared by every
// process that opens the same store folder.
class ExclusiveFileLock {
 public:
  explicit ExclusiveFileLock(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~ExclusiveFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

template <class T>
std::optional<T> decodeFile(const fs::path& file) {
  const auto bytes = platform::readFile(file);
  if (!bytes) return std::nullopt;
  try {
    return platform::decodeJson<T>(platform::parseJson(*bytes));
  } catch (const platform::JsonDecodeError&) {
    return std::nullopt;
  }
}

bool isPresent(const fs::path& file) {
  std::error_code ec;
  return fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec;
}

// "20261214T164828Z": the current UTC time in a form any file system takes.
std::string fileTimestamp() {
  std::string stamp = platform::formatISO8601(platform::now());
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  return stamp;
}

// A file that exists but does not decode holds what someone may still want:
// rename it to "<stem>.damaged-<time>.json" before a save replaces it. False when
// it is there and could not be moved, so the caller must not write.
bool keepAsideIfPresent(const fs::path& file) {
  if (!isPresent(file)) return true;
  const std::string base = file.stem().string() + ".damaged-" + fileTimestamp();
  for (int n = 1; n < 100; ++n) {
    const fs::path aside = file.parent_path() / (base + (n == 1 ? "" : "-" + std::to_string(n)) + ".json");
    if (isPresent(aside)) continue;
    std::error_code ec;
    fs::rename(file, aside, ec);
    return !ec;
  }
  return false;
}

bool createFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return !ec && fs::is_directory(folder, ec);
}

// The stored form; none when the value holds something JSON cannot (a NaN).
std::optional<std::string> serialized(const platform::Json& document) {
  try {
    return platform::writeJson(document, platform::JsonStyle::pretty);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool writeText(const fs::path& file, const std::string& text) {
  try {
    platform::writeFileAtomically(file, text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Writes `document` over a file of T's form. The value is serialised first, so
// one that cannot be written leaves the folder as it was; a present file that
// does not decode as T is kept aside rather than replaced.
template <class T>
bool replaceDocument(const fs::path& file, const platform::Json& document) {
  const auto text = serialized(document);
  if (!text) return false;
  if (!decodeFile<T>(file) && !keepAsideIfPresent(file)) return false;
  return writeText(file, *text);
}

std::vector<FlowRunRecord> trimmed(std::vector<FlowRunRecord> records, std::int64_t maxEntries) {
  const auto limit = static_cast<std::size_t>(std::max(maxEntries, FlowPersistenceStore::minimumHistoryEntries));
  if (records.size() > limit) records.resize(limit);
  return records;
}

}  // namespace

FlowPersistenceStore::FlowPersistenceStore(std::optional<fs::path> directory)
    : baseDirectory_(directory ? *directory : platform::paths::applicationSupport() / "Tarnhouse" / "ZivuZove"),
      workflowsURL_(baseDirectory_ / "workflows.json"),
      settingsURL_(baseDirectory_ / "settings.json"),
      historyURL_(baseDirectory_ / "run-history.json"),
      historyLockURL_(baseDirectory_ / "run-history.lock") {}

// ---- workflows and settings ----------------------------------------------------

std::optional<std::vector<FlowWorkflow>> FlowPersistenceStore::loadWorkflows() const {
  std::lock_guard guard(lock_);
  return decodeFile<std::vector<FlowWorkflow>>(workflowsURL_);
}

bool FlowPersistenceStore::saveWorkflows(const std::vector<FlowWorkflow>& workflows) {
  std::lock_guard guard(lock_);
  if (!createFolder(baseDirectory_)) return false;
  return replaceDocument<std::vector<FlowWorkflow>>(workflowsURL_, platform::encodeJson(workflows));
}

FlowAppSettings FlowPersistenceStore::loadSettings() const {
  std::lock_guard guard(lock_);
  return decodeFile<FlowAppSettings>(settingsURL_).value_or(FlowAppSettings::defaults());
}

bool FlowPersistenceStore::saveSettings(const FlowAppSettings& settings) {
  std::lock_guard guard(lock_);
  if (!createFolder(baseDirectory_)) return false;
  return replaceDocument<FlowAppSettings>(settingsURL_, settings.toJSON());
}

// ---- run history ---------------------------------------------------------------

std::vector<FlowRunRecord> FlowPersistenceStore::loadHistory() const {
  std::lock_guard guard(lock_);
  return decodeFile<std::vector<FlowRunRecord>>(historyURL_).value_or(std::vector<FlowRunRecord>{});
}

bool FlowPersistenceStore::saveHistory(std::vector<FlowRunRecord> records, std::int64_t maxEntries) {
  records = trimmed(std::move(records), maxEntries);
  std::lock_guard guard(lock_);
  if (!createFolder(baseDirectory_)) return false;
  ExclusiveFileLock fileLock(historyLockURL_);
  if (!fileLock.held()) return false;
  return replaceDocument<std::vector<FlowRunRecord>>(historyURL_, platform::encodeJson(records));
}

bool FlowPersistenceStore::recordRun(const FlowRunRecord& record, std::int64_t maxEntries) {
  std::lock_guard guard(lock_);
  if (!createFolder(baseDirectory_)) return false;
  ExclusiveFileLock fileLock(historyLockURL_);
  if (!fileLock.held()) return false;
  const auto stored = decodeFile<std::vector<FlowRunRecord>>(historyURL_);
  std::vector<FlowRunRecord> records{record};
  if (stored) records.insert(records.end(), stored->begin(), stored->end());
  const auto text = serialized(platform::encodeJson(trimmed(std::move(records), maxEntries)));
  if (!text) return false;
  if (!stored && !keepAsideIfPresent(historyURL_)) return false;
  return writeText(historyURL_, *text);
}

void FlowPersistenceStore::clearHistory() {
  std::lock_guard guard(lock_);
  ExclusiveFileLock fileLock(historyLockURL_);  // none without a folder, and nothing to clear then
  std::error_code ec;
  fs::remove(historyURL_, ec);
}

// ---- export and import ---------------------------------------------------------

std::string FlowPersistenceStore::exportWorkflowsJSON(const std::vector<FlowWorkflow>& workflows) const {
  const FlowWorkflowExportBundle bundle{
      .formatVersion = 1,
      .exportedAt = platform::now(),
      .appVersion = tarnkit::TarnAppVersion::current(platform::Bundle::main(), "1.0.0", "100").shortVersion,
      .workflows = workflows};
  return platform::writeJson(bundle.toJSON(), platform::JsonStyle::pretty);
}

std::vector<FlowWorkflow> FlowPersistenceStore::importWorkflowsJSON(std::string_view bytes) const {
  const platform::Json document = platform::parseJson(bytes);
  try {
    return FlowWorkflowExportBundle::fromJSON(document).workflows;
  } catch (const platform::JsonDecodeError&) {
  }
  try {
    return platform::decodeJson<std::vector<FlowWorkflow>>(document);
  } catch (const platform::JsonDecodeError&) {
  }
  return {FlowWorkflow::fromJSON(document)};
}

std::string FlowPersistenceStore::exportHistoryJSON(const std::vector<FlowRunRecord>& records) const {
  return platform::writeJson(platform::encodeJson(records), platform::JsonStyle::pretty);
}

// ---- AI key --------------------------------------------------------------------

void FlowPersistenceStore::saveAIKey(const std::string& key) {
  const std::string trimmedKey = platform::text::trimmed(key);
  if (trimmedKey.empty()) {
    deleteAIKey();
    return;
  }
  tarnkit::TarnKeychainStore::save(trimmedKey, keychainService, keychainAccount);
}

std::optional<std::string> FlowPersistenceStore::loadAIKey() {
  return tarnkit::TarnKeychainStore::load(keychainService, keychainAccount);
}

void FlowPersistenceStore::deleteAIKey() { tarnkit::TarnKeychainStore::remove(keychainService, keychainAccount); }

}  // namespace zivuzove
