// The environment of a real desktop, which the command line and host applications
// hand to the engine: HTTP through one client, the AI client, the suite bus, child
// processes through the process runner, notifications through the session's
// notification service, opening and revealing through the desktop's default
// handlers, the X11 clipboard, the local file system and the system's clocks.
//
// Clipboard, open and reveal run on the main thread when one is serving the main
// queue, and on the calling thread otherwise. Safe to share between runs.
#pragma once

#include "ZivuZoveCore/Engine/FlowEnvironment.hpp"

#include <memory>
#include <string>

namespace zivuzove {

struct FlowDesktopEnvironmentOptions {
  // The HTTP client of webhook steps; none makes them fail as unavailable.
  const platform::HttpClient* http = &platform::HttpClient::shared();
  // The AI client of AI steps; none makes them fail as unavailable.
  std::shared_ptr<const tarnkit::TarnAIClient> aiClient{};
  // Whether notification steps may post: a host application decides, once it may
  // show notifications; a program run from a terminal never does.
  bool notificationsAllowed = false;
  // The sender the notification service shows.
  std::string notificationAppName = "ZivuZove";
};

class FlowDesktopEnvironment : public FlowEnvironment {
 public:
  using Options = FlowDesktopEnvironmentOptions;

  explicit FlowDesktopEnvironment(Options options = {}) : options_(std::move(options)) {}

  platform::HttpResponse sendHTTP(const platform::HttpRequest& request, std::stop_token stop) override;
  std::string completeAI(const tarnkit::TarnAICompletionRequest& request) override;
  tarnkit::TarnSuiteCommandResult executeSuiteCommand(tarnkit::TarnSuiteCommandKind command, tarnkit::TarnSuiteApp from,
                                                      tarnkit::TarnSuiteApp to,
                                                      const tarnkit::TarnSuiteExecuteOptions& options) override;
  tarnkit::TarnProcessResult runProcess(const tarnkit::TarnProcessRunOptions& options) override;

  // Posts with a new "com.tarnhouse.zivuzove.step." id when notifications are
  // allowed; a missing or refusing notification service is ignored.
  void postNotification(const std::string& title, const std::string& body) override;
  bool open(const std::string& target, platform::Workspace::URLSource source) override;
  // Throws FlowClipboardError when there is no display to hold the text.
  void copyToClipboard(const std::string& text) override;
  void revealInFileManager(const std::filesystem::path& item) override;

  bool itemExists(const std::filesystem::path& path) override;
  bool sameEntry(const std::filesystem::path& a, const std::filesystem::path& b) override;
  bool isWithin(const std::filesystem::path& item, const std::filesystem::path& folder) override;
  bool isFolder(const std::filesystem::path& path) override;
  std::optional<std::filesystem::path> linkLeavingFolder(const std::filesystem::path& folder,
                                                         const std::filesystem::path& path) override;
  std::optional<platform::fileops::HeldFolder> holdFolder(const std::filesystem::path& path) override;
  std::optional<platform::fileops::HeldItem> holdItem(const std::filesystem::path& path) override;
  std::vector<std::string> readFinderTags(const platform::fileops::HeldItem& item) override;
  void createFolders(const std::filesystem::path& folder) override;
  platform::fileops::StagingFolder createStagingFolder(const platform::fileops::HeldFolder& parent,
                                                       const std::string& beside) override;
  platform::fileops::HeldFolder createFoldersWithin(const platform::fileops::HeldFolder& base,
                                                    const std::filesystem::path& below) override;
  void removeItem(const std::filesystem::path& path) override;
  platform::fileops::Landed moveItem(const platform::fileops::ItemPlace& from,
                                     const platform::fileops::HeldFolder& into, const std::string& name,
                                     const platform::fileops::NextName& next) override;
  platform::fileops::Landed copyItem(const platform::fileops::ItemPlace& from,
                                     const platform::fileops::HeldFolder& into, const std::string& name,
                                     const platform::fileops::NextName& next) override;
  std::vector<platform::fileops::NotKeptAttribute> moveItemReplacing(const platform::fileops::ItemPlace& from,
                                                                     const platform::fileops::HeldFolder& into,
                                                                     const std::string& name) override;
  std::vector<platform::fileops::NotKeptAttribute> copyItemReplacing(const platform::fileops::ItemPlace& from,
                                                                     const platform::fileops::HeldFolder& into,
                                                                     const std::string& name) override;
  std::filesystem::path moveToTrash(const platform::fileops::HeldItem& item) override;
  void writeFinderTags(const platform::fileops::HeldItem& item, const std::vector<std::string>& tags) override;

  // The system's clocks.
  platform::Date now() override;
  std::chrono::steady_clock::time_point steadyNow() override;
  bool sleep(std::chrono::milliseconds duration, std::stop_token stop) override;

 private:
  Options options_;
};

}  // namespace zivuzove
