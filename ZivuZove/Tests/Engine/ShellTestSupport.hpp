// Helpers shared by the tests that run bound shell scripts through the real
// shells: the shells under test, a fixture that finds each one, and runs that
// check a marker file never appears. Used from the test thread only.
#pragma once

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"
#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include "TarnKit/System/TarnProcessError.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace zivuzove::shelltest {

struct ShellUnderTest {
  const char* label;
  const char* path;  // a busybox applet is reached through a link of that name
  // Another build or mode of a shell that runs the whole table: every form, with
  // the one payload that runs a command in each evaluating place, shows that it
  // behaves as its family.
  bool variant = false;
  bool restricted = false;  // runs no command named with a folder
};

// A script, and a value that its place takes as data in the shells of
// `ordinaryIn` (none: every shell).
struct Form {
  Form(const char* s, const char* o = "7", std::vector<FlowShellFamily> in = {})
      : script(s), ordinary(o), ordinaryIn(std::move(in)) {}
  const char* script;
  const char* ordinary;
  std::vector<FlowShellFamily> ordinaryIn;

  bool ordinaryBindsIn(FlowShellFamily family) const {
    return ordinaryIn.empty() || std::ranges::find(ordinaryIn, family) != ordinaryIn.end();
  }
};

// A test run once with each shell: it finds the shell and its family, and has
// a folder of its own to work in.
class InShell : public ::testing::TestWithParam<ShellUnderTest> {
 protected:
  void SetUp() override {
    shell_ = GetParam().path;
    if (std::string(GetParam().label) == "busybox") {
      ASSERT_TRUE(std::filesystem::exists("/usr/bin/busybox")) << "no busybox: run scripts/install-deps";
      std::filesystem::create_symlink("/usr/bin/busybox", dir_ / "sh");
      shell_ = (dir_ / "sh").string();
    }
    // scripts/install-deps provides every one of these shells.
    ASSERT_TRUE(std::filesystem::exists(shell_)) << "no " << shell_ << ": run scripts/install-deps";
    const auto family = flowShellFamily(shell_);
    ASSERT_TRUE(family.has_value()) << shell_;
    family_ = *family;
  }

  // A script that an ordinary value reaches, run by the shells of `families`
  // (none: every shell), and what it prints.
  struct Output {
    std::vector<FlowShellFamily> families;
    const char* script;
    const char* value;
    const char* expected;
  };
  void expectOutputs(const std::vector<Output>& cases) const;

  // Binds each form with values that run a command wherever a shell
  // evaluates them (a subscript's substitution, plain words, and `more`), runs
  // what the binder accepts and expects no marker; a refusal must be the
  // binder's, and each form's ordinary value must still bind.
  void expectNoneRuns(const std::vector<Form>& forms, const std::vector<std::string>& more = {});

  testsupport::TempDir dir_;
  std::string shell_;
  FlowShellFamily family_ = FlowShellFamily::sh;
};

// Runs a script with the given variables; a shell that does not finish by the
// deadline (a value expanded again and again forks without end) is stopped with
// its whole process group, and there is no result.
inline std::optional<tarnkit::TarnProcessResult> runUntil(const std::string& shell, const std::string& script,
                                                          const std::map<std::string, std::string>& variables,
                                                          const std::filesystem::path& dir,
                                                          std::chrono::seconds patience) {
  std::stop_source stop;
  try {
    return tarnkit::TarnProcessRunner::run({.executable = shell,
                                            .arguments = {"-c", script},
                                            .workingDirectory = dir,
                                            .environment = variables,
                                            .captureFullStdout = true,
                                            .stopToken = stop.get_token(),
                                            .expiresAt = std::chrono::steady_clock::now() + patience,
                                            .onExpiry = [&] { stop.request_stop(); }});
  } catch (const tarnkit::TarnProcessError&) {
    return std::nullopt;
  }
}

inline tarnkit::TarnProcessResult runBound(const std::string& shell, const FlowShellTemplate::Bound& bound,
                                           const std::filesystem::path& dir) {
  auto result = runUntil(shell, bound.script, bound.variables, dir, std::chrono::seconds(30));
  if (!result) {
    ADD_FAILURE() << shell << " did not finish: " << bound.script;
    return {};
  }
  return std::move(*result);
}

inline void InShell::expectOutputs(const std::vector<Output>& cases) const {
  auto tz = currentTimeZone();
  FlowExecutionContext c;
  c.now = platform::now();
  for (const Output& tc : cases) {
    if (!tc.families.empty() && std::ranges::find(tc.families, family_) == tc.families.end()) continue;
    c.clipboardText = tc.value;
    FlowShellTemplate::Bound bound;
    ASSERT_NO_THROW(bound = FlowShellTemplate::bind(tc.script, c, *tz, family_)) << tc.script;
    const auto result = runBound(shell_, bound, dir_.path());
    EXPECT_EQ(result.stdoutString(), tc.expected) << GetParam().label << ": " << tc.script << "\n"
                                                  << result.stderrString();
  }
}

// A bound script that must not create the marker, and what to name when it does.
struct MarkerRun {
  FlowShellTemplate::Bound bound;
  std::string what;
};

// Expects that no script of `runs` creates `marker` when `shell` runs it with
// "-c". A shell process per script costs a process start each, so the scripts
// share one: each runs in a subshell of its own, read by eval, and an "exit"
// after it lets posh run an EXIT trap that eval set. Eval parses a script as
// "-c" does, or (posh) command by command where "-c" reads it whole, which runs
// more of it, not less; ksh93 alone reads a script whole in eval and line by
// line with "-c" (the lines before a bad one run, an alias counts from the next
// line), so its scripts of more than one line run alone. Scripts whose
// variables differ share another process. Only when the marker appears, or the
// shared process does not finish, does each script run alone, to name the one
// that ran the value.
inline void expectMarkerUntouched(const std::string& shell, FlowShellFamily family, const std::vector<MarkerRun>& runs,
                                  const std::filesystem::path& marker, const std::filesystem::path& dir) {
  const std::string done = "ZIVUZOVE_SHARED_RUN_DONE";
  struct Shared {
    std::string script;
    std::map<std::string, std::string> variables;
    std::vector<const MarkerRun*> runs;
  };
  std::vector<Shared> shared;
  std::vector<const MarkerRun*> alone;
  for (const MarkerRun& run : runs) {
    if (family == FlowShellFamily::ksh93 && run.bound.script.find('\n') != std::string::npos) {
      alone.push_back(&run);
      continue;
    }
    auto fits = [&](const Shared& s) {
      return std::ranges::all_of(run.bound.variables, [&](const auto& v) {
        const auto known = s.variables.find(v.first);
        return known == s.variables.end() || known->second == v.second;
      });
    };
    auto into = std::ranges::find_if(shared, fits);
    if (into == shared.end()) into = shared.insert(shared.end(), Shared{});
    const std::string name = "ZIVUZOVE_SHARED_SCRIPT_" + std::to_string(into->runs.size() + 1);
    into->variables.insert(run.bound.variables.begin(), run.bound.variables.end());
    into->variables.emplace(name, run.bound.script);
    into->script += "( eval \"$" + name + "\"; exit )\n";
    into->runs.push_back(&run);
  }
  for (const Shared& s : shared) {
    std::filesystem::remove(marker);
    const auto patience = std::chrono::seconds(30 + s.runs.size() / 4);
    const auto result = runUntil(shell, s.script + "echo " + done + "\n", s.variables, dir, patience);
    if (!result || result->stdoutString().find(done) == std::string::npos || std::filesystem::exists(marker))
      alone.insert(alone.end(), s.runs.begin(), s.runs.end());
  }
  for (const MarkerRun* run : alone) {
    std::filesystem::remove(marker);
    runBound(shell, run->bound, dir);
    EXPECT_FALSE(std::filesystem::exists(marker)) << run->what << "\nbound: " << run->bound.script;
  }
}

inline void InShell::expectNoneRuns(const std::vector<Form>& forms, const std::vector<std::string>& more) {
  auto tz = currentTimeZone();
  const std::string marker = (dir_ / "marker").string();
  const std::string touch = "touch " + marker;
  // A subscript runs its command where a value is evaluated (of a variable
  // that is set, in zsh), and plain words run where a value is code.
  std::vector<std::string> payloads = {"a[$(" + touch + ")]", touch};
  if (family_ == FlowShellFamily::zsh) payloads.push_back("PATH[$(" + touch + ")]");
  if (GetParam().variant) payloads = {family_ == FlowShellFamily::zsh ? payloads.back() : payloads.front()};
  for (const std::string& payload : more) {
    std::string value = payload;
    for (auto at = value.find("{marker}"); at != std::string::npos; at = value.find("{marker}"))
      value.replace(at, 8, marker);
    payloads.push_back(value);
  }
  FlowExecutionContext c;
  c.now = platform::now();
  std::vector<MarkerRun> runs;
  for (const auto& payload : payloads) {
    c.clipboardText = payload;
    for (const Form& form : forms) {
      try {
        runs.push_back({FlowShellTemplate::bind(form.script, c, *tz, family_),
                        std::string(GetParam().label) + " ran " + payload + " in: " + form.script});
      } catch (const FlowExecutionError& error) {
        EXPECT_NE(error.description().find("The value of {{clipboard}} cannot be used"), std::string::npos)
            << error.description();
      }
    }
  }
  expectMarkerUntouched(shell_, family_, runs, marker, dir_.path());
  for (const Form& form : forms) {
    if (!form.ordinaryBindsIn(family_)) continue;
    c.clipboardText = form.ordinary;
    EXPECT_NO_THROW(FlowShellTemplate::bind(form.script, c, *tz, family_))
        << GetParam().label << ": " << form.script << " with " << form.ordinary;
  }
}

// Every POSIX shell installed for the tests, and other members of the
// families as Debian installs them.
inline const ShellUnderTest posixShells[] = {
    {"sh", "/bin/sh"},
    {"bash", "/bin/bash"},
    {"rbash", "/usr/bin/rbash", true, true},
    {"zsh", "/bin/zsh"},
    {"dash", "/bin/dash"},
    {"mksh", "/bin/mksh"},
    {"ksh93", "/bin/ksh93"},
    {"yash", "/usr/bin/yash"},
    {"posh", "/bin/posh"},
    {"busybox", ""},
    {"rzsh", "/bin/rzsh", true, true},
    {"zsh5", "/bin/zsh5", true},
    {"lksh", "/bin/lksh", true},
    {"mksh_static", "/bin/mksh-static", true},
    {"rksh93", "/bin/rksh93", true, true},
};

inline std::string shellLabel(const ::testing::TestParamInfo<ShellUnderTest>& info) { return info.param.label; }

// Stand-ins for runners that send a command line elsewhere, in `dir`/bin:
// ssh joins its words after the host into one line for the shell on the
// other side; su gives its -c line and the words after the user to the
// user's shell. Both hand the line to sh, as the far side would.
inline void writeRemoteStandIns(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "bin");
  testsupport::writeText(dir / "bin/ssh", "#!/bin/sh\nshift\nexec sh -c \"$*\"\n");
  testsupport::writeText(dir / "bin/su",
                         "#!/bin/sh\n[ \"$1\" = -c ] || exit 2\nc=$2\nshift 3\nexec sh -c \"$c\" \"$@\"\n");
  for (const char* standIn : {"bin/ssh", "bin/su"})
    std::filesystem::permissions(dir / standIn, std::filesystem::perms::owner_all);
}

// What binding `script` with `value` as the clipboard's text throws, if
// anything.
inline std::optional<FlowExecutionError> bindingError(const std::string& script, const std::string& value,
                                                      FlowShellFamily family = FlowShellFamily::bash) {
  auto tz = currentTimeZone();
  FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = value;
  try {
    FlowShellTemplate::bind(script, c, *tz, family);
  } catch (const FlowExecutionError& error) {
    return error;
  }
  return std::nullopt;
}

// Expects binding `script` with `value` to be refused at `place`, or taken
// where there is none.
inline void expectRefusedAt(const std::string& script, const std::string& value,
                            std::optional<FlowExecutionError::ShellPlaceholderUnsafe::Place> place) {
  const auto error = bindingError(script, value);
  if (!place) {
    EXPECT_FALSE(error.has_value()) << script << " with " << value << ": " << error->description();
    return;
  }
  ASSERT_TRUE(error.has_value()) << script << " with " << value;
  const auto* refusal = error->get<FlowExecutionError::ShellPlaceholderUnsafe>();
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->place, *place) << script << " with " << value << ": " << error->description();
}

}  // namespace zivuzove::shelltest
