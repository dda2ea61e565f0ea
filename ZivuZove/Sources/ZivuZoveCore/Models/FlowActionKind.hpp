// The sixteen actions a workflow step can perform, each with its parameters. Held by
// FlowActionStep; carried out by the engine's step dispatch. The display operations
// (category, symbol, default name, one-line summary) serve a host's step editor;
// the engine stores the symbol in each step result. The enumerations its cases
// carry (conflict policy, HTTP method) and its display category live here too.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Json/JsonFwd.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnSuiteCommandKind.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace zivuzove {

// What a move or copy step does when a file of the same name is already at the
// destination.
enum class FlowFileConflictPolicy { renameWithCounter, overwrite, skip };

std::string localizedTitle(FlowFileConflictPolicy policy, tarnkit::TarnLanguage language);

// The request method of a webhook step.
enum class FlowHTTPMethod { get, post, put };

// The display group of an action kind in a host's step palette; derived from the
// kind, never stored.
enum class FlowActionCategory { file, suiteIPC, shell, webhook, localAI, system };

std::string localizedTitle(FlowActionCategory category, tarnkit::TarnLanguage language);
std::string symbolName(FlowActionCategory category);

#define ZIVUZOVE_ACTION_CASE(Type, name)                        \
  static constexpr std::string_view caseName = name;            \
  static Type fromPayload(const platform::JsonReader& payload); \
  platform::Json payloadJSON() const;                           \
  bool operator==(const Type&) const = default;

struct FlowActionKind {
  struct FileMove {
    std::string destinationFolder{};
    FlowFileConflictPolicy conflictPolicy = FlowFileConflictPolicy::renameWithCounter;
    ZIVUZOVE_ACTION_CASE(FileMove, "fileMove")
  };
  struct FileCopy {
    std::string destinationFolder{};
    FlowFileConflictPolicy conflictPolicy = FlowFileConflictPolicy::renameWithCounter;
    ZIVUZOVE_ACTION_CASE(FileCopy, "fileCopy")
  };
  struct FileRename {
    std::string template_{};  // "template" in JSON; a keyword here
    ZIVUZOVE_ACTION_CASE(FileRename, "fileRename")
  };
  struct FileMoveToTrash {
    ZIVUZOVE_ACTION_CASE(FileMoveToTrash, "fileMoveToTrash")
  };
  struct FileCreateSubfolder {
    std::string pathTemplate{};
    ZIVUZOVE_ACTION_CASE(FileCreateSubfolder, "fileCreateSubfolder")
  };
  // `append` adds the tag to the file's tags; otherwise it becomes the only tag.
  struct FileSetFinderTag {
    std::string tagName{};
    bool append = true;
    ZIVUZOVE_ACTION_CASE(FileSetFinderTag, "fileSetFinderTag")
  };
  struct FileZipArchive {
    std::string destinationPathTemplate{};
    ZIVUZOVE_ACTION_CASE(FileZipArchive, "fileZipArchive")
  };
  struct FileRevealInFinder {
    ZIVUZOVE_ACTION_CASE(FileRevealInFinder, "fileRevealInFinder")
  };
  // A command to a sibling app of the suite.
  struct SuiteIPC {
    tarnkit::TarnSuiteApp targetApp = tarnkit::TarnSuiteApp::tarnRAM;
    tarnkit::TarnSuiteCommandKind command = tarnkit::TarnSuiteCommandKind::ramSmartOffload;
    std::optional<std::string> targetName{};
    std::optional<std::string> payloadTemplate{};
    bool launchIfNeeded = false;
    bool bringToFront = false;
    ZIVUZOVE_ACTION_CASE(SuiteIPC, "suiteIPC")
  };
  struct ShellScript {
    std::string script{};
    std::string shellPath = "/bin/zsh";
    std::optional<std::string> workingDirectory{};
    std::map<std::string, std::string> environment{};
    ZIVUZOVE_ACTION_CASE(ShellScript, "shellScript")
  };
  struct HttpWebhook {
    FlowHTTPMethod method = FlowHTTPMethod::post;
    std::string urlTemplate{};
    std::map<std::string, std::string> headers{};
    std::optional<std::string> bodyTemplate{};
    ZIVUZOVE_ACTION_CASE(HttpWebhook, "httpWebhook")
  };
  // `modelOverride` replaces the configured model for this step only.
  struct LocalAI {
    std::string systemPrompt{};
    std::string userPromptTemplate{};
    std::optional<std::string> modelOverride{};
    ZIVUZOVE_ACTION_CASE(LocalAI, "localAI")
  };
  struct SendNotification {
    std::string titleTemplate{};
    std::string bodyTemplate{};
    ZIVUZOVE_ACTION_CASE(SendNotification, "sendNotification")
  };
  struct CopyToClipboard {
    std::string textTemplate{};
    ZIVUZOVE_ACTION_CASE(CopyToClipboard, "copyToClipboard")
  };
  // A URL, a path or an application name.
  struct OpenURLOrApp {
    std::string targetTemplate{};
    ZIVUZOVE_ACTION_CASE(OpenURLOrApp, "openURLOrApp")
  };
  struct Delay {
    double seconds = 0;
    ZIVUZOVE_ACTION_CASE(Delay, "delay")
  };

  using Value = std::variant<FileMove, FileCopy, FileRename, FileMoveToTrash, FileCreateSubfolder, FileSetFinderTag,
                             FileZipArchive, FileRevealInFinder, SuiteIPC, ShellScript, HttpWebhook, LocalAI,
                             SendNotification, CopyToClipboard, OpenURLOrApp, Delay>;
  Value value;

  FlowActionKind();  // a move with no destination
  template <class Case>
  requires std::is_constructible_v<Value, Case> FlowActionKind(Case payload) : value(std::move(payload)) {}

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }

  std::string_view caseName() const;
  FlowActionCategory category() const;
  std::string symbolName() const;
  std::string defaultName(tarnkit::TarnLanguage language) const;
  std::string detailSummary(tarnkit::TarnLanguage language) const;

  static FlowActionKind fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  bool operator==(const FlowActionKind&) const = default;
};

#undef ZIVUZOVE_ACTION_CASE

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FlowFileConflictPolicy> {
  static constexpr std::pair<zivuzove::FlowFileConflictPolicy, std::string_view> table[] = {
      {zivuzove::FlowFileConflictPolicy::renameWithCounter, "renameWithCounter"},
      {zivuzove::FlowFileConflictPolicy::overwrite, "overwrite"},
      {zivuzove::FlowFileConflictPolicy::skip, "skip"},
  };
};

template <>
struct platform::RawValues<zivuzove::FlowHTTPMethod> {
  static constexpr std::pair<zivuzove::FlowHTTPMethod, std::string_view> table[] = {
      {zivuzove::FlowHTTPMethod::get, "GET"},
      {zivuzove::FlowHTTPMethod::post, "POST"},
      {zivuzove::FlowHTTPMethod::put, "PUT"},
  };
};

template <>
struct platform::RawValues<zivuzove::FlowActionCategory> {
  static constexpr std::pair<zivuzove::FlowActionCategory, std::string_view> table[] = {
      {zivuzove::FlowActionCategory::file, "file"},       {zivuzove::FlowActionCategory::suiteIPC, "suiteIPC"},
      {zivuzove::FlowActionCategory::shell, "shell"},     {zivuzove::FlowActionCategory::webhook, "webhook"},
      {zivuzove::FlowActionCategory::localAI, "localAI"}, {zivuzove::FlowActionCategory::system, "system"},
  };
};
