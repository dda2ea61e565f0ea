// Everything a run needs from outside the engine, behind one interface that the
// engine's caller hands in: HTTP, the AI client, the suite bus, child processes,
// notifications, opening, the clipboard, the file system, and the clocks that
// stamp the run, time its steps and wait out its delays and limits. The
// engine reaches the outside world through nothing else, so a test hands in a
// double and a host hands in the desktop (FlowDesktopEnvironment).
//
// Every value an environment receives is already rendered: it never sees a
// template or the run's context. The engine calls it from the run's thread; an
// environment shared by runs on several threads must be safe for that (the
// desktop one is).
#pragma once

#include "Platform/Files/FileOperations.hpp"
#include "Platform/Files/HeldFolder.hpp"
#include "Platform/Files/HeldItem.hpp"
#include "Platform/Files/Staging.hpp"
#include "Platform/Files/TreeCopy.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Workspace/Workspace.hpp"
#include "TarnKit/Cloud/TarnAIClient.hpp"
#include "TarnKit/System/TarnProcessResult.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TarnKit/System/TarnSuiteCommandBus.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"

#include "Platform/Foundation/Date.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace zivuzove {

class FlowEnvironment {
 public:
  virtual ~FlowEnvironment() = default;

  // ---- network ----
  // One HTTP exchange; the client's HttpError on a transport failure (cancelled
  // once `stop` is requested).
  virtual platform::HttpResponse sendHTTP(const platform::HttpRequest& request, std::stop_token stop) = 0;
  // One completion of the AI client (the request carries its own stop token).
  virtual std::string completeAI(const tarnkit::TarnAICompletionRequest& request) = 0;
  // One command to a sibling app over the suite bus.
  virtual tarnkit::TarnSuiteCommandResult executeSuiteCommand(tarnkit::TarnSuiteCommandKind command,
                                                              tarnkit::TarnSuiteApp from, tarnkit::TarnSuiteApp to,
                                                              const tarnkit::TarnSuiteExecuteOptions& options) = 0;

  // ---- processes ----
  // As TarnProcessRunner::run, time limit (expiresAt) included: a shell step's
  // limit is kept there, not by a timer of the step's own.
  virtual tarnkit::TarnProcessResult runProcess(const tarnkit::TarnProcessRunOptions& options) = 0;

  // ---- desktop ----
  // Never fails; whether a notification is shown at all is the environment's choice.
  virtual void postNotification(const std::string& title, const std::string& body) = 0;
  // Opens a URL (a scheme of two or more characters), else an existing file or
  // folder ("~" expanded), else an application by name; false when nothing opened.
  // `source` says whether outside input could have chosen a URL's scheme.
  virtual bool open(const std::string& target, platform::Workspace::URLSource source) = 0;
  virtual void copyToClipboard(const std::string& text) = 0;
  virtual void revealInFileManager(const std::filesystem::path& item) = 0;

  // ---- file system ----
  // What the file steps read while planning.
  virtual bool itemExists(const std::filesystem::path& path) = 0;
  // One name of one item reached two ways (platform::fileops::sameEntry); two
  // names of one file in two folders are not.
  virtual bool sameEntry(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
  virtual bool isWithin(const std::filesystem::path& item, const std::filesystem::path& folder) = 0;
  // A folder, not a link to one.
  virtual bool isFolder(const std::filesystem::path& path) = 0;
  // The first symbolic link along `path` below `folder` that leads out of it
  // (platform::fileops::linkLeavingFolder).
  virtual std::optional<std::filesystem::path> linkLeavingFolder(const std::filesystem::path& folder,
                                                                 const std::filesystem::path& path) = 0;
  // The folder at `path`, opened now and held (links followed, as the checks
  // follow them), so that what a step writes lands in the folder it checked,
  // whatever is put at that path afterwards; none when there is no folder there.
  virtual std::optional<platform::fileops::HeldFolder> holdFolder(const std::filesystem::path& path) = 0;
  // The item at `path` as a step takes it (platform::fileops::HeldItem::at): its
  // folder opened now and held, and which file it is, so that what the step does
  // is done to that file or not at all; none when there is no item there.
  virtual std::optional<platform::fileops::HeldItem> holdItem(const std::filesystem::path& path) = 0;
  // The tags of a held item (its link's target's); throws
  // platform::fileops::ItemReplaced when its name holds another file now.
  virtual std::vector<std::string> readFinderTags(const platform::fileops::HeldItem& item) = 0;
  // What they change when applied.
  virtual void createFolders(const std::filesystem::path& folder) = 0;
  // The folder `below` inside `base`, missing folders made, each part opened in
  // turn; a link on the way that leads out of `base` throws
  // platform::fileops::LinkLeavesFolder (platform::fileops::HeldFolder::within).
  virtual platform::fileops::HeldFolder createFoldersWithin(const platform::fileops::HeldFolder& base,
                                                            const std::filesystem::path& below) = 0;
  virtual void removeItem(const std::filesystem::path& path) = 0;
  // A hidden folder in `parent` to build an item beside `beside` in (an
  // archive), removed when the value goes; a kill leaves it for the next step
  // into `parent` to remove (platform::fileops::StagingFolder).
  virtual platform::fileops::StagingFolder createStagingFolder(const platform::fileops::HeldFolder& parent,
                                                               const std::string& beside) = 0;
  // Move or copy `from` (in a folder held open, or at a path: ItemPlace) to
  // `name` in the folder `into` (platform::fileops): a move across disks keeps
  // the owner where it may, and throws platform::fileops::ItemsLeftBehind for
  // what arrived meanwhile. A place that expects a file throws
  // platform::fileops::ItemReplaced when its name holds another. With `next`,
  // a name taken by the time the item lands gives way to the next free one,
  // claimed without replacing. Returns the name taken and the user attributes
  // that did not arrive (a disk that holds none); an item with tags is not
  // moved there at all (platform::fileops::TagsNotKept).
  virtual platform::fileops::Landed moveItem(const platform::fileops::ItemPlace& from,
                                             const platform::fileops::HeldFolder& into, const std::string& name,
                                             const platform::fileops::NextName& next) = 0;
  virtual platform::fileops::Landed copyItem(const platform::fileops::ItemPlace& from,
                                             const platform::fileops::HeldFolder& into, const std::string& name,
                                             const platform::fileops::NextName& next) = 0;
  // As moveItem and copyItem, but an item of the same kind at `to` is replaced,
  // and stays whole until the new one is in its place; one of the other kind is
  // refused, and an old folder that cannot be removed whole is left as it was
  // (platform::fileops::moveItemReplacing, NotReplaced).
  virtual std::vector<platform::fileops::NotKeptAttribute> moveItemReplacing(const platform::fileops::ItemPlace& from,
                                                                             const platform::fileops::HeldFolder& into,
                                                                             const std::string& name) = 0;
  virtual std::vector<platform::fileops::NotKeptAttribute> copyItemReplacing(const platform::fileops::ItemPlace& from,
                                                                             const platform::fileops::HeldFolder& into,
                                                                             const std::string& name) = 0;
  // Returns where the item went; throws platform::fileops::ItemReplaced when its
  // name holds another file now.
  virtual std::filesystem::path moveToTrash(const platform::fileops::HeldItem& item) = 0;
  virtual void writeFinderTags(const platform::fileops::HeldItem& item, const std::vector<std::string>& tags) = 0;

  // ---- time ----
  // The calendar time the run's record is stamped with.
  virtual platform::Date now() = 0;
  // The clock that step durations and time limits are measured on; it never goes back.
  virtual std::chrono::steady_clock::time_point steadyNow() = 0;
  // Waits `duration` on that clock unless `stop` is stopped first; false when it was.
  virtual bool sleep(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// What an environment throws for a service it does not offer (an HTTP session or
// AI client it was built without, a test double's missing piece), so that a run
// never reports such a step as done when nothing was done.
class FlowStepServiceUnavailable : public tarnkit::LocalizedError {
 public:
  // `actionKind` is the action kind's case name ("httpWebhook", "fileMove" …).
  explicit FlowStepServiceUnavailable(std::string actionKind) : actionKind_(std::move(actionKind)) {}
  const std::string& actionKind() const { return actionKind_; }
  std::string description() const override;

 private:
  std::string actionKind_;
};

}  // namespace zivuzove
