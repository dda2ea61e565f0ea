#include "ZivuZoveCore/Services/TriggerSchedulerService.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/Mutex.hpp"
#include "Platform/Runtime/RunningApplicationTracker.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Workspace/Pasteboard.hpp"
#include "Platform/Workspace/PasteboardChangeCount.hpp"
#include "ZivuZoveCore/Engine/FlowRegexSearch.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"
#include "ZivuZoveCore/Services/FlowWorkflowRun.hpp"

#include <unicode/gregocal.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <thread>

namespace zivuzove {

namespace {

using namespace std::chrono_literals;

// A worker that calls `tick` every `period` of CLOCK_BOOTTIME (so time asleep
// counts) until it is destroyed. The first tick comes one period after the start.
class BoottimeLoop {
 public:
  BoottimeLoop(std::chrono::milliseconds period, std::function<void()> tick) {
    timerFd_ = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC);
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(period.count() / 1000);
    spec.it_value.tv_nsec = static_cast<long>(period.count() % 1000) * 1'000'000;
    spec.it_interval = spec.it_value;
    timerfd_settime(timerFd_, 0, &spec, nullptr);
    worker_ = std::jthread([this, tick = std::move(tick)] { run(tick); });
  }
  ~BoottimeLoop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stopFd_, &one, sizeof one);
    worker_.join();
    ::close(timerFd_);
    ::close(stopFd_);
  }
  BoottimeLoop(const BoottimeLoop&) = delete;
  BoottimeLoop& operator=(const BoottimeLoop&) = delete;

 private:
  void run(const std::function<void()>& tick) {
    for (;;) {
      std::array<pollfd, 2> fds{{{timerFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      std::uint64_t expirations = 0;
      // Several periods missed while asleep still make one tick: nothing is made up.
      if (::read(timerFd_, &expirations, sizeof expirations) > 0) tick();
    }
  }

  int timerFd_ = -1;
  int stopFd_ = -1;
  std::jthread worker_;
};

std::optional<int> parseDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

constexpr std::size_t kMaxClipboardBytes = 1 << 20;

// How often the schedule loop checks.
constexpr std::chrono::seconds kScheduleCheckPeriod = 15s;

// How early an interval schedule may fire, in seconds: a check of the loop comes
// every 15 seconds, a few milliseconds earlier or later each time, and one that
// falls a moment before the due time must not put the firing off by a whole
// check.
constexpr double kScheduleTickSlack = 1.0;

// How late, in seconds, an interval firing still counts as on time: at the
// first check after it was due, with a few seconds to spare for a main queue
// slow to run the check.
constexpr double kScheduleOnTimeLateness = static_cast<double>(kScheduleCheckPeriod.count()) + 5.0;

// A clipboard workflow as the matching sees it: taken from the list at sync.
struct ClipboardRule {
  platform::UUID workflowID;
  std::string pattern;
  bool caseInsensitive = false;
};
using ClipboardRules = std::vector<ClipboardRule>;

ClipboardRules clipboardRulesOf(const std::vector<FlowWorkflow>& workflows) {
  ClipboardRules rules;
  for (const auto& workflow : workflows) {
    const auto* trigger = workflow.trigger.as<FlowTrigger::ClipboardPattern>();
    if (!workflow.isEnabled || !trigger || trigger->regexPattern.empty()) continue;
    rules.push_back(
        {.workflowID = workflow.id, .pattern = trigger->regexPattern, .caseInsensitive = trigger->caseInsensitive});
  }
  return rules;
}

// Whether a clipboard change carries text to match: none that is marked secret
// or not made by the user, and none that is empty.
bool isTextToMatch(const std::vector<std::string>& types, const std::optional<std::string>& text) {
  for (const auto& type : types) {
    if (TriggerSchedulerService::concealedPasteboardTypes().contains(type)) return false;
  }
  return text && !text->empty();
}

// Calls `found` for each rule, in order, whose pattern matches somewhere in
// `text`; a pattern that does not compile, or whose search runs past its bound,
// is passed over. Stops before the next rule once `goOn` says so.
void matchRules(const ClipboardRules& rules, const std::string& text, const std::function<bool()>& goOn,
                const std::function<void(const platform::UUID&)>& found) {
  for (const auto& rule : rules) {
    if (!goOn()) return;
    if (FlowRegexSearch::run(rule.pattern, text, rule.caseInsensitive).found) found(rule.workflowID);
  }
}

// Matches copied text against the clipboard rules on a thread of its own: a
// pattern can take long over a long text, and here it holds neither the main
// queue (schedules, application events, hot keys) nor a sync or stopAll, which
// only start a new round: work of an earlier round not yet begun is dropped,
// and a match under way ends its round at the next rule. Each match is handed
// on as soon as it is found, so a slow rule holds back only the rules after it.
// Joined on destruction, which waits for a match under way.
class ClipboardMatcher {
 public:
  struct Job {
    std::uint64_t round = 0;
    std::shared_ptr<const ClipboardRules> rules;
    std::shared_ptr<const std::string> text;
    std::function<void(const platform::UUID&)> found;  // called on the matcher's thread
  };

  ClipboardMatcher() : worker_([this](std::stop_token stop) { run(stop); }) {}
  ~ClipboardMatcher() {
    worker_.request_stop();
    worker_.join();
  }
  ClipboardMatcher(const ClipboardMatcher&) = delete;
  ClipboardMatcher& operator=(const ClipboardMatcher&) = delete;

  // Ends the current round; returns the new one.
  std::uint64_t newRound() {
    platform::MutexLock guard(mutex_);
    pending_.reset();
    return ++round_;
  }

  // A newer change replaces one that waits.
  void submit(Job job) {
    {
      platform::MutexLock guard(mutex_);
      if (job.round != round_) return;
      pending_ = std::move(job);
    }
    ready_.notify_one();
  }

 private:
  void run(const std::stop_token& stop) {
    for (;;) {
      Job job;
      {
        platform::MutexLock guard(mutex_);
        ready_.wait(guard, stop, [&] {
          mutex_.assertHeld();  // the wait calls its predicate with the lock held
          return pending_.has_value();
        });
        if (stop.stop_requested()) return;
        job = std::move(*pending_);
        pending_.reset();
      }
      matchRules(
          *job.rules, *job.text,
          [&] {
            platform::MutexLock guard(mutex_);
            return !stop.stop_requested() && job.round == round_;
          },
          job.found);
    }
  }

  platform::Mutex mutex_;
  std::condition_variable_any ready_;
  std::optional<Job> pending_ GUARDED_BY(mutex_);
  std::uint64_t round_ GUARDED_BY(mutex_) = 0;
  std::jthread worker_;  // last: started once the rest is made, stopped first
};

}  // namespace

struct TriggerSchedulerService::State : std::enable_shared_from_this<State> {
  // Made at the first sync with clipboard workflows; it outlives the loops,
  // which hand it work.
  std::unique_ptr<ClipboardMatcher> clipboardMatcher;
  std::uint64_t clipboardRound = 0;  // the matcher's round whose matches still fire
  tarnkit::TarnGlobalHotkeyManager hotkeyManager;
  Handler onTriggerFired;
  std::vector<FlowWorkflow> workflows;
  bool isPaused = false;
  std::unique_ptr<BoottimeLoop> appLoop;  // stands in for the launch and quit observers
  std::unique_ptr<BoottimeLoop> scheduleTask;
  std::unique_ptr<BoottimeLoop> clipboardTask;
  std::map<platform::UUID, platform::Date> lastIntervalRunAt;
  std::map<platform::UUID, std::string> lastDailyMinuteStamp;
  std::int64_t lastPasteboardChangeCount = platform::Pasteboard::changeCount();
  int registeredHotkeyCount = 0;
  int activeScheduleCount = 0;
  int activeAppRuleCount = 0;
  int activeClipboardRuleCount = 0;

  void fire(TriggerFireEvent event) {
    if (isPaused || !onTriggerFired) return;
    onTriggerFired(event);
  }

  void stopEverything() {
    hotkeyManager.unregisterAll();
    appLoop.reset();
    scheduleTask.reset();
    clipboardTask.reset();
    if (clipboardMatcher) clipboardRound = clipboardMatcher->newRound();
    registeredHotkeyCount = activeScheduleCount = activeAppRuleCount = activeClipboardRuleCount = 0;
  }

  void startAppLoop() {
    // The first reading is the baseline: what runs at sync time is no launch.
    auto tracker = std::make_shared<platform::RunningApplicationTracker>();
    std::weak_ptr<State> weak = weak_from_this();
    appLoop = std::make_unique<BoottimeLoop>(1s, [weak, tracker] {
      for (auto& change : tracker->poll()) {
        const auto event = change.launched ? AppLifecycleEvent::launched : AppLifecycleEvent::terminated;
        platform::MainQueue::post([weak, event, change = std::move(change)] {
          if (auto self = weak.lock()) self->handleAppEvent(event, change.name, change.bundleIdentifier);
        });
      }
    });
  }

  void startScheduleLoop() {
    std::weak_ptr<State> weak = weak_from_this();
    scheduleTask = std::make_unique<BoottimeLoop>(kScheduleCheckPeriod, [weak] {
      platform::MainQueue::post([weak] {
        if (auto self = weak.lock(); self && !self->isPaused && self->scheduleTask)
          self->evaluateSchedules(platform::now());
      });
    });
  }

  void startClipboardLoop() {
    if (!clipboardMatcher) clipboardMatcher = std::make_unique<ClipboardMatcher>();
    clipboardRound = clipboardMatcher->newRound();
    std::weak_ptr<State> weak = weak_from_this();
    auto seen = std::make_shared<std::int64_t>(lastPasteboardChangeCount);
    auto rules = std::make_shared<const ClipboardRules>(clipboardRulesOf(workflows));
    clipboardTask = std::make_unique<BoottimeLoop>(1s, [weak, seen, rules, matcher = clipboardMatcher.get(),
                                                        round = clipboardRound] {
      // Only the change count is read unless it moved; the owner is asked for
      // its types and text once per change, here, off the main thread.
      const std::int64_t count = platform::Pasteboard::changeCount();
      if (count == *seen) return;
      *seen = count;
      std::vector<std::string> types;
      std::optional<std::string> text;
      try {
        types = platform::Pasteboard::availableTypes(500ms);
        if (!types.empty()) text = platform::Pasteboard::readData("UTF8_STRING", kMaxClipboardBytes, 500ms);
      } catch (const std::exception&) {
        text.reset();  // no display, or a copy too large to be a pattern's subject
      }
      platform::MainQueue::post([weak, round, count] {
        if (auto self = weak.lock(); self && self->clipboardRound == round) self->lastPasteboardChangeCount = count;
      });
      if (!isTextToMatch(types, text)) return;
      auto copied = std::make_shared<const std::string>(std::move(*text));
      matcher->submit(
          {.round = round, .rules = rules, .text = copied, .found = [weak, round, copied](const platform::UUID& id) {
             platform::MainQueue::post([weak, round, copied, id] {
               if (auto self = weak.lock(); self && self->clipboardRound == round)
                 self->fire({.workflowID = id, .triggerSource = "clipboard", .clipboardText = *copied});
             });
           }});
    });
  }

  void handleAppEvent(AppLifecycleEvent event, const std::string& appName, const std::string& bundleID) {
    if (isPaused) return;
    for (const auto& workflow : workflows) {
      const auto* trigger = workflow.trigger.as<FlowTrigger::AppLifecycle>();
      if (!workflow.isEnabled || !trigger || trigger->event != event) continue;
      const std::string rule = platform::text::trimmed(trigger->appIdentifierOrName);
      if (rule.empty()) continue;
      const bool matches = platform::text::equalsIgnoringCase(rule, appName) ||
                           platform::text::equalsIgnoringCase(rule, bundleID) ||
                           platform::text::containsIgnoringCase(appName, rule);
      if (!matches) continue;
      fire({.workflowID = workflow.id,
            .triggerSource = "app:" + appName + ":" + std::string(platform::rawValue(event)),
            .clipboardText = std::nullopt,
            .appName = appName});
    }
  }

  void evaluateSchedules(platform::Date now) {
    const auto timeZone = currentTimeZone();
    for (const auto& workflow : workflows) {
      const auto* trigger = workflow.trigger.as<FlowTrigger::Schedule>();
      if (!workflow.isEnabled || !trigger) continue;
      if (trigger->dailyTime && !trigger->dailyTime->empty()) {
        auto stamp = isDailyScheduleDue(*trigger->dailyTime, trigger->weekdays, now, *timeZone);
        if (!stamp) continue;
        auto last = lastDailyMinuteStamp.find(workflow.id);
        if (last != lastDailyMinuteStamp.end() && last->second == *stamp) continue;
        lastDailyMinuteStamp[workflow.id] = *stamp;
        fire({.workflowID = workflow.id, .triggerSource = "schedule:" + *trigger->dailyTime});
      } else if (trigger->intervalMinutes && *trigger->intervalMinutes >= 1) {
        const std::int64_t minutes = *trigger->intervalMinutes;
        // An interval too long to count in seconds never comes round.
        if (minutes > std::numeric_limits<std::int64_t>::max() / 60) continue;
        platform::Date reference = workflow.lastRunAt.value_or(workflow.createdAt);
        if (auto it = lastIntervalRunAt.find(workflow.id); it != lastIntervalRunAt.end()) reference = it->second;
        const double period = static_cast<double>(minutes) * 60;
        const double elapsed = platform::secondsBetween(reference, now);
        if (elapsed < period - kScheduleTickSlack) continue;
        // On time, the next period counts from when this one was due, so that the
        // loop's own lateness never adds up. Later, after checks stopped for a
        // while (the machine asleep, the main queue held), from now: missed
        // periods are not made up, and the one the checks resumed in is not owed
        // a second firing.
        const bool onTime = elapsed - period <= kScheduleOnTimeLateness;
        lastIntervalRunAt[workflow.id] = onTime ? reference + std::chrono::seconds(minutes * 60) : now;
        fire({.workflowID = workflow.id, .triggerSource = "schedule:every" + std::to_string(minutes) + "m"});
      }
    }
  }

  void handleClipboardChange(std::int64_t count, const std::vector<std::string>& types,
                             const std::optional<std::string>& text) {
    if (count == lastPasteboardChangeCount) return;
    lastPasteboardChangeCount = count;  // seen, whatever follows
    if (!isTextToMatch(types, text)) return;
    matchRules(
        clipboardRulesOf(workflows), *text, [] { return true; },
        [&](const platform::UUID& id) {
          fire({.workflowID = id, .triggerSource = "clipboard", .clipboardText = *text});
        });
  }
};

const std::set<std::string>& TriggerSchedulerService::concealedPasteboardTypes() {
  static const std::set<std::string> types{"org.nspasteboard.ConcealedType", "org.nspasteboard.TransientType",
                                           "org.nspasteboard.AutoGeneratedType", "com.agilebits.onepassword",
                                           "x-kde-passwordManagerHint"};
  return types;
}

TriggerSchedulerService::TriggerSchedulerService() : state_(std::make_shared<State>()) {}

TriggerSchedulerService::~TriggerSchedulerService() {
  // Joined here, so no loop outlives the service; hot keys go with the manager.
  state_->appLoop.reset();
  state_->scheduleTask.reset();
  state_->clipboardTask.reset();
  state_->clipboardMatcher.reset();  // after a match under way ends
}

void TriggerSchedulerService::setTriggerHandler(Handler handler) { state_->onTriggerFired = std::move(handler); }

void TriggerSchedulerService::sync(std::vector<FlowWorkflow> workflows, bool isPaused) {
  State& s = *state_;
  s.workflows = std::move(workflows);
  s.isPaused = isPaused;
  s.stopEverything();
  if (isPaused) return;

  // Hot keys register now; the other kinds are counted so only the loops they
  // need start. Folder watchers belong to the folder watcher, manual runs to no one.
  struct Enlist {
    State& s;
    std::weak_ptr<State> weak;
    const FlowWorkflow& workflow;

    void operator()(const FlowTrigger::GlobalHotkey& hotkey) const {
      auto id =
          s.hotkeyManager.registerHotkey({.keyCode = hotkey.keyCode, .carbonModifiers = hotkey.carbonModifiers},
                                         [weak = weak, workflowID = workflow.id, label = hotkey.displayLabel] {
                                           if (auto self = weak.lock())
                                             self->fire({.workflowID = workflowID, .triggerSource = "hotkey:" + label});
                                         });
      if (id) ++s.registeredHotkeyCount;
    }
    void operator()(const FlowTrigger::AppLifecycle&) const { ++s.activeAppRuleCount; }
    void operator()(const FlowTrigger::Schedule&) const { ++s.activeScheduleCount; }
    void operator()(const FlowTrigger::ClipboardPattern&) const { ++s.activeClipboardRuleCount; }
    void operator()(const FlowTrigger::FolderWatcher&) const {}
    void operator()(const FlowTrigger::Manual&) const {}
  };
  for (const auto& workflow : s.workflows) {
    if (workflow.isEnabled) std::visit(Enlist{.s = s, .weak = state_, .workflow = workflow}, workflow.trigger.value);
  }
  if (s.activeAppRuleCount > 0) s.startAppLoop();
  if (s.activeScheduleCount > 0) s.startScheduleLoop();
  if (s.activeClipboardRuleCount > 0) {
    s.lastPasteboardChangeCount = platform::Pasteboard::changeCount();
    s.startClipboardLoop();
  }
}

void TriggerSchedulerService::stopAll() {
  state_->isPaused = true;
  state_->stopEverything();
}

int TriggerSchedulerService::registeredHotkeyCount() const { return state_->registeredHotkeyCount; }
int TriggerSchedulerService::activeScheduleCount() const { return state_->activeScheduleCount; }
int TriggerSchedulerService::activeAppRuleCount() const { return state_->activeAppRuleCount; }
int TriggerSchedulerService::activeClipboardRuleCount() const { return state_->activeClipboardRuleCount; }

void TriggerSchedulerService::evaluateSchedules(platform::Date now) {
  if (!state_->isPaused) state_->evaluateSchedules(now);
}

void TriggerSchedulerService::handleAppEvent(AppLifecycleEvent event, const std::string& appName,
                                             const std::string& bundleID) {
  state_->handleAppEvent(event, appName, bundleID);
}

void TriggerSchedulerService::handleClipboardChange(std::int64_t changeCount, const std::vector<std::string>& types,
                                                    const std::optional<std::string>& text) {
  state_->handleClipboardChange(changeCount, types, text);
}

std::optional<std::string> TriggerSchedulerService::isDailyScheduleDue(std::string_view dailyTime,
                                                                       const std::vector<std::int64_t>& weekdays,
                                                                       platform::Date now,
                                                                       const icu::TimeZone& timeZone) {
  const std::string trimmed = platform::text::trimmed(dailyTime);
  std::vector<std::string_view> pieces;
  std::string_view rest(trimmed);
  while (!rest.empty()) {
    auto colon = rest.find(':');
    auto piece = rest.substr(0, colon);
    if (!piece.empty()) pieces.push_back(piece);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (pieces.size() != 2) return std::nullopt;
  auto hour = parseDecimal(pieces[0]);
  auto minute = parseDecimal(pieces[1]);
  if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(timeZone, icu::Locale("en_US_POSIX"), status);
  calendar.setTime(
      static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()),
      status);
  if (U_FAILURE(status)) return std::nullopt;
  auto field = [&](UCalendarDateFields f) {
    UErrorCode s = U_ZERO_ERROR;
    int value = calendar.get(f, s);
    return U_SUCCESS(s) ? value : 0;
  };
  const int weekday = field(UCAL_DAY_OF_WEEK);
  if (weekday == 0) return std::nullopt;
  if (!weekdays.empty() && std::find(weekdays.begin(), weekdays.end(), weekday) == weekdays.end()) return std::nullopt;
  if (field(UCAL_HOUR_OF_DAY) != *hour || field(UCAL_MINUTE) != *minute) return std::nullopt;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d", field(UCAL_YEAR), field(UCAL_MONTH) + 1,
                field(UCAL_DATE), *hour, *minute);
  return std::string(stamp);
}

FlowRunRecord runTriggeredWorkflow(const FlowWorkflow& workflow, const TriggerFireEvent& event,
                                   FlowPersistenceStore& store) {
  return runAndRecordWorkflow({.workflow = workflow,
                               .triggerSource = event.triggerSource,
                               .clipboardText = event.clipboardText.value_or(""),
                               .activeAppName = event.appName.value_or(""),
                               .file = event.fileURL},
                              store);
}

}  // namespace zivuzove
