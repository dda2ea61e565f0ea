/*
 * Checks how a process's stat line from /proc becomes a ProcessStatus, first on made-up text and
 * then on a real child. The table test builds lines with statLine and compares, field by field,
 * what parseProcessStatus makes of them. The child test calls readProcessStatus on one pid three
 * times: while it runs, after it is killed but not reaped, and after it is reaped. Those steps
 * must keep their order, because the kernel drops the pid's entry once it is reaped.
 */
#include "Platform/Runtime/ProcessStatus.hpp"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

// The fields after the name up to and past the start time, as the kernel writes them.
std::string statLine(const std::string& name, const std::string& state, const std::string& startTime = "4242") {
  // The start time is the twentieth field after the name, so a parser that miscounts picks up a
  // neighbouring value instead of 4242.
  return "321 (" + name + ") " + state + " 17 300 300 34816 300 4194304 120 0 0 0 3 1 0 0 20 0 1 0 " + startTime +
         " 8704000 220 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 2 0 0 0 0 0\n";
}

TEST(ProcessStatus, ReadsTheFieldsAfterTheLastParenthesis) {
  struct Case {
    std::string stat;
    std::optional<ProcessStatus> expected;
  };
  // Stopping at the first closing parenthesis would read the second case as state Z, parent 1,
  // group 1 instead of R, 17, 300.
  const Case cases[] = {
      {statLine("sleep", "S"), ProcessStatus{.state = 'S', .parent = 17, .group = 300, .startTime = 4242}},
      // A command name may hold spaces and parentheses, even what looks like fields.
      {statLine("a) Z 1 1 (b", "R"), ProcessStatus{.state = 'R', .parent = 17, .group = 300, .startTime = 4242}},
      {statLine(") )", "Z"), ProcessStatus{.state = 'Z', .parent = 17, .group = 300, .startTime = 4242}},
      {statLine("big", "S", "18446744073709551615"),
       ProcessStatus{.state = 'S', .parent = 17, .group = 300, .startTime = 18446744073709551615u}},
      {"321 (cut) S 17 300 300 34816 300\n", std::nullopt},
      {"321 cut S 17 300", std::nullopt},
      {statLine("x", "SS"), std::nullopt},
      {"321 (x) S parent 300 300 34816 300 4194304 120 0 0 0 3 1 0 0 20 0 1 0 4242\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto status = parseProcessStatus(c.stat);
    // Stops the test on a mismatch, so that the comparisons below do not dereference an empty
    // optional.
    ASSERT_EQ(status.has_value(), c.expected.has_value()) << c.stat;
    if (!status) continue;
    EXPECT_EQ(status->state, c.expected->state) << c.stat;
    EXPECT_EQ(status->parent, c.expected->parent) << c.stat;
    EXPECT_EQ(status->group, c.expected->group) << c.stat;
    EXPECT_EQ(status->startTime, c.expected->startTime) << c.stat;
  }
}

TEST(ProcessStatus, EndedIsAZombieOrADeadProcess) {
  for (char state : std::string("RSDTtWIP")) EXPECT_FALSE(ProcessStatus{.state = state}.ended()) << state;
  EXPECT_TRUE(ProcessStatus{.state = 'Z'}.ended());
  EXPECT_TRUE(ProcessStatus{.state = 'X'}.ended());
}

// A real child whose command name mimics the fields that follow it.
TEST(ProcessStatus, ReadsARunningChildAndSeesItEnd) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::prctl(PR_SET_NAME, "x) Z 1 1 (y", 0, 0, 0);
    for (;;) ::pause();
  }
  std::string name;
  // The child renames itself some time after the fork, so this waits up to 400 times 5 ms, 2
  // seconds, for the new name.
  for (int i = 0; i < 400 && name != "x) Z 1 1 (y"; ++i) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::getline(comm, name);
    if (name != "x) Z 1 1 (y") std::this_thread::sleep_for(5ms);
  }
  const auto running = readProcessStatus(child);
  ::kill(child, SIGKILL);
  // Killed and not yet reaped: a zombie.
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  const auto zombie = readProcessStatus(child);
  ::waitpid(child, nullptr, 0);

  // Checked only now that the child is reaped, so a failing ASSERT leaves no process behind.
  EXPECT_EQ(name, "x) Z 1 1 (y");
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->ended());
  EXPECT_EQ(running->parent, ::getpid());
  EXPECT_EQ(running->group, ::getpgrp());
  EXPECT_GT(running->startTime, 0u);
  ASSERT_TRUE(zombie);
  EXPECT_TRUE(zombie->ended());
  EXPECT_EQ(zombie->startTime, running->startTime);
  EXPECT_FALSE(readProcessStatus(child)) << "gone once reaped";
}

}  // namespace
}  // namespace platform
