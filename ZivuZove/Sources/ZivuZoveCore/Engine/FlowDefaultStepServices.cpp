#include "ZivuZoveCore/Engine/FlowDefaultStepServices.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "ZivuZoveCore/Engine/FlowFileActions.hpp"
#include "ZivuZoveCore/Engine/FlowOutsideEffects.hpp"

#include <glib.h>

#include <chrono>
#include <future>

namespace zivuzove {
namespace {

// Runs `work` where the main queue runs. A thread that already serves it, or that
// finds nobody serving it, does the work itself, so a program that never runs the
// main queue cannot wait forever.
template <class T>
T onMainThread(const std::function<T()>& work) {
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) return work();
  auto task = std::make_shared<std::packaged_task<T()>>(work);
  std::future<T> done = task->get_future();
  platform::MainQueue::post([task] { (*task)(); });
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (g_main_context_acquire(main)) {
      while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
             g_main_context_iteration(main, FALSE)) {
      }
      g_main_context_release(main);
    }
  }
  return done.get();
}

}  // namespace

FlowStepServices FlowDefaultStepServices::make(Options options) {
  FlowStepServices s;
  s.executeWebhook = [](const platform::HttpClient& session, const FlowWebhookRequest& request,
                        const FlowExecutionContext& context, std::stop_token stop) {
    return FlowOutsideEffects::executeWebhook(session, request, context, stop);
  };
  s.postSystemNotification = [options](const std::string& title, const std::string& body) {
    FlowOutsideEffects::postSystemNotification(title, body, options.notificationsAllowed, options.notificationAppName);
  };
  // A scheme the author wrote is trusted; one that a placeholder supplied is
  // outside input and limited to http, https and file.
  s.openURLOrApplication = [](const std::string& target, const std::string& targetTemplate) {
    return onMainThread<bool>([&] {
      return FlowOutsideEffects::openURLOrApplication(target,
                                                      FlowOutsideEffects::urlSourceOf(targetTemplate, target));
    });
  };
  s.copyToClipboard = [](const std::string& text) {
    onMainThread<void>([&] { FlowOutsideEffects::copyToClipboard(text); });
  };
  s.moveFile = &FlowFileActions::moveFile;
  s.copyFile = &FlowFileActions::copyFile;
  s.renameFile = &FlowFileActions::renameFile;
  s.moveToTrash = &FlowFileActions::moveToTrash;
  s.createSubfolder = &FlowFileActions::createSubfolder;
  s.setFinderTag = &FlowFileActions::setFinderTag;
  s.zipArchive = [](const std::string& destinationPathTemplate, const FlowExecutionContext& context, bool dryRun,
                    std::shared_ptr<tarnkit::TarnProcessCancellation> cancellation) {
    return FlowFileActions::zipArchive(destinationPathTemplate, context, dryRun, std::move(cancellation));
  };
  s.revealInFinder = [](const FlowExecutionContext& context, bool dryRun) {
    return onMainThread<std::string>([&] { return FlowFileActions::revealInFinder(context, dryRun); });
  };
  return s;
}

}  // namespace zivuzove
