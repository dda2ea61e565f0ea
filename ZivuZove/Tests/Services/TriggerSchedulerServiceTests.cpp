#include "ZivuZoveCore/Services/TriggerSchedulerService.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Workspace/Pasteboard.hpp"
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/ClipboardTestLock.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/OtherXClient.hpp"
#include "TestSupport/StorageFaults.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>

#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <atomic>
#include <csignal>
#include <deque>
#include <random>
#include <thread>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

FlowWorkflow flowWith(FlowTrigger trigger, std::string name = "W") {
  FlowWorkflow w;
  w.name = std::move(name);
  w.trigger = std::move(trigger);
  w.createdAt = w.updatedAt = platform::now();
  return w;
}

// A time of day in the given zone: 2026-03-09 is a Monday.
platform::Date at(int day, int hour, int minute, const icu::TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(zone, status);
  calendar.clear();
  calendar.set(2026, UCAL_MARCH, day, hour, minute, 20);
  return platform::Date(std::chrono::milliseconds(static_cast<std::int64_t>(calendar.getTime(status))));
}

class TriggerScheduler : public ::testing::Test {
 protected:
  TriggerSchedulerService service;
  std::vector<TriggerFireEvent> fired;
  std::unique_ptr<icu::TimeZone> zone = currentTimeZone();

  void SetUp() override {
    service.setTriggerHandler([this](const TriggerFireEvent& e) { fired.push_back(e); });
  }
  std::vector<std::string> sources() const {
    std::vector<std::string> out;
    for (const auto& e : fired) out.push_back(e.triggerSource);
    return out;
  }
};

TEST(TriggerSchedulerDaily, DueTestTable) {
  auto zone = currentTimeZone();
  const auto nineOhFive = at(9, 9, 5, *zone);
  const auto sixPM = at(9, 18, 0, *zone);
  struct Case {
    std::string text;
    platform::Date now;
    std::optional<std::string> stamp;
  };
  for (const auto& c : std::vector<Case>{
           {"9:5", nineOhFive, "2026-03-09 09:05"},
           {" 18:00\n", sixPM, "2026-03-09 18:00"},
           {":18:00", sixPM, "2026-03-09 18:00"},
           {"+18:00", sixPM, "2026-03-09 18:00"},
           {"18:01", sixPM, std::nullopt},
           {"24:00", sixPM, std::nullopt},
           {"18:60", sixPM, std::nullopt},
           {"18", sixPM, std::nullopt},
           {"18:00:00", sixPM, std::nullopt},
           {"x:y", sixPM, std::nullopt},
       }) {
    EXPECT_EQ(TriggerSchedulerService::isDailyScheduleDue(c.text, {}, c.now, *zone), c.stamp) << c.text;
  }
  // Weekdays 2…6 are Monday to Friday; 2026-03-14 is a Saturday.
  EXPECT_TRUE(TriggerSchedulerService::isDailyScheduleDue("18:00", {2, 3, 4, 5, 6}, sixPM, *zone));
  EXPECT_FALSE(TriggerSchedulerService::isDailyScheduleDue("18:00", {2, 3, 4, 5, 6}, at(14, 18, 0, *zone), *zone));
  EXPECT_TRUE(TriggerSchedulerService::isDailyScheduleDue("18:00", {}, at(14, 18, 0, *zone), *zone));
}

TEST_F(TriggerScheduler, DailyFiresOncePerMinuteAndIntervalCountsFromItsLastFiring) {
  auto daily = flowWith(FlowTrigger::Schedule{.intervalMinutes = 15, .dailyTime = "18:00", .weekdays = {}});
  auto blankDaily = flowWith(FlowTrigger::Schedule{.intervalMinutes = 1, .dailyTime = "  ", .weekdays = {}});
  auto hourly = flowWith(FlowTrigger::Schedule{.intervalMinutes = 60});
  hourly.createdAt = at(9, 16, 0, *zone);
  auto never = flowWith(FlowTrigger::Schedule{.intervalMinutes = 0});
  auto huge = flowWith(FlowTrigger::Schedule{.intervalMinutes = std::numeric_limits<std::int64_t>::max()});
  service.sync({daily, blankDaily, hourly, never, huge}, false);
  EXPECT_EQ(service.activeScheduleCount(), 5);

  service.evaluateSchedules(at(9, 18, 0, *zone));
  service.evaluateSchedules(at(9, 18, 0, *zone) + 15s);
  EXPECT_EQ(sources(), (std::vector<std::string>{"schedule:18:00", "schedule:every60m"}));
  fired.clear();
  service.evaluateSchedules(at(9, 18, 59, *zone));
  EXPECT_TRUE(fired.empty());
  service.evaluateSchedules(at(9, 19, 0, *zone));
  EXPECT_EQ(sources(), (std::vector<std::string>{"schedule:every60m"}));
  fired.clear();
  service.evaluateSchedules(at(10, 18, 0, *zone));  // next day: a new stamp
  EXPECT_EQ(sources(), (std::vector<std::string>{"schedule:18:00", "schedule:every60m"}));
}

// The schedule loop checks every 15 seconds, each check a few milliseconds
// later or earlier than the last (the main queue's own delays). Over an hour of
// such checks an every-minute and an every-five-minutes schedule fire 60 and 12
// times, each at its due time or at the first check after it.
TEST_F(TriggerScheduler, IntervalKeepsItsRateOverAnHourOfJitteredChecks) {
  const platform::Date start = at(9, 8, 0, *zone);
  auto everyMinute = flowWith(FlowTrigger::Schedule{.intervalMinutes = 1});
  auto everyFive = flowWith(FlowTrigger::Schedule{.intervalMinutes = 5});
  everyMinute.createdAt = everyFive.createdAt = start;
  service.sync({everyMinute, everyFive}, false);
  std::map<platform::UUID, std::vector<platform::Date>> firings;

  unsigned seed = 12345;
  for (int check = 1; check <= 240; ++check) {
    seed = seed * 1103515245 + 12345;
    const auto jitter = std::chrono::microseconds((seed >> 8) % 200'000);  // 0 to 200 ms late
    const platform::Date now = start + std::chrono::seconds(15 * check) + jitter;
    service.setTriggerHandler([&, now](const TriggerFireEvent& e) { firings[e.workflowID].push_back(now); });
    service.evaluateSchedules(now);
  }
  for (const auto& [workflow, minutes] : {std::pair{everyMinute.id, 1}, std::pair{everyFive.id, 5}}) {
    SCOPED_TRACE(minutes);
    const auto& times = firings[workflow];
    ASSERT_EQ(times.size(), static_cast<std::size_t>(60 / minutes));
    for (std::size_t i = 0; i < times.size(); ++i) {
      const platform::Date due = start + std::chrono::minutes(minutes * static_cast<int>(i + 1));
      const double late = platform::secondsBetween(due, times[i]);
      EXPECT_GE(late, -1.0) << "firing " << i << " came early";
      EXPECT_LT(late, 15.2) << "firing " << i << " came after the next check";
    }
  }
}

// Checks that stop (the machine asleep, the main queue held) and resume some
// time later fire an hourly schedule once, however far into the next period they
// resume, and the next firing is a whole period after that one: missed periods
// are not made up, nor is one owed for the period the checks resumed in.
TEST_F(TriggerScheduler, IntervalFiresOnceWhenChecksResumeAfterAGap) {
  const platform::Date start = at(9, 8, 0, *zone);
  for (const std::chrono::seconds resumeAfter :
       std::initializer_list<std::chrono::seconds>{61min, 90min, 119min + 50s, 120min + 5s, 179min, 600min}) {
    SCOPED_TRACE(resumeAfter.count());
    auto hourly = flowWith(FlowTrigger::Schedule{.intervalMinutes = 60});
    hourly.createdAt = start;
    service.sync({hourly}, false);
    std::vector<platform::Date> firings;
    const platform::Date resumed = start + resumeAfter;
    for (int check = 0; check <= 75 * 4; ++check) {  // 75 minutes of checks, 15 seconds apart
      const platform::Date now = resumed + std::chrono::seconds(15 * check);
      service.setTriggerHandler([&, now](const TriggerFireEvent&) { firings.push_back(now); });
      service.evaluateSchedules(now);
    }
    ASSERT_EQ(firings.size(), 2u);
    EXPECT_EQ(firings[0], resumed);
    const double next = platform::secondsBetween(firings[0], firings[1]);
    EXPECT_GE(next, 60 * 60 - 1.0);
    EXPECT_LT(next, 60 * 60 + 15.0);
  }
}

// The zone is the system's at each check: when TZ changes while the host runs,
// a 09:00 schedule fires at 09:00 of the new zone and not of the old one.
TEST_F(TriggerScheduler, DailyAndWeeklyFollowTheZoneTheSystemHasAtEachCheck) {
  const std::unique_ptr<icu::TimeZone> tokyo(icu::TimeZone::createTimeZone("Asia/Tokyo"));
  const std::unique_ptr<icu::TimeZone> newYork(icu::TimeZone::createTimeZone("America/New_York"));
  auto daily = flowWith(FlowTrigger::Schedule{.dailyTime = "09:00"}, "daily");
  auto mondays = flowWith(FlowTrigger::Schedule{.dailyTime = "09:00", .weekdays = {2}}, "mondays");
  service.sync({daily, mondays}, false);
  const std::vector<std::string> both{"schedule:09:00", "schedule:09:00"};

  testsupport::ScopedEnv inTokyo("TZ", "Asia/Tokyo");
  service.evaluateSchedules(at(9, 9, 0, *tokyo));  // Monday
  EXPECT_EQ(sources(), both);
  fired.clear();

  testsupport::ScopedEnv inNewYork("TZ", ":America/New_York");
  service.evaluateSchedules(at(10, 9, 0, *tokyo));  // Monday evening in New York
  EXPECT_TRUE(fired.empty());
  service.evaluateSchedules(at(10, 9, 0, *newYork));  // Tuesday
  EXPECT_EQ(sources(), (std::vector<std::string>{"schedule:09:00"}));
  fired.clear();
  service.evaluateSchedules(at(16, 9, 0, *tokyo));  // Sunday evening in New York
  EXPECT_TRUE(fired.empty());
  service.evaluateSchedules(at(16, 9, 0, *newYork));  // Monday
  EXPECT_EQ(sources(), both);
}

// With TZ unset the zone is /etc/localtime's, read again at each check: a link
// re-pointed (as a laptop's is when it travels) or a copy of another zone's file
// put in its place. Run in a mount namespace of its own, over a tmpfs on /etc.
TESTSUPPORT_CHILD_ENTRY_POINT(DailyFollowsEtcLocaltime) {
  const fs::path zoneinfo = "/usr/share/zoneinfo";
  if (!fs::exists(zoneinfo / "Asia/Tokyo") || !fs::exists(zoneinfo / "America/New_York"))
    GTEST_SKIP() << "no zoneinfo files here";
  if (::mount("tmpfs", "/etc", "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount a tmpfs on /etc here";
  testsupport::ScopedEnv noTZ("TZ", std::nullopt);
  const fs::path localtime = "/etc/localtime";
  const auto setZone = [&](const std::string& name, bool copied) {
    const fs::path next = "/etc/localtime.next";
    if (copied) {
      fs::copy_file(zoneinfo / name, next);
    } else {
      fs::create_symlink(zoneinfo / name, next);
    }
    fs::rename(next, localtime);
  };

  TriggerSchedulerService service;
  std::vector<std::string> fired;
  service.setTriggerHandler([&](const TriggerFireEvent& e) { fired.push_back(e.triggerSource); });
  service.sync({flowWith(FlowTrigger::Schedule{.dailyTime = "09:00"})}, false);
  const std::unique_ptr<icu::TimeZone> tokyo(icu::TimeZone::createTimeZone("Asia/Tokyo"));
  const std::unique_ptr<icu::TimeZone> newYork(icu::TimeZone::createTimeZone("America/New_York"));
  struct Step {
    const icu::TimeZone* zone;
    std::string name;
    bool copied;
  };
  int day = 9;
  const Step* previous = nullptr;
  const std::vector<Step> steps{{tokyo.get(), "Asia/Tokyo", false},
                                {newYork.get(), "America/New_York", false},
                                {tokyo.get(), "Asia/Tokyo", true},
                                {newYork.get(), "America/New_York", true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name + (step.copied ? " copied" : " linked"));
    setZone(step.name, step.copied);
    if (previous) {
      service.evaluateSchedules(at(day, 9, 0, *previous->zone));
      EXPECT_TRUE(fired.empty()) << "fired at 09:00 of the zone before";
    }
    service.evaluateSchedules(at(day, 9, 0, *step.zone));
    EXPECT_EQ(fired, (std::vector<std::string>{"schedule:09:00"}));
    fired.clear();
    previous = &step;
    ++day;
  }
}

TEST(TriggerSchedulerZone, DailyFollowsEtcLocaltimeChangedWhileRunning) {
  const auto outcome = testsupport::runInPrivateMounts([] { return true; },
                                                       testsupport::childEntryArguments("DailyFollowsEtcLocaltime"));
  if (!outcome) GTEST_SKIP() << "no mount namespace can be made here";
  if (outcome->out.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << outcome->out;
  EXPECT_EQ(outcome->status, 0) << outcome->out << outcome->err;
}

TEST_F(TriggerScheduler, ApplicationRulesMatchNameBundleOrPart) {
  std::vector<FlowWorkflow> flows;
  for (const char* rule : {"photo studio", "COM.EXAMPLE.PHOTO", "studio", "   ", "other"}) {
    flows.push_back(flowWith(FlowTrigger::AppLifecycle{.appIdentifierOrName = rule}, rule));
  }
  flows.push_back(
      flowWith(FlowTrigger::AppLifecycle{.appIdentifierOrName = "studio", .event = AppLifecycleEvent::terminated}));
  service.sync(flows, false);
  EXPECT_EQ(service.activeAppRuleCount(), 6);
  service.handleAppEvent(AppLifecycleEvent::launched, "Photo Studio", "com.example.photo");
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[0].triggerSource, "app:Photo Studio:launched");
  EXPECT_EQ(fired[0].appName, "Photo Studio");
  fired.clear();
  service.handleAppEvent(AppLifecycleEvent::terminated, "Photo Studio", "");
  EXPECT_EQ(sources(), (std::vector<std::string>{"app:Photo Studio:terminated"}));
}

TEST_F(TriggerScheduler, ClipboardChangesMatchEveryRuleOnceAndConcealedCopiesNever) {
  auto urls = flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "https?://", .caseInsensitive = true}, "urls");
  auto any = flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "EXAMPLE"}, "case-sensitive");
  auto broken = flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "(unclosed"}, "broken");
  service.sync({urls, any, broken}, false);
  const std::vector<std::string> text{"UTF8_STRING"};
  service.handleClipboardChange(100, text, "see HTTP://EXAMPLE.org");
  EXPECT_EQ(fired.size(), 2u);
  service.handleClipboardChange(100, text, "see HTTP://EXAMPLE.org");  // the same change: seen already
  EXPECT_EQ(fired.size(), 2u);
  service.handleClipboardChange(101, text, "see HTTP://EXAMPLE.org");  // copied again: a new change
  EXPECT_EQ(fired.size(), 4u);
  EXPECT_EQ(fired[3].clipboardText, "see HTTP://EXAMPLE.org");
  service.handleClipboardChange(200, {"UTF8_STRING", "org.nspasteboard.ConcealedType"}, "https://secret");
  service.handleClipboardChange(201, {"x-kde-passwordManagerHint", "UTF8_STRING"}, "https://secret");
  service.handleClipboardChange(300, text, "");
  EXPECT_EQ(fired.size(), 4u);
}

// Copied text that makes a pattern backtrack without end does not hold the
// scheduler: that pattern gives up and fires nothing, and the others still fire.
TEST_F(TriggerScheduler, AClipboardPatternThatRunsPastItsLimitFiresNothingAndHoldsNothing) {
  auto hostile = flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "^(a+)+$"}, "hostile");
  auto plain = flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "a!"}, "plain");
  service.sync({hostile, plain}, false);
  service.handleClipboardChange(1, {"UTF8_STRING"}, std::string(40, 'a') + "!");
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].workflowID, plain.id);
}

TEST_F(TriggerScheduler, PausedAndStoppedFireNothing) {
  auto app = flowWith(FlowTrigger::AppLifecycle{.appIdentifierOrName = "x"});
  auto schedule = flowWith(FlowTrigger::Schedule{.intervalMinutes = 1});
  schedule.createdAt = platform::now() - 1h;
  auto disabled = flowWith(FlowTrigger::Schedule{.intervalMinutes = 1});
  disabled.isEnabled = false;
  service.sync({app, schedule, disabled}, true);
  EXPECT_EQ(service.activeAppRuleCount() + service.activeScheduleCount() + service.registeredHotkeyCount(), 0);
  service.handleAppEvent(AppLifecycleEvent::launched, "x", "");
  service.evaluateSchedules(platform::now());
  EXPECT_TRUE(fired.empty());

  service.sync({app, schedule, disabled}, false);
  EXPECT_EQ(service.activeScheduleCount(), 1);
  service.stopAll();
  EXPECT_EQ(service.activeAppRuleCount(), 0);
  service.handleAppEvent(AppLifecycleEvent::launched, "x", "");
  service.evaluateSchedules(platform::now());
  EXPECT_TRUE(fired.empty());
}

// A program name of this run's own. The process table is the machine's: another
// run of these tests at the same time (the sanitizer build's, another clone's)
// starts its programs there too, and one of the same name would be taken for
// this test's (already running at sync, it hid the launch). Within the 15
// bytes the kernel keeps of a command's name, as a script's is all there is.
std::string programNameOfThisRun(const std::string& stem) {
  std::random_device random;
  return stem + std::to_string(100'000 + random() % 900'000);
}

// A real program with four children of its own, named by a desktop entry, is
// seen by the one-second reading of /proc as one launch and one quit; its desktop
// file id matches as the bundle identifier.
TEST_F(TriggerScheduler, LaunchAndQuitOfAProgramFireOnce) {
  testsupport::IsolatedHome home;
  const std::string name = programNameOfThisRun("zzschedfm");
  const fs::path program = home.home() / name;
  testsupport::writeText(program, "#!/bin/sh\nfor i in 1 2 3 4; do (while :; do sleep 1; done) & done\nwait\n");
  fs::permissions(program, fs::perms::owner_all);
  testsupport::writeText(home.dataHome() / "applications" / "org.example.SchedFamily.desktop",
                         "[Desktop Entry]\nName=Sched Family\nExec=" + program.string() + "\n");
  service.sync(
      {flowWith(FlowTrigger::AppLifecycle{.appIdentifierOrName = "ORG.example.schedfamily"}),
       flowWith(FlowTrigger::AppLifecycle{.appIdentifierOrName = name, .event = AppLifecycleEvent::terminated})},
      false);
  const pid_t pid = testsupport::spawnProcessGroup(program);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return !fired.empty(); }, 5s));
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return fired.size() >= 2; }, 5s));
  EXPECT_EQ(sources(), (std::vector<std::string>{"app:" + name + ":launched", "app:" + name + ":terminated"}));
}

// A program whose processes all come and go between two readings of /proc (each
// lives a third of a second, and a new one always starts before an old one is
// ended) runs all along: one launch, and one quit once the last one ends.
TEST_F(TriggerScheduler, ProcessStormOfOneProgramIsOneLaunchAndOneQuit) {
  testsupport::IsolatedHome home;
  const std::string name = programNameOfThisRun("zzschedst");
  const fs::path program = home.home() / name;
  fs::copy_file(fs::canonical("/bin/sleep"), program);
  service.sync(
      {flowWith(FlowTrigger::AppLifecycle{.appIdentifierOrName = name}),
       flowWith(FlowTrigger::AppLifecycle{.appIdentifierOrName = name, .event = AppLifecycleEvent::terminated})},
      false);
  std::atomic<bool> storming = true;
  std::jthread storm([&] {
    using Clock = std::chrono::steady_clock;
    std::deque<std::pair<pid_t, Clock::time_point>> alive;
    const std::string path = program.string();
    const auto end = Clock::now() + 4500ms;
    while (Clock::now() < end) {
      char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
      pid_t pid = 0;
      if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0) alive.emplace_back(pid, Clock::now());
      while (alive.size() > 1 && Clock::now() - alive.front().second > 300ms) {
        kill(alive.front().first, SIGKILL);
        waitpid(alive.front().first, nullptr, 0);
        alive.pop_front();
      }
      std::this_thread::sleep_for(20ms);
    }
    for (const auto& [pid, startedAt] : alive) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    storming = false;
  });
  ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return !storming; }, 30s));
  EXPECT_TRUE(testsupport::runMainQueueUntil(
      [&] { return !fired.empty() && fired.back().triggerSource == "app:" + name + ":terminated"; }, 10s));
  EXPECT_EQ(sources(), (std::vector<std::string>{"app:" + name + ":launched", "app:" + name + ":terminated"}));
}

TEST(TriggerSchedulerRun, RunsTheWorkflowAndRecordsIt) {
  testsupport::IsolatedHome home;
  FlowPersistenceStore store(home.dataHome() / "store");
  auto w = flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "x"}, "Echo");
  w.steps.push_back(FlowActionStep::make(
      {.stepKey = "echo", .kind = FlowActionKind::ShellScript{.script = "print ok", .shellPath = "/bin/zsh"}}));
  auto record =
      runTriggeredWorkflow(w, {.workflowID = w.id, .triggerSource = "clipboard", .clipboardText = "copied"}, store);
  EXPECT_EQ(record.triggerSource, "clipboard");
  auto history = store.loadHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].workflowName, "Echo");
}

class TriggerSchedulerDesktop : public TriggerScheduler {};

TEST_F(TriggerSchedulerDesktop, HotkeyPressFires) {
  auto w = flowWith(FlowTrigger::GlobalHotkey{.keyCode = 18, .carbonModifiers = 6144, .displayLabel = "⌃⌥1"});
  auto off = w;
  off.id = platform::UUID();
  off.isEnabled = false;
  service.sync({w, off}, false);
  ASSERT_EQ(service.registeredHotkeyCount(), 1);
  ASSERT_TRUE(testsupport::xdotool("key ctrl+alt+1"));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return !fired.empty(); }));
  EXPECT_EQ(sources(), (std::vector<std::string>{"hotkey:⌃⌥1"}));

  service.stopAll();
  ASSERT_TRUE(testsupport::xdotool("key ctrl+alt+1"));
  testsupport::runMainQueueFor(300ms);
  EXPECT_EQ(fired.size(), 1u);
}

// Patterns are matched off the main queue: while slow ones work through a long
// copied line, a schedule check posted to the main queue (as the schedule loop
// posts it) fires at once, ahead of the rule after the slow ones. Each slow rule
// runs until its search gives up at the bound; several of them in a row keep the
// matcher busy for seconds, so the check cannot come late by chance.
TEST_F(TriggerSchedulerDesktop, ScheduleFiresWhileASlowClipboardMatchRuns) {
  testsupport::ClipboardTestLock lock;
  std::vector<FlowWorkflow> flows{flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "^x"}, "quick")};
  // Tried at every start and every split of a line without "@": far past the bound.
  for (int i = 0; i < 8; ++i) {
    flows.push_back(flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "(.*)@(.*)\\.com"}, "slow"));
  }
  const auto after = flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "x$"}, "after");
  auto hourly = flowWith(FlowTrigger::Schedule{.intervalMinutes = 60});
  hourly.createdAt = platform::now() - 2h;
  flows.push_back(after);
  flows.push_back(hourly);
  service.sync(flows, false);
  testsupport::copyWithXclip(std::string(16000, 'x'), "UTF8_STRING");
  ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return !fired.empty(); }, 10s));
  platform::MainQueue::post([&] { service.evaluateSchedules(platform::now()); });
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return fired.size() >= 2; }, 10s));
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return fired.size() >= 3; }, 60s));
  EXPECT_EQ(sources(), (std::vector<std::string>{"clipboard", "schedule:every60m", "clipboard"}));
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[0].workflowID, flows.front().id);
  EXPECT_EQ(fired[2].workflowID, after.id);
  platform::Pasteboard::writeString("");
}

TEST_F(TriggerSchedulerDesktop, ClipboardCopyFiresOnlyForNewText) {
  testsupport::ClipboardTestLock lock;
  platform::Pasteboard::writeString("https://present.example at sync");
  service.sync({flowWith(FlowTrigger::ClipboardPattern{.regexPattern = "https?://[^\\s]+", .caseInsensitive = true})},
               false);
  testsupport::runMainQueueFor(1500ms);
  EXPECT_TRUE(fired.empty()) << "what was on the clipboard at sync time never fires";
  ASSERT_EQ(std::system("printf 'see https://copied.example' | xclip -selection clipboard >/dev/null 2>&1"), 0);
  EXPECT_TRUE(testsupport::runMainQueueUntil([&] { return !fired.empty(); }, 5s));
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].clipboardText, "see https://copied.example");
  EXPECT_EQ(fired[0].triggerSource, "clipboard");
  platform::Pasteboard::writeString("");  // xclip ends once it no longer owns the clipboard
}

}  // namespace
}  // namespace zivuzove
