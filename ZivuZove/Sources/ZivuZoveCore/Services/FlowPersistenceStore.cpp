#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/MappedFile.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Json/JsonArrayReader.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnKeychainStore.hpp"
#include "TarnKit/System/TarnDeadline.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"
#include "ZivuZoveCore/Services/FlowHistoryText.hpp"
#include "ZivuZoveCore/Services/FlowStoredRecord.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <span>
#include <system_error>
#include <type_traits>
#include <unordered_map>

namespace zivuzove {

namespace fs = std::filesystem;

namespace {

// Holds an exclusive flock on a lock file for its lifetime; shared by every
// process that opens the same store folder. It waits for another holder as long as
// that holds the lock, or, given a stop token, until the token is stopped. A lock
// file that is a symbolic link is not followed: it would create or lock a file
// anywhere.
class ExclusiveFileLock {
 public:
  explicit ExclusiveFileLock(const fs::path& path, std::stop_token stopWaiting = {}) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) error_ = errno;
    if (fd_ >= 0 && !acquire(stopWaiting)) {
      if (!busy_) error_ = errno;
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~ExclusiveFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Another holder kept the lock until waiting was stopped.
  bool busy() const { return busy_; }
  // Why the lock file could not be opened or locked, when not held and not busy.
  std::string problem() const {
    if (error_ == ELOOP) return "cannot be used: it is a symbolic link, which is not followed";
    return "cannot be opened: " + std::generic_category().message(error_);
  }

 private:
  bool acquire(std::stop_token stop) {
    const int mode = stop.stop_possible() ? LOCK_EX | LOCK_NB : LOCK_EX;
    while (::flock(fd_, mode) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return false;
      // flock cannot wait for a stop token, so a stoppable wait looks again now
      // and then; holders keep the lock for a few milliseconds.
      if (!tarnkit::TarnDeadline::sleep(std::chrono::milliseconds(10), stop)) {
        busy_ = true;
        return false;
      }
    }
    return true;
  }

  int fd_ = -1;
  bool busy_ = false;
  int error_ = 0;
};

using Reporter = std::function<void(std::string reason, std::string consequence)>;

// What reading one store file found.
enum class FileState { missing, decoded, unreadable, damaged };

template <class T>
struct StoredDocument {
  FileState state = FileState::missing;
  std::optional<T> value;
  std::string problem;  // for unreadable and damaged files
};

// A reason fit for one line of a terminal: parser messages quote the bytes they
// stopped at, which may be anything.
std::string printable(std::string text) {
  text = platform::text::replacingInvalidUTF8(text);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

// A store file's bytes, mapped rather than copied (the history and the workflows
// can be many megabytes): none when it is missing; an unreadable file as its
// problem.
struct StoredBytes {
  std::optional<platform::MappedFile> file;
  std::string problem;

  std::string_view bytes() const { return file ? file->bytes() : std::string_view(); }
  // Another program wrote the file in place while it was read.
  bool changed() const { return file && file->changedWhileMapped(); }
};

constexpr const char* changedProblem = "cannot be read: it changed while it was read";

// The file a save replaces; a loop of links is left for the read to report.
fs::path writeTarget(const fs::path& file) {
  try {
    return platform::resolvedWritePath(file);
  } catch (const std::system_error&) {
    return file;
  }
}

// Whether `path` is a symbolic link that leads nowhere.
bool isDanglingLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec)) && !fs::exists(path, ec) && !ec;
}

std::string leadsNowhere(const std::string& what, const fs::path& link) {
  return printable("cannot be read: " + what + " a symbolic link to " + writeTarget(link).string() +
                   ", which does not exist");
}

// The link that leads nowhere in place of `folder` or of the first of its
// parents that is there; none when that one is no such link.
std::optional<fs::path> danglingLinkOnTheWay(const fs::path& folder) {
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    if (isDanglingLink(at)) return at;
    std::error_code ec;
    if (fs::symlink_status(at, ec).type() != fs::file_type::not_found || at == at.parent_path()) break;
  }
  return std::nullopt;
}

// What a store file that is not there is read as by a save.
enum class MissingFile {
  // Refused when a link leads nowhere: read as missing, it would show the
  // store as empty.
  read,
  // Refused only when what the link names could not be made without making
  // folders (on a disk not mounted, say); a link to a file not made yet in a
  // folder that is there (a setup of linked dotfiles) is written through.
  save,
};

// Why a store file that is not there is not simply missing: a link in its place,
// or in place of a folder on its path, leads nowhere (to a disk not mounted, a
// folder moved away). Empty for a file simply absent from its folder, and for a
// store folder not made yet.
std::string missingFileProblem(const fs::path& file, MissingFile use) {
  std::error_code ec;
  if (isDanglingLink(file)) {
    if (use == MissingFile::save && fs::is_directory(writeTarget(file).parent_path(), ec)) return {};
    return leadsNowhere("it is", file);
  }
  if (const auto link = danglingLinkOnTheWay(file.parent_path()))
    return leadsNowhere("its folder " + link->string() + " is", *link);
  return {};
}

// The bytes of `target`, the store file `file` or, for a save, the file a link
// there leads to.
StoredBytes readBytes(const fs::path& file, const fs::path& target, MissingFile use = MissingFile::read) {
  try {
    auto mapped = platform::MappedFile::open(target, FlowPersistenceStore::maxFileBytes);
    if (!mapped) return {.file = std::nullopt, .problem = missingFileProblem(file, use)};
    return {.file = std::move(mapped), .problem = {}};
  } catch (const platform::FileReadError& e) {
    return {.file = std::nullopt, .problem = printable(std::string("cannot be read: ") + e.what())};
  }
}

StoredBytes readBytes(const fs::path& file) { return readBytes(file, file); }

template <class T>
struct IsVector : std::false_type {};
template <class E>
struct IsVector<std::vector<E>> : std::true_type {};

// The stored files that grow (workflows, history) are arrays, read one element
// at a time; the others are small.
template <class T>
T decodeText(std::string_view text) {
  if constexpr (IsVector<T>::value) {
    return platform::decodeJsonArray<typename T::value_type>(text);
  } else {
    return platform::decodeJson<T>(platform::parseJson(text));
  }
}

std::string damageReason(const platform::JsonDecodeError& e) {
  const std::string where = e.path().empty() ? "" : " at " + e.path();
  return printable("damaged" + where + ": " + e.reason());
}

template <class T>
StoredDocument<T> decodeDocument(const StoredBytes& stored) {
  if (!stored.problem.empty())
    return {.state = FileState::unreadable, .value = std::nullopt, .problem = stored.problem};
  if (!stored.file) return {};
  StoredDocument<T> document;
  try {
    document = {.state = FileState::decoded, .value = decodeText<T>(stored.bytes()), .problem = {}};
  } catch (const platform::JsonDecodeError& e) {
    document = {.state = FileState::damaged, .value = std::nullopt, .problem = damageReason(e)};
  }
  if (stored.changed()) return {.state = FileState::unreadable, .value = std::nullopt, .problem = changedProblem};
  return document;
}

template <class T>
StoredDocument<T> readDocument(const fs::path& file, const fs::path& target, MissingFile use = MissingFile::read) {
  return decodeDocument<T>(readBytes(file, target, use));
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

// A file that was read but does not decode holds what someone may still want:
// rename it to "<stem>.damaged-<time>.json" (in its own folder, which for a file
// behind a link is the target's) before a save replaces it. Returns the new path,
// or none when it could not be moved and must not be written over.
std::optional<fs::path> keepAside(const fs::path& file) {
  const std::string base = file.stem().string() + ".damaged-" + fileTimestamp();
  for (int n = 1; n < 100; ++n) {
    const fs::path aside = file.parent_path() / (base + (n == 1 ? "" : "-" + std::to_string(n)) + ".json");
    if (isPresent(aside)) continue;
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) return std::nullopt;
    return aside;
  }
  return std::nullopt;
}

// Why the store's folder cannot be had; none once it is there.
std::optional<std::string> folderProblem(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    if (const auto link = danglingLinkOnTheWay(folder)) {
      return printable("cannot be created: " + link->string() + " is a symbolic link to " +
                       writeTarget(*link).string() + ", which does not exist");
    }
    return "cannot be created: " + ec.message();
  }
  if (!fs::is_directory(folder, ec)) return "cannot be created: a file of that name is in the way";
  return std::nullopt;
}

// The stored form; none when the value holds something JSON cannot (a NaN).
std::optional<std::string> serialized(const platform::Json& document) {
  try {
    return platform::writeJson(document, platform::JsonStyle::pretty);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Why a write failed ("cannot be written: No space left on device"); none when
// it went through.
using WriteFailure = std::optional<std::string>;

WriteFailure writeText(const fs::path& file, std::span<const std::string_view> pieces,
                       platform::AtomicWriteOptions options, const std::function<void()>& beforeReplace = {},
                       const std::function<void()>& afterReplace = {}) {
  try {
    platform::writeFileAtomically(file, pieces, options, beforeReplace, afterReplace);
    return std::nullopt;
  } catch (const platform::FileReadError& e) {
    return e.what();  // the file changed while its text was being copied
  } catch (const std::system_error& e) {
    return "cannot be written: " + e.code().message();
  } catch (const std::exception& e) {
    return std::string("cannot be written: ") + e.what();
  }
}

WriteFailure writeText(const fs::path& file, std::string_view text, platform::AtomicWriteOptions options,
                       const std::function<void()>& afterReplace = {}) {
  return writeText(file, std::span(&text, 1), options, {}, afterReplace);
}

std::size_t historyLimit(std::int64_t maxEntries) {
  return static_cast<std::size_t>(std::max(maxEntries, FlowPersistenceStore::minimumHistoryEntries));
}

// The records a history file keeps: the first max(maxEntries, 20), each within
// the bounds of a stored record.
std::vector<FlowRunRecord> storedRecords(std::vector<FlowRunRecord> records, std::int64_t maxEntries) {
  const std::size_t limit = historyLimit(maxEntries);
  if (records.size() > limit) records.resize(limit);
  for (auto& record : records) record = storedRecord(std::move(record));
  return records;
}

// The history holds step outputs: a new one is private to its owner, and one
// replaced keeps the mode its owner gave it.
constexpr platform::AtomicWriteOptions historyWrite{
    .createFolders = true, .privateFile = false, .privateWhenNew = true};

// The history with `record` (already as the history keeps it) put in front of
// the stored text, which keptHistoryText found to be the writer's own, trimmed
// to `limit` records:
// byte for byte what decoding the old records and writing them all again gives.
// Why the write failed, if it did; none when the stored text is not the writer's
// own. Nothing is replaced when the stored file changed while its text was copied.
// `onWritten` is called once the new text is in place.
std::optional<WriteFailure> writeSplicedHistory(const fs::path& target, const FlowRunRecord& record,
                                                const StoredBytes& stored, std::size_t limit,
                                                const std::function<void()>& onWritten) {
  const auto kept = keptHistoryText(stored.bytes(), limit - 1);
  if (!kept) return std::nullopt;
  std::string first;
  try {
    first = platform::writeJson(record.toJSON(), platform::JsonStyle::pretty, 1);
  } catch (const std::exception& e) {
    return WriteFailure(std::string("cannot be written: ") + e.what());
  }
  const std::string_view pieces[] = {"[\n  ", first, kept->empty() ? "" : ",\n  ", *kept, "\n]"};
  return writeText(
      target, pieces, historyWrite,
      [&] {
        if (stored.changed()) throw platform::FileReadError(changedProblem);
      },
      onWritten);
}

// A save through a link makes no folders: the link's folder was there when it
// was read, and one gone since (a disk unmounted) must not be made again.
platform::AtomicWriteOptions writeOptions(const fs::path& file, platform::AtomicWriteOptions options) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(file, ec))) options.createFolders = false;
  return options;
}

constexpr const char* leftUnchanged = "the file is left unchanged.";
constexpr const char* runNotRecorded = "This run was not recorded";

// Whether the write went through; a failure is reported with what it means.
bool reported(const WriteFailure& failure, const std::string& notSaved, const Reporter& report) {
  if (failure) report(*failure, notSaved + "; " + leftUnchanged);
  return !failure;
}

// Whether the history's lock is held; when it is not, reported on the history
// (another process holds it) or on the lock file (it cannot be used).
bool lockHeld(const ExclusiveFileLock& fileLock, const std::string& notSaved, const Reporter& historyReport,
              const Reporter& lockReport) {
  if (fileLock.held()) return true;
  if (fileLock.busy()) {
    historyReport("cannot be written: another process holds run-history.lock", notSaved + "; " + leftUnchanged);
  } else {
    lockReport(fileLock.problem(), notSaved + "; run-history.json is left unchanged.");
  }
  return false;
}

// How a report names where a damaged file was kept: by its name beside the
// file it was, by its whole path where a link had it elsewhere.
std::string keptAs(const fs::path& aside, const fs::path& reported) {
  return aside.parent_path() == reported.parent_path() ? aside.filename().string() : aside.string();
}

struct WriteRequest {
  fs::path target;    // the file replaced (a link's target)
  fs::path reported;  // the store's name for it, as reports give it
  platform::AtomicWriteOptions options{};
  std::string notSaved;  // "This run was not recorded"
  // Called once the new text is in place, before anything is reported.
  std::function<void()> onWritten{};
};

// Replaces the request's target with `text`, given what reading it found. A
// file that cannot be read is left alone and nothing is written; one that was
// read but does not decode is kept aside first, and stays if that fails. A write
// that fails is reported.
template <class T>
bool writeOver(const WriteRequest& request, const StoredDocument<T>& current, const std::string& text,
               const Reporter& report) {
  if (current.state == FileState::unreadable) {
    report(current.problem, request.notSaved + "; " + leftUnchanged);
    return false;
  }
  if (current.state == FileState::damaged) {
    const auto aside = keepAside(request.target);
    if (!aside) {
      report(current.problem, request.notSaved + ": it could not be kept aside, so " + leftUnchanged);
      return false;
    }
    // Said once it is known, for a full disk may still refuse the new file.
    const WriteFailure failure = writeText(request.target, text, request.options, request.onWritten);
    const std::string kept = "It was kept as " + keptAs(*aside, request.reported);
    report(current.problem, failure ? kept + ". " + request.notSaved + ": the new file " + *failure + "."
                                    : kept + " and a new file was written.");
    return !failure;
  }
  return reported(writeText(request.target, text, request.options, request.onWritten), request.notSaved, report);
}

// Notes the workflows that bear an id an earlier one bore, as a file written by
// hand (a workflow copied to make another) may hold them: each is read, but its
// id reaches only the first. Keeps each id and its first name, and the names of
// the first few that share one.
class SharedWorkflowIDs {
 public:
  void offer(const FlowWorkflow& workflow) {
    const auto [first, added] = firstNames_.try_emplace(workflow.id, workflow.name);
    if (added) return;
    const auto [index, isNew] = sharedIndex_.try_emplace(workflow.id, shared_.size());
    if (isNew) shared_.push_back({.id = workflow.id, .names = {first->second}, .count = 1});
    Shared& shared = shared_[index->second];
    if (shared.names.size() < namedAtMost) shared.names.push_back(workflow.name);
    ++shared.count;
  }

  // One problem for all the shared ids, the first few named with their workflows.
  std::optional<FlowProblem> problem(const fs::path& file) const {
    if (shared_.empty()) return std::nullopt;
    std::string reason = "holds";
    for (std::size_t i = 0; i < shared_.size() && i < namedAtMost; ++i) {
      const Shared& shared = shared_[i];
      reason += (i == 0 ? " " : "; ") + std::to_string(shared.count) + " workflows with the id " + shared.id.string() +
                ": " + quotedList(shared.names, shared.count);
    }
    if (shared_.size() > namedAtMost)
      reason += "; and " + std::to_string(shared_.size() - namedAtMost) + " more ids borne by more than one workflow";
    return FlowProblem{.file = file,
                       .reason = std::move(reason),
                       .consequence = "All are read; an id alone picks the first workflow that bears it.",
                       .fileStillUsed = true};
  }

 private:
  static constexpr std::size_t namedAtMost = 5;
  struct Shared {
    platform::UUID id;
    std::vector<std::string> names;  // the first few, in stored order
    std::size_t count = 0;
  };

  // 'A', 'B' and 'C', or 'A', 'B' and 3 more.
  static std::string quotedList(const std::vector<std::string>& names, std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool last = i + 1 == names.size() && count == names.size();
      list += (i == 0 ? "'" : last ? " and '" : ", '") + names[i] + "'";
    }
    if (count > names.size()) list += " and " + std::to_string(count - names.size()) + " more";
    return list;
  }

  std::unordered_map<platform::UUID, std::string> firstNames_;
  std::unordered_map<platform::UUID, std::size_t> sharedIndex_;
  std::vector<Shared> shared_;
};

}  // namespace

FlowPersistenceStore::FlowPersistenceStore(std::optional<fs::path> directory)
    : baseDirectory_(directory ? *directory : platform::paths::applicationSupport() / "Tarnhouse" / "ZivuZove"),
      workflowsURL_(baseDirectory_ / "workflows.json"),
      settingsURL_(baseDirectory_ / "settings.json"),
      historyURL_(baseDirectory_ / "run-history.json"),
      historyLockURL_(baseDirectory_ / "run-history.lock") {}

void FlowPersistenceStore::report(const fs::path& file, std::string reason, std::string consequence) const {
  reportProblem(problemHandler_, {.file = file, .reason = std::move(reason), .consequence = std::move(consequence)});
}

std::function<void(std::string, std::string)> FlowPersistenceStore::reporter(const fs::path& file) const {
  return [this, file](std::string reason, std::string consequence) {
    report(file, std::move(reason), std::move(consequence));
  };
}

// The decoded file, or none; a file that is there but cannot be used is reported
// with what the caller falls back to.
template <class T>
std::optional<T> FlowPersistenceStore::loadDocument(const fs::path& file, const char* fallback) const {
  auto stored = readDocument<T>(file, file);
  if (!stored.problem.empty()) report(file, stored.problem, std::string(fallback) + "; " + leftUnchanged);
  return std::move(stored.value);
}

// Writes `document` over a file of T's form. The value is serialised first, so
// one that cannot be written leaves the folder as it was.
template <class T>
bool FlowPersistenceStore::replaceDocument(const fs::path& file, const platform::Json& document, const char* notSaved) {
  const auto text = serialized(document);
  if (!text) return false;
  const WriteRequest request{
      .target = writeTarget(file),
      .reported = file,
      .options = writeOptions(file, file == historyURL_ ? historyWrite : platform::AtomicWriteOptions{}),
      .notSaved = notSaved};
  return writeOver(request, readDocument<T>(file, request.target, MissingFile::save), *text, reporter(file));
}

bool FlowPersistenceStore::haveFolder(const char* notSaved) const {
  const auto problem = folderProblem(baseDirectory_);
  if (problem) report(baseDirectory_, *problem, std::string(notSaved) + ".");
  return !problem;
}

// Visits each element of an array file, decoded as E; false when the file is
// missing, cannot be read or does not decode, reported with `fallback`.
template <class E>
bool FlowPersistenceStore::visitDocument(const fs::path& file, const char* fallback,
                                         const std::function<void(const E&)>& visit) const {
  const StoredBytes stored = readBytes(file);
  std::string problem = stored.problem;
  if (problem.empty()) {
    if (!stored.file) return false;
    try {
      platform::visitJsonArray(stored.bytes(),
                               [&](const platform::Json& element) { visit(platform::decodeJson<E>(element)); });
    } catch (const platform::JsonDecodeError& e) {
      problem = damageReason(e);
    }
    if (stored.changed()) problem = changedProblem;
    if (problem.empty()) return true;
  }
  report(file, problem, std::string(fallback) + "; " + leftUnchanged);
  return false;
}

// ---- workflows and settings ----------------------------------------------------

// Workflows that share an id are reported once the whole file has read: a file
// that then turns out damaged is reported for that alone.
std::optional<std::vector<FlowWorkflow>> FlowPersistenceStore::loadWorkflows() const {
  platform::MutexLock guard(lock_);
  auto workflows = loadDocument<std::vector<FlowWorkflow>>(workflowsURL_, "Read as no workflows");
  if (workflows) {
    SharedWorkflowIDs ids;
    for (const auto& workflow : *workflows) ids.offer(workflow);
    if (auto problem = ids.problem(workflowsURL_)) reportProblem(problemHandler_, *problem);
  }
  return workflows;
}

bool FlowPersistenceStore::forEachWorkflow(const std::function<void(const FlowWorkflow&)>& visit) const {
  platform::MutexLock guard(lock_);
  SharedWorkflowIDs ids;
  const bool read = visitDocument<FlowWorkflow>(workflowsURL_, "Read as no workflows", [&](const FlowWorkflow& w) {
    ids.offer(w);
    visit(w);
  });
  if (!read) return false;
  if (auto problem = ids.problem(workflowsURL_)) reportProblem(problemHandler_, *problem);
  return true;
}

bool FlowPersistenceStore::saveWorkflows(const std::vector<FlowWorkflow>& workflows) {
  constexpr const char* notSaved = "The workflows were not saved";
  platform::MutexLock guard(lock_);
  if (!haveFolder(notSaved)) return false;
  return replaceDocument<std::vector<FlowWorkflow>>(workflowsURL_, platform::encodeJson(workflows), notSaved);
}

FlowAppSettings FlowPersistenceStore::loadSettings() const {
  platform::MutexLock guard(lock_);
  return loadDocument<FlowAppSettings>(settingsURL_, "Default settings are used").value_or(FlowAppSettings::defaults());
}

bool FlowPersistenceStore::saveSettings(const FlowAppSettings& settings) {
  constexpr const char* notSaved = "The settings were not saved";
  platform::MutexLock guard(lock_);
  if (!haveFolder(notSaved)) return false;
  return replaceDocument<FlowAppSettings>(settingsURL_, settings.toJSON(), notSaved);
}

// ---- run history ---------------------------------------------------------------

std::vector<FlowRunRecord> FlowPersistenceStore::loadHistory() const {
  platform::MutexLock guard(lock_);
  return loadDocument<std::vector<FlowRunRecord>>(historyURL_, "Read as an empty history")
      .value_or(std::vector<FlowRunRecord>{});
}

std::size_t FlowPersistenceStore::historyCount() const {
  platform::MutexLock guard(lock_);
  std::size_t count = 0;
  const bool read =
      visitDocument<FlowRunRecord>(historyURL_, "Read as an empty history", [&](const FlowRunRecord&) { ++count; });
  return read ? count : 0;
}

bool FlowPersistenceStore::saveHistory(std::vector<FlowRunRecord> records, std::int64_t maxEntries) {
  constexpr const char* notSaved = "The history was not saved";
  records = storedRecords(std::move(records), maxEntries);
  platform::MutexLock guard(lock_);
  if (!haveFolder(notSaved)) return false;
  ExclusiveFileLock fileLock(historyLockURL_);
  if (!lockHeld(fileLock, notSaved, reporter(historyURL_), reporter(historyLockURL_))) return false;
  return replaceDocument<std::vector<FlowRunRecord>>(historyURL_, platform::encodeJson(records), notSaved);
}

bool FlowPersistenceStore::recordRun(const FlowRunRecord& record, std::int64_t maxEntries, std::stop_token stopWaiting,
                                     const std::function<void()>& onRecorded) {
  // Cut to what the history keeps before the history is read, so that a run's
  // whole outputs, their copy and the history's text are never held at once.
  const FlowRunRecord kept = storedRecord(record);
  platform::MutexLock guard(lock_);
  if (!haveFolder(runNotRecorded)) return false;
  ExclusiveFileLock fileLock(historyLockURL_, std::move(stopWaiting));
  if (!lockHeld(fileLock, runNotRecorded, reporter(historyURL_), reporter(historyLockURL_))) return false;
  const fs::path target = writeTarget(historyURL_);
  const StoredBytes bytes = readBytes(historyURL_, target, MissingFile::save);
  // The common case: the file as this store wrote it. Copying its records' text
  // keeps the cost of a run from growing with the history.
  if (bytes.file) {
    if (const auto failure = writeSplicedHistory(target, kept, bytes, historyLimit(maxEntries), onRecorded))
      return reported(*failure, runNotRecorded, reporter(historyURL_));
  }

  const auto stored = decodeDocument<std::vector<FlowRunRecord>>(bytes);
  std::vector<FlowRunRecord> records{kept};
  if (stored.value) records.insert(records.end(), stored.value->begin(), stored.value->end());
  const auto text = serialized(platform::encodeJson(storedRecords(std::move(records), maxEntries)));
  if (!text) return false;
  return writeOver({.target = target,
                    .reported = historyURL_,
                    .options = writeOptions(historyURL_, historyWrite),
                    .notSaved = runNotRecorded,
                    .onWritten = onRecorded},
                   stored, *text, reporter(historyURL_));
}

void FlowPersistenceStore::clearHistory() {
  platform::MutexLock guard(lock_);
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
