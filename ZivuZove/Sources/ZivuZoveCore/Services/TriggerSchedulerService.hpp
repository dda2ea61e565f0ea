// Watches the non-folder triggers of enabled workflows (global hot keys,
// application launches and quits, daily and interval schedules, clipboard text
// that matches a pattern) and hands a TriggerFireEvent to the one handler the
// host installs. The host syncs it with the workflow list and the global pause,
// and calls stopAll() before letting it go.
//
// Threads: the service belongs to the main thread; the host calls it there and
// the handler runs there. Its loops wait on worker threads (the schedule on
// CLOCK_BOOTTIME, so time asleep counts and a suspend neither skips nor doubles
// a run; applications through a one-second reading of /proc; the clipboard through
// its change count) and hand their findings to the main queue. Copied text is
// matched against the patterns on a thread of its own, so a slow pattern holds
// up no schedule, application event or hot key, nor a sync; destroying the
// service waits for a match under way.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "TarnKit/System/TarnGlobalHotkeyManager.hpp"
#include "ZivuZoveCore/Models/FlowRunRecord.hpp"
#include "ZivuZoveCore/Models/FlowTrigger.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <unicode/timezone.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zivuzove {

class FlowPersistenceStore;

struct TriggerFireEvent {
  platform::UUID workflowID{};
  std::string triggerSource{};
  std::optional<std::string> clipboardText{};
  std::optional<std::string> appName{};
  // The file a folder trigger reported, for a host that runs the workflow on it.
  std::optional<std::filesystem::path> fileURL{};

  bool operator==(const TriggerFireEvent&) const = default;
};

class TriggerSchedulerService {
 public:
  using Handler = std::function<void(const TriggerFireEvent&)>;

  // Clipboard types that mark a copy as secret or not made by the user.
  static const std::set<std::string>& concealedPasteboardTypes();

  TriggerSchedulerService();
  ~TriggerSchedulerService();
  TriggerSchedulerService(const TriggerSchedulerService&) = delete;
  TriggerSchedulerService& operator=(const TriggerSchedulerService&) = delete;

  void setTriggerHandler(Handler handler);
  void sync(std::vector<FlowWorkflow> workflows, bool isPaused);
  void stopAll();

  int registeredHotkeyCount() const;
  int activeScheduleCount() const;
  int activeAppRuleCount() const;
  int activeClipboardRuleCount() const;

  // The minute stamp ("2026-03-09 18:00") when a daily schedule is due at `now`.
  static std::optional<std::string> isDailyScheduleDue(std::string_view dailyTime,
                                                       const std::vector<std::int64_t>& weekdays, platform::Date now,
                                                       const icu::TimeZone& timeZone);

  // The steps the loops and observers take, open to the host and to tests.
  void evaluateSchedules(platform::Date now);
  void handleAppEvent(AppLifecycleEvent event, const std::string& appName, const std::string& bundleID);
  // Matches copied text, seen at pasteboard change count `changeCount` with the
  // given types, against the clipboard workflows, on the calling thread.
  void handleClipboardChange(std::int64_t changeCount, const std::vector<std::string>& types,
                             const std::optional<std::string>& text);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// What a host does with an event: runs the workflow once and records the run in
// the store's history, through runAndRecordWorkflow as the command line's run
// command does, with the event's source, clipboard text and application. Blocks
// until the run ends; call it off the main thread when steps need the main queue.
FlowRunRecord runTriggeredWorkflow(const FlowWorkflow& workflow, const TriggerFireEvent& event,
                                   FlowPersistenceStore& store);

}  // namespace zivuzove
