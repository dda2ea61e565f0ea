// The workflow app's files: "workflows.json", "settings.json" and "run-history.json"
// in one folder ("Tarnhouse/ZivuZove" under Application Support unless a folder is
// given), the workflow export and import documents, the run-history export, and
// the engine's AI key in the keychain. The command line reads all three files and
// records runs; the host app saves workflows and settings through the same folder.
//
// Reading never fails loudly: a missing or undecodable file reads as no workflows,
// default settings or an empty history. A file that exists but does not decode is
// never written over: the next save first moves it aside as
// "<name>.damaged-<UTC time>.json". Saves report success as a flag.
#pragma once

#include "ZivuZoveCore/Models/FlowAppSettings.hpp"
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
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

  // Creates nothing on disk until the first save.
  explicit FlowPersistenceStore(std::optional<std::filesystem::path> directory = std::nullopt);
  FlowPersistenceStore(const FlowPersistenceStore&) = delete;
  FlowPersistenceStore& operator=(const FlowPersistenceStore&) = delete;

  const std::filesystem::path& baseDirectory() const { return baseDirectory_; }
  const std::filesystem::path& workflowsURL() const { return workflowsURL_; }
  const std::filesystem::path& settingsURL() const { return settingsURL_; }
  const std::filesystem::path& historyURL() const { return historyURL_; }

  // None when the file is missing or any workflow in it does not decode.
  std::optional<std::vector<FlowWorkflow>> loadWorkflows() const;
  bool saveWorkflows(const std::vector<FlowWorkflow>& workflows);

  FlowAppSettings loadSettings() const;
  bool saveSettings(const FlowAppSettings& settings);

  // Newest first; empty when missing or undecodable.
  std::vector<FlowRunRecord> loadHistory() const;
  // Writes the first max(maxEntries, 20) records, in the caller's order.
  bool saveHistory(std::vector<FlowRunRecord> records, std::int64_t maxEntries);
  // Puts one record at the front of the stored history and trims it to
  // max(maxEntries, 20), holding an exclusive lock across processes for the whole
  // read-modify-write, so runs recorded at the same time are all kept.
  bool recordRun(const FlowRunRecord& record, std::int64_t maxEntries);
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
  std::filesystem::path baseDirectory_;
  std::filesystem::path workflowsURL_;
  std::filesystem::path settingsURL_;
  std::filesystem::path historyURL_;
  std::filesystem::path historyLockURL_;
  mutable std::mutex lock_;
};

}  // namespace zivuzove
