/*
 * Runs shell steps through the engine with real interpreters and checks the output, error text and
 * timing that come back. Most checks go through runOne, which folds a step's result into one
 * string; tests that need a dry run, several steps or a controlled clock build the workflow and
 * call the engine themselves. Values such as the clipboard, the previous output and file details
 * travel in the context and reach a script either through placeholders or through ZIVUZOVE_
 * variables. Each test creates an IsolatedHome before anything else, so it is destroyed after the
 * other locals.
 */
#include "ZivuZoveCore/Engine/FlowExecutionEngine.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "EngineTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace zivuzove {
namespace {

using namespace enginetest;
using Kind = FlowActionKind;

// Runs one shell step for real and returns its output, or "!" and its error.
std::string runOne(Kind::ShellScript shell, FlowExecutionContext context = cliContext(), double timeout = 30) {
  auto e = engine();
  auto r = run(e, workflow({step(std::move(shell), std::nullopt, timeout)}), {.context = std::move(context)});
  // at(0) throws if the run recorded no step at all, so a workflow that never started cannot pass
  // for empty output.
  const auto& result = r.record.stepResults.at(0);
  return result.errorMessage ? "!" + *result.errorMessage : result.output;
}

TEST(FlowShellStep, OutputAndFailures) {
  testsupport::IsolatedHome home;
  // Output is trimmed at both ends: two leading blanks and the final line break go, leaving
  // "word".
  EXPECT_EQ(runOne({.script = "printf '  word\\n'", .shellPath = "/bin/sh"}), "word");
  EXPECT_EQ(runOne({.script = "exit 3", .shellPath = "/bin/sh"}), "!Shell exited with code 3.");
  // Standard error holding only line breaks counts as empty, so the message falls back to the exit
  // code; the next case shows that real text there replaces it, trimmed.
  EXPECT_EQ(runOne({.script = "printf '\\n\\n' >&2; exit 3", .shellPath = "/bin/sh"}), "!Shell exited with code 3.");
  EXPECT_EQ(runOne({.script = "echo '  it broke  ' >&2; exit 1", .shellPath = "/bin/sh"}), "!it broke");
}

TEST(FlowShellStep, ShellChoice) {
  testsupport::IsolatedHome home;
  // A path of nothing but blanks counts as no choice and ends up at zsh. The ":+" form prints the
  // word only if the shell has set its version variable, so the output tells which shell ran.
  EXPECT_EQ(runOne({.script = "echo ${ZSH_VERSION:+zsh}", .shellPath = "   "}), "zsh");
  EXPECT_EQ(runOne({.script = "echo ${BASH_VERSION:+bash}", .shellPath = "/bin/bash"}), "bash");
  // The path is used as written: a blank in front makes it a file that is not there.
  EXPECT_NE(runOne({.script = "echo hi", .shellPath = " /bin/bash"}).rfind("!", 0), std::string::npos);
}

// A shell named without a folder is the one PATH names, as a shell finds a
// command: a program of that name in the current or the working folder never
// runs, and PATH's empty and relative entries, which would name that folder, are
// passed over.
TEST(FlowShellStep, AShellNamedWithoutAFolderComesFromPath) {
  namespace fs = std::filesystem;
  testsupport::IsolatedHome home;
  const fs::path planted = home.home() / "planted";
  const fs::path tools = home.home() / "tools";
  auto program = [](const fs::path& path, const std::string& text) {
    testsupport::writeText(path, text);
    fs::permissions(path, fs::perms::owner_all);
  };
  // Each planted program prints "planted" whatever its arguments, so running one by mistake shows
  // up in the output.
  for (const char* name : {"zsh", "sh", "zz-shell"}) program(planted / name, "#!/bin/sh\necho planted\n");
  // This one hands its arguments on to /bin/sh, so it behaves as a working shell under a name
  // found only in the two test folders.
  program(tools / "zz-shell", "#!/bin/sh\nexec /bin/sh \"$@\"\n");
  // The folder is saved when restore is constructed, which must come before the change below.
  // Being declared after home, it is destroyed first, so the process has left the planted folder
  // before home goes away.
  struct BackToFolder {
    fs::path saved = fs::current_path();
    ~BackToFolder() { fs::current_path(saved); }
  } restore;
  fs::current_path(planted);
  // With planted as the current folder, the two empty entries, "." and "../planted" would all lead
  // to the planted programs. They stand first, so a search that honoured any of them would find
  // those before the real ones.
  testsupport::ScopedEnv path("PATH", "::.:../planted:" + tools.string() + ":/usr/bin:/bin");

  EXPECT_EQ(runOne({.script = "echo ${ZSH_VERSION:+zsh}", .shellPath = "zsh", .workingDirectory = planted.string()}),
            "zsh");
  EXPECT_EQ(runOne({.script = "echo ran", .shellPath = "sh"}), "ran");
  EXPECT_EQ(runOne({.script = "echo ran", .shellPath = "zz-shell"}), "ran");
  // Now the only zz-shell left is the planted one, reachable just through the entries that are
  // passed over, so the launch has to fail rather than fall back to it.
  fs::remove(tools / "zz-shell");
  const std::string missing = runOne({.script = "echo ran", .shellPath = "zz-shell"});
  EXPECT_EQ(missing.rfind("!Could not launch zz-shell", 0), 0u) << missing;
}

TEST(FlowShellStep, WorkingFolder) {
  testsupport::IsolatedHome home;
  std::filesystem::create_directories(home.home() / "project");
  EXPECT_EQ(runOne({.script = "pwd", .shellPath = "/bin/sh", .workingDirectory = "~/project"}),
            (home.home() / "project").string());
  // The expected folder is the test process's own current one; the two trailing blanks must not
  // become part of a path.
  EXPECT_EQ(runOne({.script = "pwd", .shellPath = "/bin/sh", .workingDirectory = "{{clipboard}}  "}),
            std::filesystem::current_path().string());
  // The message names the folder, not the shell that was never reached.
  auto missing = runOne({.script = "pwd", .shellPath = "/bin/sh", .workingDirectory = "~/gone"});
  EXPECT_EQ(missing.substr(0, 1), "!");
  // The message carries the folder with "~" already expanded, which is the path that was looked
  // for.
  EXPECT_NE(missing.find("working folder " + (home.home() / "gone").string()), std::string::npos) << missing;
  EXPECT_EQ(missing.find("Could not launch"), std::string::npos) << missing;
}

// A dry run refuses exactly what the real run refuses, and passes what it runs.
TEST(FlowShellStep, DryRunRefusesWhatTheRunRefuses) {
  testsupport::IsolatedHome home;
  auto context = cliContext();
  // Harmless as plain text, but a shell that evaluates it as arithmetic reads an array subscript
  // and runs the command inside it. That is why echo and ls may take it, while let and a subscript
  // must be refused.
  context.clipboardText = "a[$(touch pwned)]";
  auto e = engine();
  // Each pair holds a script and whether it should run. The closing "true" in the ls case makes
  // the step succeed although ls finds no file of that name.
  const std::pair<const char*, bool> cases[] = {
      {"echo -ne \"{{clipboard}}\\n\"", true},
      {"ls -lt {{clipboard}} 2>/dev/null; true", true},
      {"let n={{clipboard}}+1", false},
      {"a=(1); echo \"${a[{{clipboard}}]}\"", false},
  };
  for (const auto& [script, runs] : cases) {
    for (const char* shellPath : {"/bin/bash", "/usr/bin/rbash", "/bin/zsh"}) {
      auto shell = Kind::ShellScript{.script = script, .shellPath = shellPath};
      auto dry = run(e, workflow({step(shell)}), {.dryRun = true, .context = context}).record.stepResults.at(0);
      auto real = run(e, workflow({step(shell)}), {.context = context}).record.stepResults.at(0);
      EXPECT_EQ(real.succeeded, runs) << shellPath << ": " << script << " " << real.errorMessage.value_or("");
      EXPECT_EQ(dry.errorMessage.has_value(), !runs) << shellPath << ": " << script;
      if (!runs) {
        // Both sides are optional strings, so this demands the same wording from the dry and the
        // real run, not merely that both fail.
        EXPECT_EQ(dry.errorMessage, real.errorMessage);
        EXPECT_NE(real.errorMessage->find("{{clipboard}}"), std::string::npos);
      }
    }
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

TEST(FlowShellStep, Environment) {
  testsupport::IsolatedHome home;
  // No file is set for the first run, so this inherited value must come through untouched; the
  // second run sets a file, whose name then replaces it.
  testsupport::ScopedEnv inherited("ZIVUZOVE_FILE_NAME", "inherited");
  auto context = cliContext();
  context.previousOutput = "previous";
  context.aiOutput = "answer";
  context.clipboardText = "clip";
  // "${NAME-unset}" prints "unset" only for a variable that does not exist, which tells it apart
  // from an empty one. The step's own environment wins over the engine's value, so "mine" appears
  // instead of "answer", and its values are rendered as templates.
  auto out = runOne({.script = "echo \"$ZIVUZOVE_WORKFLOW_ID|$ZIVUZOVE_WORKFLOW_NAME|$ZIVUZOVE_PREV_OUTPUT|"
                               "$ZIVUZOVE_AI_OUTPUT|$ZIVUZOVE_CLIPBOARD|${ZIVUZOVE_FILE_PATH-unset}|"
                               "$ZIVUZOVE_FILE_NAME|$STAMP\"",
                     .shellPath = "/bin/sh",
                     .environment = {{"ZIVUZOVE_AI_OUTPUT", "mine"}, {"STAMP", "{{year}}"}}},
                    context);
  std::string year = FlowTemplateEngine::render("{{year}}", context, *currentTimeZone());
  // The first 36 characters are the workflow id, which this test does not predict; the comparison
  // starts at the separator after it.
  EXPECT_EQ(out.substr(36), "|Test Flow|previous|mine|clip|unset|inherited|" + year);

  context.file = FlowFileMetadata::make({.path = "/in/box/a.txt"});
  EXPECT_EQ(runOne({.script = "echo \"$ZIVUZOVE_FILE_PATH|$ZIVUZOVE_FILE_NAME|$ZIVUZOVE_FILE_PARENT\"",
                    .shellPath = "/bin/sh"},
                   context),
            "/in/box/a.txt|a.txt|/in/box");
}

TEST(FlowShellStep, TimeoutEndsTheWholeProcessGroup) {
  testsupport::IsolatedHome home;
  auto pidFile = home.home() / "pids";
  auto clock = std::make_shared<TestClock>();
  auto e = engine({.clock = clock});
  // The script records the background sleep's process id first and the shell's own second, then
  // waits, so the step would last 600 seconds if nothing ended it.
  auto pending =
      runInBackground(e, workflow({step(Kind::ShellScript{.script = "sleep 600 & echo $! > '" + pidFile.string() +
                                                                    "'; echo $$ >> '" + pidFile.string() + "'; wait",
                                                          .shellPath = "/bin/sh"},
                                        std::nullopt, 2)}));
  const bool started = testsupport::eventually(
      [&] {
        if (!std::filesystem::exists(pidFile)) return false;
        const std::string text = testsupport::readText(pidFile);
        // Counting line breaks rather than numbers means both ids are completely written before
        // the clock moves.
        return std::count(text.begin(), text.end(), '\n') == 2;
      },
      std::chrono::minutes(1));
  // Advanced before the assertion, because a failed ASSERT_TRUE returns from the test at once and
  // the background run would otherwise never get its timeout.
  clock->advance(std::chrono::seconds(2));
  ASSERT_TRUE(started);
  auto r = pending.get();
  EXPECT_EQ(r.record.stepResults.at(0).errorMessage, "Step timed out after 2.0s.");
  // Exactly 2000, since the duration follows the test clock and not the real time spent waiting
  // for the ids.
  EXPECT_EQ(r.record.stepResults.at(0).durationMs, 2000);
  std::ifstream pids(pidFile);
  pid_t pid = 0;
  int count = 0;
  while (pids >> pid) {
    ++count;
    EXPECT_FALSE(testsupport::isProcessRunning(pid)) << "process " << pid << " outlived its step";
  }
  // Without this count, an empty file would skip the loop and pass without checking a process.
  EXPECT_EQ(count, 2);
}

TEST(FlowShellStep, OutsideTextNeverRunsAsACommand) {
  testsupport::IsolatedHome home;
  auto folder = home.home() / "in";
  std::filesystem::create_directories(folder);
  const std::string name = "$(touch pwned)";
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // file is inspected.
  std::ofstream(folder / name) << "data";
  auto context = cliContext();
  context.file = FlowFileMetadata::inspect(folder / name);
  context.clipboardText = "`touch pwned`; touch pwned";
  // The leading quote would close the single quotes around the placeholder below if the value were
  // pasted in as it stands.
  context.previousOutput = "'; touch pwned; echo '";
  for (const char* shellPath : {"/bin/zsh", "/bin/bash", "/bin/sh"}) {
    // Placeholders stand here in double quotes, bare, in single quotes and inside a command
    // substitution, since each place needs its own way of keeping a value as data. The file has no
    // final line break, so echo's text follows "data" on the same line.
    auto out = runOne({.script = "cd \"{{file.parent}}\" && cat {{file.name}} && echo \" {{file.name}}\" "
                                 "'{{prev.output}}' $(echo {{clipboard}})",
                       .shellPath = shellPath},
                      context);
    EXPECT_EQ(out, "data $(touch pwned) '; touch pwned; echo ' `touch pwned`; touch pwned") << shellPath;
  }
  // Both folders are checked because the script changes folder partway: a stray command could
  // leave its mark in either.
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));

  // The dry run shows the script with the values written in as the run takes
  // them: as data.
  auto e = engine();
  auto dry = run(e, workflow({step(Kind::ShellScript{.script = "cat \"{{file.name}}\"", .shellPath = "/bin/zsh"})}),
                 {.dryRun = true, .context = context});
  EXPECT_EQ(dry.record.stepResults.at(0).output, "[DRY RUN] Would run /bin/zsh: cat \"\\$(touch pwned)\"");
}

// A backslash before a placeholder is an ordinary character of the script: the
// run succeeds as the dry run does, with the value as data.
TEST(FlowShellStep, ABackslashBeforeAPlaceholderKeepsTheScriptWhole) {
  testsupport::IsolatedHome home;
  auto e = engine();
  for (const char* shellPath : {"/bin/bash", "/bin/zsh", "/bin/dash", "/bin/mksh"}) {
    // The workflow's name holds a single quote and a command substitution, so a quoting mistake
    // caused by the backslash would either break the script or run "report".
    auto flow = workflow({step(Kind::ShellScript{.script = "echo \\{{workflow.name}} done", .shellPath = shellPath})},
                         "Nightly's $(report)");
    auto dry = run(e, flow, {.dryRun = true});
    EXPECT_EQ(dry.record.status, FlowRunStatus::dryRunCompleted) << shellPath;
    auto real = run(e, flow);
    ASSERT_TRUE(real.record.stepResults.at(0).succeeded)
        << shellPath << ": " << real.record.stepResults.at(0).errorMessage.value_or("");
    EXPECT_EQ(real.record.stepResults.at(0).output, "Nightly's $(report) done") << shellPath;
  }
}

TEST(FlowShellStep, OtherInterpretersGetThePlainScript) {
  testsupport::IsolatedHome home;
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  auto context = cliContext();
  context.counter = 41;
  // The value goes in as bare text, giving "print(41 + 1)"; shell quoting or a variable reference
  // would not be valid arithmetic in Python.
  EXPECT_EQ(runOne({.script = "print({{counter}} + 1)", .shellPath = "/usr/bin/python3"}, context), "42");
}

// The kernel refuses a "NAME=value" string over 128 KiB; such values still reach
// a POSIX shell whole, and the commands it runs still start.
TEST(FlowShellStep, LargeValuesReachTheShell) {
  testsupport::IsolatedHome home;
  auto e = engine();
  for (const char* shellPath : {"/bin/sh", "/bin/bash", "/bin/zsh", "/bin/mksh"}) {
    if (!std::filesystem::exists(shellPath)) continue;
    // Produces 1 MiB of "x", which becomes the previous output of the second step.
    auto first = step(Kind::ShellScript{.script = "head -c 1048576 /dev/zero | tr '\\0' x", .shellPath = shellPath});
    // The length is taken inside the shell, while ls is a separate program: it could not start if
    // the oversized value were in its environment.
    auto second = step(Kind::ShellScript{.script = "echo ${#ZIVUZOVE_PREV_OUTPUT}; ls / >/dev/null && echo ran",
                                         .shellPath = shellPath});
    auto r = run(e, workflow({first, second}));
    // Must stop the test here, because the indexing below is unchecked.
    ASSERT_EQ(r.record.stepResults.size(), 2u);
    EXPECT_EQ(r.record.stepResults[1].errorMessage.value_or(r.record.stepResults[1].output), "1048576\nran")
        << shellPath;
  }
}

TEST(FlowShellStep, SixteenMegabyteValuesReachTheShell) {
  testsupport::IsolatedHome home;
  auto context = cliContext();
  context.clipboardText = std::string(16 * 1024 * 1024, 'c');
  // The first count covers the placeholder and the second the variable. printf is built into dash,
  // so the value never has to fit in a new program's arguments; wc reads it from a pipe.
  EXPECT_EQ(runOne({.script = "printf %s {{clipboard}} | wc -c; printf %s \"$ZIVUZOVE_CLIPBOARD\" | wc -c",
                    .shellPath = "/bin/dash"},
                   context),
            "16777216\n16777216");
}

TEST(FlowShellStep, LargeValuesKeepTheirLineBreaks) {
  testsupport::IsolatedHome home;
  testsupport::TempDir temporary;
  // Pointing TMPDIR at a fresh folder lets the last check see whatever the step leaves behind.
  testsupport::ScopedEnv tmpdir("TMPDIR", temporary.path().string());
  auto context = cliContext();
  // Trailing line breaks are kept, and a value that fits is exported to the
  // script's own commands too.
  context.clipboardText = std::string(40'000, 'y') + "\n\n";
  // The first count reads the variable in bash itself, the second in a child sh; the single quotes
  // keep bash from expanding it early. Both must be 40,000 + 2 = 40002, so a lost line break
  // changes the number.
  EXPECT_EQ(runOne({.script = "printf %s \"$ZIVUZOVE_CLIPBOARD\" | wc -c; "
                              "sh -c 'printf %s \"$ZIVUZOVE_CLIPBOARD\"' | wc -c",
                    .shellPath = "/bin/bash"},
                   context),
            "40002\n40002");
  // The files that carried the value are gone with the step.
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST(FlowShellStep, ValuesThatCannotBePassedFailTheStepThatUsesThem) {
  testsupport::IsolatedHome home;
  auto context = cliContext();
  context.previousOutput = std::string(200'000, 'x');
  // Another interpreter only has the environment: a script that does not name the
  // variable runs without it, one that names it fails with a message naming it.
  if (std::filesystem::exists("/usr/bin/python3")) {
    EXPECT_EQ(runOne({.script = "print(6 * 7)", .shellPath = "/usr/bin/python3"}, context), "42");
    // The reported size is the whole "NAME=value" string: 200,000 for the value, 20 for the name,
    // one for "=" and one for the terminating null, 200022 in all.
    EXPECT_EQ(
        runOne({.script = "import os; print(len(os.environ['ZIVUZOVE_PREV_OUTPUT']))", .shellPath = "/usr/bin/python3"},
               context),
        "!The value of ZIVUZOVE_PREV_OUTPUT is too large to hand to the shell (200022 bytes with its name; "
        "the system takes at most 131072 bytes per variable).");
    // An argument counts its terminating null too: "#" plus 140,000 characters plus one makes
    // 140002. The script is only a comment, so its size is the sole reason to fail.
    EXPECT_EQ(runOne({.script = "#" + std::string(140'000, 'c'), .shellPath = "/usr/bin/python3"}),
              "!The script is too large to hand to the shell (140002 bytes; the system takes at most 131072 bytes "
              "per argument).");
  }
  // A step variable whose name no shell variable can have cannot be read back.
  auto out =
      runOne({.script = "env | grep -c BAD", .shellPath = "/bin/sh", .environment = {{"BAD-NAME", "{{prev.output}}"}}},
             context);
  // The printed text is cut to 200 characters, as a wrong result could carry the huge value
  // itself.
  EXPECT_NE(out.find("!The value of BAD-NAME is too large"), std::string::npos) << out.substr(0, 200);
}

}  // namespace
}  // namespace zivuzove
