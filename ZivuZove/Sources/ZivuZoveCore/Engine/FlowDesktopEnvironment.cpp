/*
 * Carries out the effects of steps on the real machine by passing each call to the platform layer
 * or to TarnKit. The settings in options_ decide what is available: without an HTTP or AI client
 * those calls throw FlowStepServiceUnavailable, and notifications are dropped unless allowed.
 * Opening, revealing and clipboard writes go through onMainThread, while the rest runs on the
 * calling thread. The holding and folder-making calls supply the held folders and items that the
 * move, copy, tag and trash calls take.
 */
#include "ZivuZoveCore/Engine/FlowDesktopEnvironment.hpp"

#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Files/FinderTagWriter.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Workspace/Pasteboard.hpp"
#include "Platform/Workspace/Trash.hpp"
#include "Platform/Workspace/UserNotifications.hpp"
#include "TarnKit/System/TarnDeadline.hpp"
#include "ZivuZoveCore/Engine/FlowClipboardError.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <optional>
#include <type_traits>

namespace zivuzove {
namespace {

// Runs `work` where the main queue runs (see MainQueue::runOnMain) and returns
// its result.
template <class T>
T onMainThread(const std::function<T()>& work) {
  // std::optional<void> does not exist, so work without a result needs its own branch.
  if constexpr (std::is_void_v<T>) {
    platform::MainQueue::runOnMain(work);
  } else {
    // The optional lets T do without a default constructor. The closure writes to this local by
    // reference, so runOnMain must have finished the work before it returns; otherwise `result`
    // would still be empty when read.
    std::optional<T> result;
    platform::MainQueue::runOnMain([&] { result.emplace(work()); });
    return std::move(*result);
  }
}

// A new UUID per call keeps notifications distinct even when title and body are the same.
std::string newNotificationIdentifier() { return "com.tarnhouse.zivuzove.step." + platform::UUID().string(); }

}  // namespace

platform::HttpResponse FlowDesktopEnvironment::sendHTTP(const platform::HttpRequest& request, std::stop_token stop) {
  // The client is optional; the name in the exception tells the caller which service is absent.
  if (!options_.http) throw FlowStepServiceUnavailable("httpWebhook");
  return options_.http->send(request, stop);
}

// Unlike sendHTTP this takes no stop token, so a cancelled caller waits until `complete` returns
// or throws.
std::string FlowDesktopEnvironment::completeAI(const tarnkit::TarnAICompletionRequest& request) {
  if (!options_.aiClient) throw FlowStepServiceUnavailable("localAI");
  return options_.aiClient->complete(request);
}

tarnkit::TarnSuiteCommandResult FlowDesktopEnvironment::executeSuiteCommand(
    tarnkit::TarnSuiteCommandKind command, tarnkit::TarnSuiteApp from, tarnkit::TarnSuiteApp to,
    const tarnkit::TarnSuiteExecuteOptions& options) {
  // The bus is the shared one and not part of options_, so an environment cannot be built without
  // it or with another.
  return tarnkit::TarnSuiteCommandBus::shared().execute(command, from, to, options);
}

// Adds nothing of its own, so any limit on the run must already be in `options`.
tarnkit::TarnProcessResult FlowDesktopEnvironment::runProcess(const tarnkit::TarnProcessRunOptions& options) {
  return tarnkit::TarnProcessRunner::run(options);
}

void FlowDesktopEnvironment::postNotification(const std::string& title, const std::string& body) {
  // Returns without a sign to the caller, so a step cannot tell a suppressed notification from a
  // posted one.
  if (!options_.notificationsAllowed) return;
  try {
    platform::postUserNotification({.identifier = newNotificationIdentifier(),
                                    .appName = options_.notificationAppName,
                                    .title = title,
                                    .body = body,
                                    .defaultSound = true});
  } catch (const std::exception&) {
    // Not being able to notify never fails the step; the host asks for permission.
  }
}

// Reads the target in a fixed order: as a URL, then as an existing path, then as an application
// name. A bare word therefore opens an item of that name in the working directory before an
// application is considered. An empty target gives false.
bool FlowDesktopEnvironment::open(const std::string& target, platform::Workspace::URLSource source) {
  return onMainThread<bool>([&] {
    if (target.empty()) return false;
    // A one-letter scheme does not count as a URL, so "c:notes" goes on to be tried as a path and
    // then as an application. Once a longer scheme is found, the result of openURL is final, even
    // when it is false.
    if (auto scheme = platform::Workspace::urlScheme(target); scheme && scheme->size() >= 2) {
      return platform::Workspace::openURL(target, source);
    }
    const std::filesystem::path path = FlowTemplateEngine::expandTilde(target);
    // With the error code `exists` does not throw. A path that cannot be examined counts as
    // absent, and the target is then tried as an application name.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return platform::Workspace::openFile(path);
    return platform::Workspace::openApplication(target);
  });
}

void FlowDesktopEnvironment::copyToClipboard(const std::string& text) {
  onMainThread<void>([&] {
    // The conversion takes place inside the work, so no PasteboardError leaves the closure; other
    // exceptions pass unchanged.
    try {
      platform::Pasteboard::writeString(text);
    } catch (const platform::Pasteboard::PasteboardError& error) {
      throw FlowClipboardError(error.what());
    }
  });
}

void FlowDesktopEnvironment::revealInFileManager(const std::filesystem::path& item) {
  onMainThread<void>([&] { platform::Workspace::revealInFileManager(item); });
}

bool FlowDesktopEnvironment::itemExists(const std::filesystem::path& path) {
  return platform::fileops::itemExists(path);
}

bool FlowDesktopEnvironment::sameEntry(const std::filesystem::path& a, const std::filesystem::path& b) {
  return platform::fileops::sameEntry(a, b);
}

bool FlowDesktopEnvironment::isWithin(const std::filesystem::path& item, const std::filesystem::path& folder) {
  return platform::fileops::isWithin(item, folder);
}

bool FlowDesktopEnvironment::isFolder(const std::filesystem::path& path) { return platform::fileops::isFolder(path); }

std::vector<std::string> FlowDesktopEnvironment::readFinderTags(const platform::fileops::HeldItem& item) {
  // The platform:: prefix is needed here and in the calls of the same kind below: the bare name
  // would find this member and call it again without end.
  return platform::readFinderTags(item);
}

std::optional<std::filesystem::path> FlowDesktopEnvironment::linkLeavingFolder(const std::filesystem::path& folder,
                                                                               const std::filesystem::path& path) {
  return platform::fileops::linkLeavingFolder(folder, path);
}

std::optional<platform::fileops::HeldFolder> FlowDesktopEnvironment::holdFolder(const std::filesystem::path& path) {
  // Only a filesystem_error becomes nullopt, so a missing folder and one that cannot be opened
  // look the same to the caller.
  try {
    return platform::fileops::HeldFolder::open(path);
  } catch (const std::filesystem::filesystem_error&) {
    return std::nullopt;  // no folder there (yet): the step makes it, or says why not
  }
}

std::optional<platform::fileops::HeldItem> FlowDesktopEnvironment::holdItem(const std::filesystem::path& path) {
  // Nothing is caught here, in contrast to holdFolder.
  return platform::fileops::HeldItem::at(path);
}

void FlowDesktopEnvironment::createFolders(const std::filesystem::path& folder) {
  platform::fileops::createFolders(folder);
}

// Starts from a folder that is already held, where createFolders starts from a plain path. The
// `true` asks for missing folders to be made.
platform::fileops::HeldFolder FlowDesktopEnvironment::createFoldersWithin(const platform::fileops::HeldFolder& base,
                                                                          const std::filesystem::path& below) {
  return base.within(below, true);
}

// Returned by value, so the caller decides how long the staging folder object lives.
platform::fileops::StagingFolder FlowDesktopEnvironment::createStagingFolder(
    const platform::fileops::HeldFolder& parent, const std::string& beside) {
  return platform::fileops::StagingFolder::make(parent, beside);
}

void FlowDesktopEnvironment::removeItem(const std::filesystem::path& path) { platform::fileops::removeItem(path); }

// `next` can supply other names, so the caller should learn where the item ended up from the
// returned Landed and not from `name`.
platform::fileops::Landed FlowDesktopEnvironment::moveItem(const platform::fileops::ItemPlace& from,
                                                           const platform::fileops::HeldFolder& into,
                                                           const std::string& name,
                                                           const platform::fileops::NextName& next) {
  return platform::fileops::moveItem(from, into, name, next);
}

platform::fileops::Landed FlowDesktopEnvironment::copyItem(const platform::fileops::ItemPlace& from,
                                                           const platform::fileops::HeldFolder& into,
                                                           const std::string& name,
                                                           const platform::fileops::NextName& next) {
  return platform::fileops::copyItem(from, into, name, next);
}

// Takes no `next`, since the item keeps the given name. Attributes that were not kept are only
// returned, not logged, so a caller that ignores the result loses them.
std::vector<platform::fileops::NotKeptAttribute> FlowDesktopEnvironment::moveItemReplacing(
    const platform::fileops::ItemPlace& from, const platform::fileops::HeldFolder& into, const std::string& name) {
  return platform::fileops::moveItemReplacing(from, into, name);
}

std::vector<platform::fileops::NotKeptAttribute> FlowDesktopEnvironment::copyItemReplacing(
    const platform::fileops::ItemPlace& from, const platform::fileops::HeldFolder& into, const std::string& name) {
  return platform::fileops::copyItemReplacing(from, into, name);
}

std::filesystem::path FlowDesktopEnvironment::moveToTrash(const platform::fileops::HeldItem& item) {
  return platform::moveToTrash(item);
}

void FlowDesktopEnvironment::writeFinderTags(const platform::fileops::HeldItem& item,
                                             const std::vector<std::string>& tags) {
  platform::writeFinderTags(item, tags);
}

// Wall-clock time, for dates. It can jump when the system clock is set.
platform::Date FlowDesktopEnvironment::now() { return platform::now(); }

// Never runs backwards, so both ends of a measured duration should come from here and not from
// now().
std::chrono::steady_clock::time_point FlowDesktopEnvironment::steadyNow() { return std::chrono::steady_clock::now(); }

// The stop token lets the wait end before `duration` is over.
bool FlowDesktopEnvironment::sleep(std::chrono::milliseconds duration, std::stop_token stop) {
  return tarnkit::TarnDeadline::sleep(duration, std::move(stop));
}

}  // namespace zivuzove
