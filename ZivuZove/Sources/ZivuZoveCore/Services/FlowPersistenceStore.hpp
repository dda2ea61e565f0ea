// The workflow app's files: "workflows.json", "settings.json" and "run-history.json"
// in one folder ("Tarnhouse/ZivuZove" under Application Support unless a folder is
// given), the workflow export and import documents, the run-history export, and
// the engine's AI key in the keychain. The command line reads all three files and
// records runs; the host app saves workflows and settings through the same folder.
//
// Reading never fails loudly: a missing or undecodable file reads as no workflows,
// default settings or an empty history, and a read never changes a file. A store
// file is read only when it is a regular file of at most maxFileBytes; a read
// that fails otherwise (a FIFO, a folder, no permission) leaves the file alone,
// and a save over it is refused. A file that is not there because a symbolic
// link in its place, or in place of a folder on its way, leads nowhere (a disk
// not mounted) is no empty store: reads report it, and a save writes through
// such a link only to a file not made yet in a folder that is there, never
// making folders. A file that was read but does not decode is damaged: it is never written over, the next save first
// moves it aside as
// "<name>.damaged-<UTC time>.json". Each operation that meets such a file reports
// it to the problem handler, which by default writes one line to standard error. Saves
// report success as a flag, and a failure to the handler too: which file could
// not be written (the folder, the history's lock, the file itself) and why. A
// store file that is a symbolic link is written through, in its target's folder;
// the history's lock file never is.
#pragma once

#include "Platform/Runtime/Mutex.hpp"
#include "ZivuZoveCore/Models/FlowAppSettings.hpp"
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"
#include "ZivuZoveCore/Services/FlowProblem.hpp"
#include "ZivuZoveCore/Services/FlowStoredRecord.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

class FlowPersistenceStore {
 public:
  static constexpr const char* keychainService = "com.tarnhouse.zivuzove.ai";
  static constexpr const char* keychainAccount = "ai-api-key";
  // The history never keeps fewer records than this, whatever limit a caller passes.
  static constexpr std::int64_t minimumHistoryEntries = 20;
  // Larger store files are not read (and so never decoded into memory).
  static constexpr std::uint64_t maxFileBytes = 256ull * 1024 * 1024;
  // A step's output is kept in a history record up to this many bytes, marker
  // included, cut between characters; the run itself passed it on whole. Every
  // other text of a record, and the record as a whole, has a bound too
  // (FlowStoredRecord.hpp).
  static constexpr std::size_t maxStoredOutputBytes = FlowStoredRecordLimits::maxOutputBytes;

  using ProblemHandler = FlowProblemHandler;

  // Creates nothing on disk until the first save.
  explicit FlowPersistenceStore(std::optional<std::filesystem::path> directory = std::nullopt);
  FlowPersistenceStore(const FlowPersistenceStore&) = delete;
  FlowPersistenceStore& operator=(const FlowPersistenceStore&) = delete;

  const std::filesystem::path& baseDirectory() const { return baseDirectory_; }
  const std::filesystem::path& workflowsURL() const { return workflowsURL_; }
  const std::filesystem::path& settingsURL() const { return settingsURL_; }
  const std::filesystem::path& historyURL() const { return historyURL_; }

  // Replaces the default report ("Warning: " and the description on standard
  // error). Called on the calling thread with the store's lock held, so it must
  // not call the store; set it before the store is shared between threads.
  void setProblemHandler(ProblemHandler handler) { problemHandler_ = std::move(handler); }

  // None when the file is missing or any workflow in it does not decode.
  std::optional<std::vector<FlowWorkflow>> loadWorkflows() const;
  bool saveWorkflows(const std::vector<FlowWorkflow>& workflows);
  // The same workflows one at a time, none of them kept, for readers that keep
  // little of each (the command's list and status over large stores). False, with
  // the same report, when loadWorkflows gives none; whatever `visit` was handed
  // before then is to be thrown away. `visit` runs with the store's lock held and
  // must not call the store.
  bool forEachWorkflow(const std::function<void(const FlowWorkflow&)>& visit) const;

  FlowAppSettings loadSettings() const;
  bool saveSettings(const FlowAppSettings& settings);

  // Newest first; empty when missing or undecodable.
  std::vector<FlowRunRecord> loadHistory() const;
  // loadHistory().size(), without keeping the records.
  std::size_t historyCount() const;
  // Writes the first max(maxEntries, 20) records, in the caller's order, each
  // kept within the bounds of a stored record (storedRecord).
  bool saveHistory(std::vector<FlowRunRecord> records, std::int64_t maxEntries);
  // Puts one record at the front of the stored history and trims it to
  // max(maxEntries, 20), holding an exclusive lock across processes for the whole
  // read-modify-write, so runs recorded at the same time are all kept. False,
  // with the history untouched, when the stored history cannot be read. While
  // another process holds that lock it waits, until `stopWaiting` is stopped: then
  // (and at once when it already is) the record is not written, which is reported.
  // `onRecorded` is called as soon as the record is in the file, before the write
  // is made durable and before anything is reported.
  bool recordRun(const FlowRunRecord& record, std::int64_t maxEntries, std::stop_token stopWaiting = {},
                 const std::function<void()>& onRecorded = {});
  void clearHistory();

  // The export document (format 1, now, this app's short version, the workflows),
  // pretty-printed with sorted keys. Throws when a value cannot be written.
  std::string exportWorkflowsJSON(const std::vector<FlowWorkflow>& workflows) const;
  // Accepts an export document, a bare array of workflows or a single workflow, in
  // that order; throws platform::JsonDecodeError (of the single-workflow reading)
  // when the bytes are none of them.
  std::vector<FlowWorkflow> importWorkflowsJSON(std::string_view bytes) const;
  std::string exportHistoryJSON(const std::vector<FlowRunRecord>& records) const;

  // Trimmed of white space; an empty key deletes the item. Throws
  // tarnkit::TarnKeychainError when the secret store refuses it.
  static void saveAIKey(const std::string& key);
  static std::optional<std::string> loadAIKey();
  static void deleteAIKey();

 private:
  template <class T>
  std::optional<T> loadDocument(const std::filesystem::path& file, const char* fallback) const REQUIRES(lock_);
  template <class E>
  bool visitDocument(const std::filesystem::path& file, const char* fallback,
                     const std::function<void(const E&)>& visit) const REQUIRES(lock_);
  template <class T>
  bool replaceDocument(const std::filesystem::path& file, const platform::Json& document, const char* notSaved)
      REQUIRES(lock_);
  // Whether the store's folder is there (made when missing); reported with
  // `notSaved` when it cannot be.
  bool haveFolder(const char* notSaved) const;
  void report(const std::filesystem::path& file, std::string reason, std::string consequence) const;
  // report() bound to one file, for the helpers that write it.
  std::function<void(std::string reason, std::string consequence)> reporter(const std::filesystem::path& file) const;

  std::filesystem::path baseDirectory_;
  std::filesystem::path workflowsURL_;
  std::filesystem::path settingsURL_;
  std::filesystem::path historyURL_;
  std::filesystem::path historyLockURL_;
  // Serialises this process's reads and writes of the store's files (the history
  // file also takes a file lock against other processes).
  mutable platform::Mutex lock_;
  ProblemHandler problemHandler_;
};

}  // namespace zivuzove
