/*
 * Checks how suite commands are run through command-line tools and how their output becomes a
 * one-line summary. The summary rule is tested on plain strings; the rest runs small shell scripts
 * written into an isolated home. A command envelope is turned into a tool and its arguments, the
 * tool is searched for and run under a time limit, and the result carries exit code, trimmed
 * output, transport and summary. The failure cases keep apart a missing tool, a tool that fails,
 * one that cannot start and one that runs too long.
 */
#include "TarnKit/System/TarnSuiteCLIBridge.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace tarnkit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = TarnSuiteApp;

namespace {

// Output that is a JSON object gives the first non-empty string among summary, message and error;
// an array gives its item count. Anything else is read as text, where the first non-blank line is
// used, trimmed. A failed run looks at stderr before stdout, and with no text at all a sentence is
// built from the tool's name and exit code.
TEST(TarnSuiteCLIBridge, SummaryRule) {
  struct Case {
    const char* what;
    std::string out;
    std::string err;
    int exitCode;
    std::string expected;
  };
  // In the "then error" row the summary is a number, so it is passed over. The empty array is
  // still counted although its exit code is 5. In the stderr row two blank lines are skipped and "
  // the error  " is trimmed to "the error".
  const Case cases[] = {
      {"summary wins", R"({"summary":"Freed 2 GB","message":"m"})", "", 0, "Freed 2 GB"},
      {"summary kept untrimmed", R"({"summary":"  spaced  "})", "", 0, "  spaced  "},
      {"empty summary falls to message", R"({"summary":"","message":"Done"})", "", 0, "Done"},
      {"then error", R"({"summary":1,"error":"Vault locked"})", "", 1, "Vault locked"},
      {"only an empty error: the JSON's first line", R"({"error":""})", "", 0, R"({"error":""})"},
      {"array counts", "[1,2,3]", "", 0, "tarnram-cli: 3 item(s)"},
      {"empty array", "[]", "", 5, "tarnram-cli: 0 item(s)"},
      {"scalar JSON is text", "42", "", 0, "42"},
      {"nothing, success", "", "", 0, "tarnram-cli completed."},
      {"nothing, failure", "", "", 2, "tarnram-cli exited with code 2."},
      {"failure reads stderr", "out line", "\n  \n  the error  \nmore", 2, "the error"},
      {"success ignores stderr", "", "an error", 0, "tarnram-cli completed."},
      {"failure with empty stderr reads stdout", "  \r\n first \n", "", 1, "first"},
      {"unicode line breaks split", "\xE2\x80\xA8 \xC2\x85\v\fsecond\xE2\x80\xA9third", "", 0, "second"},
      {"CR alone splits", "\r  \rx\ry", "", 0, "x"},
      {"negative code", "", "", -1, "tarnram-cli exited with code -1."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TarnSuiteCLIBridge::extractSummary(c.out, c.err, "tarnram-cli", c.exitCode), c.expected) << c.what;
}

TEST(TarnSuiteCLIBridge, DataChangedNoticeIsNamedAfterTheLowerCasedApp) {
  EXPECT_EQ(TarnSuiteCLIBridge::dataChangedNotificationName(A::zivuZove), "com.tarnhouse.suite.datachanged.zivuzove");
  EXPECT_EQ(TarnSuiteCLIBridge::dataChangedNotificationName(A::tarnSMART), "com.tarnhouse.suite.datachanged.tarnsmart");
}

class TarnSuiteCLIBridgeTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  // Leaves the scripts the system commands they need, such as sleep, while tools in other folders
  // of the host's PATH stay out of reach.
  testsupport::ScopedEnv path{"PATH", "/usr/bin:/bin"};

  fs::path tool(const fs::path& folder, const std::string& name, const std::string& body) {
    testsupport::writeText(folder / name, "#!/bin/sh\n" + body);
    fs::permissions(folder / name, fs::perms::owner_all);
    return folder / name;
  }

  // The two apps in the envelope are the same for every kind, yet mindAskPrompt runs tarnmind-cli
  // below, so the tool follows from the kind and not from these fields.
  TarnSuiteCommandEnvelope command(TarnSuiteCommandKind kind, std::optional<std::string> payload = {}) {
    return TarnSuiteCommandEnvelope{platform::UUID(), platform::now(), A::zivuZove,       A::tarnKill, kind,
                                    std::nullopt,     std::nullopt,    std::move(payload)};
  }
};

TEST_F(TarnSuiteCLIBridgeTest, RunsTheInvocationsToolWithItsArgumentsAndReadsItsOutput) {
  const fs::path extra = home.home() / "tools";
  const fs::path args = home.home() / "args";
  // The script writes each argument in brackets on its own line, so a split argument or a stray
  // space would show up in the file.
  tool(extra, "tarnmind-cli",
       "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + args.string() +
           "'\n"
           "printf '  {\"summary\":\"Answered\"}\\n\\n'\n"
           "printf ' warn \\n' >&2\n");

  // The payload has outer spaces, quotes and a dollar sign. It must arrive as one argument,
  // trimmed but otherwise unchanged, which also shows that no shell expands $HOME on the way.
  auto result = TarnSuiteCLIBridge::runCLI(command(TarnSuiteCommandKind::mindAskPrompt, " it's \"quoted\" $HOME "),
                                           {extra.string()}, 10);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->succeeded);
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->stdout, R"({"summary":"Answered"})");
  EXPECT_EQ(result->stderr, "warn");
  EXPECT_EQ(result->transport, TarnSuiteCommandTransport::cli("tarnmind-cli"));
  EXPECT_EQ(result->summary, "Answered");
  EXPECT_EQ(testsupport::readText(args), "[ask]\n[it's \"quoted\" $HOME]\n[--json]\n");
}

TEST_F(TarnSuiteCLIBridgeTest, ExitStatusAndErrorLineOfAFailingTool) {
  tool(home.home() / ".local/bin", "tarnkill-cli", "printf '\\n\\n' >&2\necho 'no such process' >&2\nexit 2\n");
  auto result = TarnSuiteCLIBridge::runCLI(command(TarnSuiteCommandKind::killAllFrozen), {}, 10);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->succeeded);
  EXPECT_EQ(result->exitCode, 2);
  EXPECT_EQ(result->stdout, "");
  EXPECT_EQ(result->summary, "no such process");
}

TEST_F(TarnSuiteCLIBridgeTest, NoInvocationOrNoToolIsNone) {
  tool(home.home() / ".local/bin", "tarnmusic-cli", "exit 0\n");
  // This kind gives no result although tarnmusic-cli is installed, so an empty optional does not
  // by itself mean that the tool is absent.
  EXPECT_FALSE(TarnSuiteCLIBridge::runCLI(command(TarnSuiteCommandKind::musicNextTrack), {}, 10));
  EXPECT_FALSE(TarnSuiteCLIBridge::runCLI(command(TarnSuiteCommandKind::ramThawAll), {}, 10));
  EXPECT_FALSE(TarnSuiteCLIBridge::runCLI(command(TarnSuiteCommandKind::mindAskPrompt), {}, 10));
}

TEST_F(TarnSuiteCLIBridgeTest, RawRunWithoutAToolIsNotInstalled) {
  auto result = TarnSuiteCLIBridge::runRawCLI(A::tarnPass, {"lock"}, {}, 10);
  EXPECT_FALSE(result.succeeded);
  // Unlike runCLI, the raw call returns a full result when there is no tool. It uses 127, the code
  // shells give for a command that was not found.
  EXPECT_EQ(result.exitCode, 127);
  EXPECT_EQ(result.stdout, "");
  EXPECT_EQ(result.stderr, "TarnPass CLI binary not found.");
  EXPECT_EQ(result.transport, TarnSuiteCommandTransport::unavailable());
  EXPECT_EQ(result.summary, "TarnPass CLI is not installed.");

  tool(home.home() / ".local/bin", "tarnpass", "echo \"$1\"\n");
  auto ran = TarnSuiteCLIBridge::runRawCLI(A::tarnPass, {"lock"}, {}, 10);
  EXPECT_EQ(ran.summary, "lock");
  EXPECT_EQ(ran.transport, TarnSuiteCommandTransport::cli("tarnpass"));
}

TEST_F(TarnSuiteCLIBridgeTest, TimeLimitStopsAToolThatOutlivesIt) {
  // The script prints "started" before it sleeps, yet stdout is expected to be empty: output from
  // a run that hits its limit is dropped.
  fs::path sleeper = tool(home.home() / "bin", "tarnvm", "echo started\nsleep 10\necho late\n");
  auto started = std::chrono::steady_clock::now();
  auto result = TarnSuiteCLIBridge::runExecutable(sleeper, {}, 2);
  auto elapsed = std::chrono::steady_clock::now() - started;
  // The lower bound leaves 100 ms of slack under the two-second limit; the upper bound stays well
  // below the script's ten seconds, so the tool must have been stopped and not waited for.
  EXPECT_GE(elapsed, 1900ms);
  EXPECT_LT(elapsed, 6s);
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_EQ(result.stdout, "");
  EXPECT_EQ(result.stderr, "Operation cancelled.");
  EXPECT_EQ(result.summary, "Operation cancelled.");
  EXPECT_EQ(result.transport, TarnSuiteCommandTransport::cli("tarnvm"));
}

TEST_F(TarnSuiteCLIBridgeTest, LimitsBelowOneSecondWaitOneSecond) {
  fs::path sleeper = tool(home.home() / "bin", "tarnvm", "sleep 10\n");
  // Zero, a negative limit and a fraction are all raised to one second, so none of them means "no
  // limit" or "give up at once".
  for (double limit : {0.0, -5.0, 0.2}) {
    auto started = std::chrono::steady_clock::now();
    auto result = TarnSuiteCLIBridge::runExecutable(sleeper, {}, limit);
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, 950ms) << limit;
    EXPECT_LT(elapsed, 5s) << limit;
    EXPECT_EQ(result.exitCode, -1) << limit;
  }
}

TEST_F(TarnSuiteCLIBridgeTest, AQuickToolEndsItsDeadlineAtOnce) {
  fs::path quick = tool(home.home() / "bin", "tarnvm", "echo '[\"a\",\"b\",\"c\"]'\n");
  auto started = std::chrono::steady_clock::now();
  // The limit is 30 seconds, so returning within three shows that the call ends with the tool and
  // does not sit out its deadline.
  auto result = TarnSuiteCLIBridge::runExecutable(quick, {}, 30);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.summary, "tarnvm: 3 item(s)");
}

TEST_F(TarnSuiteCLIBridgeTest, AToolThatCannotStartReportsTheLaunchError) {
  fs::path broken = tool(home.home() / "bin", "tarndb-cli", "");
  // The file is there but its interpreter is not, so starting it fails. The exit code is -1, as
  // after a timeout, and not the 127 of a missing tool.
  testsupport::writeText(broken, "#!/nonexistent/interpreter\n");
  auto result = TarnSuiteCLIBridge::runExecutable(broken, {}, 10);
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.exitCode, -1);
  // The wording comes from the system and may differ, so the test asks only that there is some
  // text and that the summary repeats it.
  EXPECT_FALSE(result.stderr.empty());
  EXPECT_EQ(result.summary, result.stderr);
  EXPECT_EQ(result.transport, TarnSuiteCommandTransport::cli("tarndb-cli"));
}

}  // namespace
