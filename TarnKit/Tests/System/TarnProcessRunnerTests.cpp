#include "TarnKit/System/TarnProcessRunner.hpp"

#include "TarnKit/System/TarnDeadline.hpp"
#include "TarnKit/System/TarnProcessError.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/wait.h>

using namespace tarnkit;
using namespace std::chrono_literals;

namespace {

class TarnProcessRunnerTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;

  static TarnProcessResult sh(const std::string& script, TarnProcessRunOptions options = {}) {
    options.executable = "/bin/sh";
    options.arguments = {"-c", script};
    return TarnProcessRunner::run(options);
  }

  // Bytes whose every position is distinguishable, so a tail is checked exactly.
  std::filesystem::path patternFile(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    auto path = home.home() / ("pattern-" + std::to_string(size));
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A live (not zombie) process in the group. Orphans that already ended wait as
  // zombies until init reaps them, which says nothing about the runner.
  static bool processGroupExists(pid_t group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      char state = 0;
      long parent = 0, processGroup = 0;
      if (rest >> state >> parent >> processGroup; processGroup == group && state != 'Z') return true;
    }
    return false;
  }
};

// Collects what the child reports through onOutput, for tests that must learn a
// process id from a run whose result is dropped.
struct OutputLog {
  std::mutex lock;
  std::string text;
  std::function<void(std::string_view)> callback() {
    return [this](std::string_view chunk) {
      std::lock_guard guard(lock);
      text.append(chunk);
    };
  }
  std::string snapshot() {
    std::lock_guard guard(lock);
    return text;
  }
};

pid_t waitForPid(OutputLog& log) {
  for (int i = 0; i < 500; ++i) {
    auto text = log.snapshot();
    auto newline = text.find('\n');
    if (newline != std::string::npos) return static_cast<pid_t>(std::stol(text.substr(0, newline)));
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

}  // namespace

TEST_F(TarnProcessRunnerTest, KeepsTailsOfBothStreams) {
  struct Case {
    std::size_t size;
    bool toStderr;
    bool captureFullStdout;
    std::size_t kept;
  };
  const Case cases[] = {
      {100'000, true, false, 32'768},  {100'000, true, true, 32'768},  {100'000, false, false, 32'768},
      {100'000, false, true, 100'000}, {32'768, false, false, 32'768}, {32'768, true, false, 32'768},
      {32'769, false, false, 32'768},  {10, false, false, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.toStderr ? " stderr" : " stdout")
                                    << (c.captureFullStdout ? " full" : ""));
    auto file = patternFile(c.size);
    std::string content = testsupport::readText(file);
    auto result = sh(std::string("cat \"$F\"") + (c.toStderr ? " >&2" : ""),
                     {.environment = std::map<std::string, std::string>{{"F", file.string()}},
                      .captureFullStdout = c.captureFullStdout});
    const std::string& kept = c.toStderr ? result.stderr : result.stdout;
    EXPECT_EQ(kept.size(), c.kept);
    EXPECT_EQ(kept, content.substr(content.size() - c.kept));
    EXPECT_TRUE((c.toStderr ? result.stdout : result.stderr).empty());
  }
}

TEST_F(TarnProcessRunnerTest, DrainsBothStreamsAtOnceWithoutDeadlock) {
  // Each stream gets far more than a pipe holds, interleaved, so a runner that read
  // one stream to its end before the other would stall the child for good.
  auto result = sh("for i in 1 2 3 4; do head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero; done",
                   {.captureFullStdout = true});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdout.size(), 1'200'000u);
  EXPECT_EQ(result.stderr.size(), 32'768u);
}

TEST_F(TarnProcessRunnerTest, ReportsExitStatusAsResult) {
  struct Case {
    const char* script;
    std::int32_t exitCode;
  } const cases[] = {
      {"exit 0", 0},
      {"echo out; echo err >&2; exit 3", 3},
      {"exit 255", 255},
      {"kill -9 $$", SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TarnProcessResult result;
    ASSERT_NO_THROW(result = sh(c.script));
    EXPECT_EQ(result.exitCode, c.exitCode);
  }
  auto result = sh("echo out; echo err >&2; exit 3");
  EXPECT_EQ(result.stdoutString(), "out\n");
  EXPECT_EQ(result.stderrString(), "err\n");
}

TEST_F(TarnProcessRunnerTest, PassesArgumentsWithoutShell) {
  auto result =
      TarnProcessRunner::run({.executable = "/usr/bin/printf", .arguments = {"%s|", "a b", "$(touch x)", "'q'", ""}});
  EXPECT_EQ(result.stdout, "a b|$(touch x)|'q'||");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
}

TEST_F(TarnProcessRunnerTest, LaunchFailuresAreThePlatformErrors) {
  auto missing = home.home() / "no-such-tool";
  try {
    TarnProcessRunner::run({.executable = missing});
    FAIL() << "expected a launch error";
  } catch (const TarnProcessError&) {
    FAIL() << "a missing executable is not a TarnProcessError";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos);
  }

  auto notExecutable = home.home() / "script.sh";
  testsupport::writeText(notExecutable, "#!/bin/sh\necho hi\n");
  std::filesystem::permissions(notExecutable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  try {
    TarnProcessRunner::run({.executable = notExecutable});
    FAIL() << "expected a launch error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EACCES);
  }

  // A working folder at fault is named, not the program that was never reached.
  testsupport::writeText(home.home() / "plain-file", "");
  const std::pair<std::filesystem::path, int> folders[] = {{home.home() / "gone", ENOENT},
                                                           {home.home() / "plain-file", ENOTDIR}};
  for (const auto& [folder, code] : folders) {
    try {
      TarnProcessRunner::run({.executable = "/bin/true", .workingDirectory = folder});
      FAIL() << "expected a launch error";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), code);
      EXPECT_EQ(std::string(e.what()).find("Could not launch"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("working folder " + folder.string()), std::string::npos) << e.what();
    }
  }
}

TEST_F(TarnProcessRunnerTest, MergesExtraEnvironmentOverInherited) {
  testsupport::ScopedEnv inherited("TARN_RUNNER_INHERITED", "from-parent");
  testsupport::ScopedEnv replaced("TARN_RUNNER_REPLACED", "old");
  const std::string script = "echo \"$TARN_RUNNER_INHERITED|$TARN_RUNNER_REPLACED|$TARN_RUNNER_NEW\"";

  EXPECT_EQ(sh(script).stdout, "from-parent|old|\n");

  auto merged = sh(script, {.environment = std::map<std::string, std::string>{
                                {"TARN_RUNNER_REPLACED", "new value; $(x)"}, {"TARN_RUNNER_NEW", "added"}}});
  EXPECT_EQ(merged.stdout, "from-parent|new value; $(x)|added\n");

  // Replacing must not leave the old definition behind for the child to find.
  auto count = sh("env | grep -c '^TARN_RUNNER_REPLACED='",
                  {.environment = std::map<std::string, std::string>{{"TARN_RUNNER_REPLACED", "new"}}});
  EXPECT_EQ(count.stdout, "1\n");
}

TEST_F(TarnProcessRunnerTest, RunsInWorkingDirectoryWithNullStandardInput) {
  auto folder = home.home() / "work dir";
  std::filesystem::create_directories(folder);
  auto result = sh("pwd; cat; echo done", {.workingDirectory = folder});
  EXPECT_EQ(result.stdout, std::filesystem::canonical(folder).string() + "\ndone\n");
}

TEST_F(TarnProcessRunnerTest, RelativeExecutableIsResolvedAgainstCallersFolder) {
  auto tool = home.home() / "tool.sh";
  testsupport::writeText(tool, "#!/bin/sh\necho tool ran\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(home.home());
  auto other = home.home() / "elsewhere";
  std::filesystem::create_directories(other);
  TarnProcessResult result;
  EXPECT_NO_THROW(result = TarnProcessRunner::run({.executable = "tool.sh", .workingDirectory = other}));
  std::filesystem::current_path(saved);
  EXPECT_EQ(result.stdout, "tool ran\n");
}

TEST_F(TarnProcessRunnerTest, DecodesInvalidUTF8WithReplacementCharacter) {
  auto result = sh("printf 'a\\377b\\303'");
  EXPECT_EQ(result.stdout,
            "a\xff"
            "b\xc3");
  EXPECT_EQ(result.stdoutString(),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");

  // One U+FFFD for each maximal invalid subsequence; valid text and NUL bytes stay.
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                                            // a cut three-byte sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // an overlong "/"
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
  };
  for (const auto& [bytes, text] : cases) {
    TarnProcessResult made;
    made.stdout = bytes;
    made.stderr = bytes;
    EXPECT_EQ(made.stdoutString(), text) << bytes;
    EXPECT_EQ(made.stderrString(), text) << bytes;
  }
}

TEST_F(TarnProcessRunnerTest, ReportsValidChunksToOutputCallback) {
  OutputLog log;
  auto result = sh("echo first; sleep 0.1; echo second >&2; sleep 0.1; printf '\\377'; sleep 0.1; echo third",
                   {.onOutput = log.callback()});
  EXPECT_EQ(log.snapshot(), "first\nsecond\nthird\n");
  EXPECT_EQ(result.stdout,
            "first\n\xff"
            "third\n");
}

TEST_F(TarnProcessRunnerTest, AlreadyCancelledTokenNeverStartsTheChild) {
  std::stop_source token;
  token.request_stop();
  auto marker = home.home() / "started";
  try {
    sh("touch \"$M\"",
       {.environment = std::map<std::string, std::string>{{"M", marker.string()}}, .stopToken = token.get_token()});
    FAIL() << "expected cancelled";
  } catch (const TarnProcessError& e) {
    EXPECT_TRUE(e.isCancelled());
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
  // Nor is a child left that could still create it: the process has none at all.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(TarnProcessRunnerTest, CancelEndsTheChildAndEverythingItStarted) {
  std::stop_source token;
  OutputLog log;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(1s);
    token.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  try {
    sh("echo $$; sleep 60; echo x", {.stopToken = token.get_token(), .onOutput = log.callback()});
    FAIL() << "expected cancelled";
  } catch (const TarnProcessError& e) {
    EXPECT_TRUE(e.isCancelled());
  }
  auto elapsed = std::chrono::steady_clock::now() - started;
  // Cancelled at one second; the group takes SIGTERM at once, so the run ends
  // well before the grace would even call for SIGKILL.
  EXPECT_GE(elapsed, 1s);
  EXPECT_LT(elapsed, 3s) << "the run waited for the child's own end";
  pid_t group = waitForPid(log);
  ASSERT_GT(group, 0);
  EXPECT_FALSE(processGroupExists(group)) << "sleep 60 outlived the cancel";
}

TEST_F(TarnProcessRunnerTest, ChildIgnoringTerminateIsKilledAfterGrace) {
  std::stop_source token;
  OutputLog log;
  std::jthread canceller([&] {
    waitForPid(log);
    token.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(
      sh("trap '' TERM; echo $$; sleep 60; sleep 60", {.stopToken = token.get_token(), .onOutput = log.callback()}),
      TarnProcessError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  pid_t group = waitForPid(log);
  ASSERT_GT(group, 0);
  EXPECT_FALSE(processGroupExists(group));
}

TEST_F(TarnProcessRunnerTest, CancelStopsWaitingForPipesHeldOutsideTheGroup) {
  // The grandchild leaves the group (a new session; it reports its id only after
  // that) but keeps standard output open; without a bound the run would wait for
  // it for a minute.
  std::stop_source token;
  OutputLog log;
  std::jthread canceller([&] {
    waitForPid(log);
    token.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(sh("setsid sh -c 'echo $$; exec sleep 60' & sleep 60",
                  {.stopToken = token.get_token(), .onOutput = log.callback()}),
               TarnProcessError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  pid_t straggler = waitForPid(log);
  if (straggler > 0) ::kill(straggler, SIGKILL);
}

TEST_F(TarnProcessRunnerTest, TokenServesSeveralRunsAndCancelAfterEndIsHarmless) {
  std::stop_source token;
  EXPECT_EQ(sh("echo one", {.stopToken = token.get_token()}).stdout, "one\n");
  EXPECT_EQ(sh("echo two", {.stopToken = token.get_token()}).stdout, "two\n");
  token.request_stop();
  token.request_stop();
  EXPECT_TRUE(token.stop_requested());
  EXPECT_THROW(sh("echo three", {.stopToken = token.get_token()}), TarnProcessError);
}

TEST_F(TarnProcessRunnerTest, ThrowingOutputCallbackLeavesNoChildBehind) {
  OutputLog log;
  std::atomic<int> calls = 0;
  EXPECT_THROW(sh("echo $$; sleep 60", {.onOutput =
                                            [&](std::string_view chunk) {
                                              log.callback()(chunk);
                                              if (++calls == 1) throw std::runtime_error("callback failed");
                                            }}),
               std::runtime_error);
  pid_t group = waitForPid(log);
  ASSERT_GT(group, 0);
  EXPECT_FALSE(processGroupExists(group));
}

// Standard output past maxStdoutBytes is read and dropped: the child runs to its
// end instead of blocking on a full pipe, and what is kept ends on a whole
// character.
TEST_F(TarnProcessRunnerTest, KeepsTheStartOfStandardOutputUpToItsLimitAndDrainsTheRest) {
  struct Case {
    const char* script;
    std::size_t limit;
    std::string kept;
  } const cases[] = {
      {"head -c 20000000 /dev/zero | tr '\\0' x; echo done >&2", 5, "xxxxx"},
      // "é" is two bytes: a limit that ends inside one keeps the whole ones before it.
      {"for i in 1 2 3 4 5 6; do printf '\\303\\251'; done", 5, "\u00e9\u00e9"},
      {"printf abc", 3, "abc"},
      {"printf abc", 0, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto result = sh(c.script, {.captureFullStdout = true, .maxStdoutBytes = c.limit});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdout, c.kept);
  }
  const auto errors = sh("head -c 20000000 /dev/zero >&2", {.captureFullStdout = true, .maxStdoutBytes = 5});
  EXPECT_EQ(errors.stderr.size(), TarnProcessRunner::tailLimit);
}

// A child that exits while something it started in the background keeps its
// output pipe open ends the run with its own status and output; what it started
// is left running.
TEST_F(TarnProcessRunnerTest, EndsWithTheChildNotWithWhatItLeftInTheBackground) {
  TarnDeadline patience(std::chrono::seconds(60));  // a run that waits for the sleep fails, cancelled
  const auto result = sh("echo hi; sleep 300 & echo $! >&2; exit 4", {.stopToken = patience.token()});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.stdout, "hi\n");
  const pid_t background = static_cast<pid_t>(std::stol(result.stderr));
  EXPECT_TRUE(testsupport::isProcessRunning(background)) << "the background process was ended";
  ::kill(background, SIGKILL);

  // Output it wrote just before its exit is all read, however much the pipe held.
  const auto loud = sh("sleep 300 & head -c 60000 /dev/zero | tr '\\0' y", {.captureFullStdout = true});
  EXPECT_EQ(loud.stdout, std::string(60000, 'y'));

  // A background process that writes without pause does not hold the run either.
  const auto chatty = sh("yes & echo $! >&2; echo mine", {.stopToken = patience.token()});
  EXPECT_EQ(chatty.exitCode, 0);
  ::kill(static_cast<pid_t>(std::stol(chatty.stderr)), SIGKILL);
}
