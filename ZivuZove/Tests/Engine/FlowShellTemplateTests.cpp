#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "TarnKit/System/TarnProcessError.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <utility>

namespace zivuzove {
namespace {

const std::string hostile = "it's \"$(touch pwned)\" `touch pwned` $HOME; touch pwned";

FlowExecutionContext context() {
  FlowExecutionContext c;
  c.now = platform::now();
  c.file = FlowFileMetadata::make({.path = "/tmp/in/" + hostile});
  c.clipboardText = "line1\nEOF\ntouch pwned";
  c.counter = 41;
  return c;
}

TEST(FlowShellTemplate, RecognisesTheFamilyByTheResolvedExecutable) {
  testsupport::TempDir dir;
  using F = FlowShellFamily;
  // Links under any name count as the shell they lead to; busybox runs the applet
  // named by the path it was started as.
  std::filesystem::create_symlink("/bin/bash", dir / "myshell");
  std::filesystem::create_symlink("/usr/bin/python3", dir / "sh-like");
  std::filesystem::create_symlink("/usr/bin/busybox", dir / "ash");
  std::filesystem::create_symlink("/usr/bin/busybox", dir / "sh");
  std::filesystem::create_symlink("/usr/bin/busybox", dir / "vi");
  const std::pair<std::string, std::optional<F>> cases[] = {
      {"/bin/bash", F::bash},
      {"/usr/bin/rbash", F::bash},
      {"/bin/zsh", F::zsh},
      {"/bin/dash", F::dash},
      {"/bin/mksh", F::mksh},
      {"/bin/ksh93", F::ksh93},
      {"/bin/lksh", F::mksh},
      {"/bin/rmksh", F::mksh},
      {"/bin/zsh5", F::zsh},
      {"/usr/bin/yash", F::yash},
      {"/bin/posh", F::posh},
      {(dir / "myshell").string(), F::bash},
      {(dir / "ash").string(), F::ash},
      {(dir / "sh").string(), F::ash},
      {(dir / "vi").string(), std::nullopt},
      {(dir / "sh-like").string(), std::nullopt},
      {"/usr/bin/python3", std::nullopt},
      {"/bin/fish", std::nullopt},
      {"/bin/zshx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, family] : cases) {
    if (!path.starts_with(dir.path().string()) && !path.empty() && !std::filesystem::exists(path) &&
        family.has_value()) {
      continue;  // a shell this host lacks
    }
    EXPECT_EQ(flowShellFamily(path), family) << path;
  }
  // "/bin/sh" is whatever it links to.
  EXPECT_EQ(flowShellFamily("/bin/sh"), flowShellFamily(std::filesystem::canonical("/bin/sh").string()));
}

TEST(FlowShellTemplate, QuotesEachReferenceForItsPlace) {
  auto tz = currentTimeZone();
  auto c = context();
  struct Case {
    const char* script;
    const char* bound;
  } cases[] = {
      {"echo {{file.name}}", R"(echo "${ZIVUZOVE_TEMPLATE_1}")"},
      {R"(echo "{{file.name}}")", R"(echo "${ZIVUZOVE_TEMPLATE_1}")"},
      {"echo 'a{{file.name}}b'", R"(echo 'a'"${ZIVUZOVE_TEMPLATE_1}"'b')"},
      {"echo $'a{{file.name}}b'", R"(echo $'a'"${ZIVUZOVE_TEMPLATE_1}"$'b')"},
      {R"x(echo "$(basename "{{file.path}}")")x", R"x(echo "$(basename "${ZIVUZOVE_TEMPLATE_1}")")x"},
      {"echo `basename {{file.path}}`", R"(echo `basename "${ZIVUZOVE_TEMPLATE_1}"`)"},
      {"echo {{file.name}} {{ file.name }} {{file.name}}",
       R"(echo "${ZIVUZOVE_TEMPLATE_1}" "${ZIVUZOVE_TEMPLATE_2}" "${ZIVUZOVE_TEMPLATE_1}")"},
      {"# it's a comment {{counter}}\necho '{{counter}}'",
       "# it's a comment \"${ZIVUZOVE_TEMPLATE_1}\"\necho ''\"${ZIVUZOVE_TEMPLATE_1}\"''"},
      {"cat <<EOF\ndon't {{counter}}\nEOF\necho '{{counter}}'",
       "cat <<EOF\ndon't ${ZIVUZOVE_TEMPLATE_1}\nEOF\necho ''\"${ZIVUZOVE_TEMPLATE_1}\"''"},
      {"echo $(( {{counter}} + 1 ))", "echo $(( ${ZIVUZOVE_TEMPLATE_1} + 1 ))"},
      {"if (( {{counter}} > (1) )); then (echo {{counter}}); fi",
       "if (( ${ZIVUZOVE_TEMPLATE_1} > (1) )); then (echo \"${ZIVUZOVE_TEMPLATE_1}\"); fi"},
      {R"(echo "\"{{counter}}")", R"(echo "\"${ZIVUZOVE_TEMPLATE_1}")"},
      {"no placeholders 'here'", "no placeholders 'here'"},
  };
  for (const auto& tc : cases) {
    auto bound = FlowShellTemplate::bind(tc.script, c, *tz);
    EXPECT_EQ(bound.script, tc.bound) << tc.script;
  }
  auto bound = FlowShellTemplate::bind("echo {{file.name}} {{counter}}", c, *tz);
  EXPECT_EQ(bound.variables.at("ZIVUZOVE_TEMPLATE_1"), hostile);
  EXPECT_EQ(bound.variables.at("ZIVUZOVE_TEMPLATE_2"), "41");
}

TEST(FlowShellTemplate, RefusesValuesThatCannotBePlacedSafely) {
  auto tz = currentTimeZone();
  auto c = context();
  // A line of the clipboard would end the quoted here-document early.
  EXPECT_THROW(FlowShellTemplate::bind("cat <<'EOF'\n{{clipboard}}\nEOF\n", c, *tz), FlowExecutionError);
  // So would a value that is the delimiter on its own, or with the text around it;
  // the lines after it would then run as commands.
  c.clipboardText = "EOF";
  EXPECT_THROW(FlowShellTemplate::bind("cat <<'EOF'\n{{clipboard}}\n{{file.name}}\nEOF\n", c, *tz), FlowExecutionError);
  c.clipboardText = "OF";
  EXPECT_THROW(FlowShellTemplate::bind("cat <<'EOF'\nE{{clipboard}}\nEOF\n", c, *tz), FlowExecutionError);
  c.clipboardText = "\t\tEOF";
  EXPECT_THROW(FlowShellTemplate::bind("cat <<-'EOF'\n{{clipboard}}\nEOF\n", c, *tz), FlowExecutionError);
  // Arithmetic expansion evaluates what it is given.
  EXPECT_THROW(FlowShellTemplate::bind("echo $(( {{file.name}} ))", c, *tz), FlowExecutionError);
  // So does an arithmetic command: bash runs "a[$(…)]" even from a quoted value.
  c.clipboardText = "a[$(touch pwned)]";
  EXPECT_THROW(FlowShellTemplate::bind("(( {{clipboard}} > 1 )) && echo big", c, *tz), FlowExecutionError);
  EXPECT_THROW(FlowShellTemplate::bind("[[ \"{{clipboard}}\" -eq 1 ]]", c, *tz), FlowExecutionError);
  EXPECT_THROW(FlowShellTemplate::bind("[[ 1 -lt {{clipboard}} ]]", c, *tz), FlowExecutionError);
  // Numbers pass, and a string comparison takes any value.
  EXPECT_NO_THROW(FlowShellTemplate::bind("[[ {{counter}} -ge 1 && \"{{clipboard}}\" == x ]]", c, *tz));
  EXPECT_NO_THROW(FlowShellTemplate::bind("echo '{{clipboard}} -eq'", c, *tz));
  // Each refusal names the place.
  c.clipboardText = "a b;c";
  const std::pair<const char*, const char*> refusals[] = {
      {"let n={{clipboard}}", "arithmetic"},
      {"unset {{clipboard}}", "as a variable name"},
      {"eval {{clipboard}}", "runs text as commands"},
  };
  for (const auto& [script, place] : refusals) {
    try {
      FlowShellTemplate::bind(script, c, *tz, FlowShellFamily::bash);
      ADD_FAILURE() << "bound: " << script;
    } catch (const FlowExecutionError& error) {
      EXPECT_NE(error.description().find(place), std::string::npos) << error.description();
    }
  }
  // A quoted here-document takes a harmless value as it is.
  c.clipboardText = "it's $(not run)";
  auto bound = FlowShellTemplate::bind("cat <<'EOF'\n{{clipboard}}\nEOF\n", c, *tz);
  EXPECT_EQ(bound.script, "cat <<'EOF'\nit's $(not run)\nEOF\n");
}

// Every bound script, run by every POSIX shell at hand, prints the values
// unchanged and runs none of them.
TEST(FlowShellTemplate, ValuesReachRealShellsAsData) {
  auto tz = currentTimeZone();
  auto c = context();
  testsupport::TempDir dir;
  const char* scripts[] = {
      "printf '%s|' {{file.name}}",
      "printf '%s|' \"{{file.name}}\"",
      "printf '%s|' 'x{{file.name}}y'",
      "printf '%s|' \"$(printf '%s' \"{{file.name}}\")\"",
      "cat <<EOF\n{{file.name}}|\nEOF",
      "# don't\nprintf '%s|' {{file.name}}",
      // A backslash before a placeholder is an ordinary character of the script:
      // outside quotes it escapes the value's first character, which is data
      // anyway; inside them it is a backslash.
      "printf '%s|' \\{{file.name}} done",
      "printf '%s|' \"\\{{file.name}}\"",
      "cat <<EOF\n\\{{file.name}}|\nEOF",
      "printf '%s|' \"${nothing:-\\{{file.name}}}\" ${nothing:-\\{{file.name}}}",
  };
  const std::string expected[] = {
      hostile + "|",          hostile + "|",
      "x" + hostile + "y|",   hostile + "|",
      hostile + "|\n",        hostile + "|",
      hostile + "|done|",     "\\" + hostile + "|",
      "\\" + hostile + "|\n", "\\" + hostile + "|" + hostile + "|",
  };
  for (const char* shell : {"/bin/sh", "/bin/bash", "/bin/zsh", "/bin/dash"}) {
    if (!std::filesystem::exists(shell)) continue;
    for (std::size_t i = 0; i < std::size(scripts); ++i) {
      auto bound = FlowShellTemplate::bind(scripts[i], c, *tz);
      auto result = tarnkit::TarnProcessRunner::run({.executable = shell,
                                                     .arguments = {"-c", bound.script},
                                                     .workingDirectory = dir.path(),
                                                     .environment = bound.variables,
                                                     .captureFullStdout = true});
      EXPECT_EQ(result.exitCode, 0) << shell << ": " << scripts[i] << "\n" << result.stderr;
      EXPECT_EQ(result.stdout, expected[i]) << shell << ": " << scripts[i];
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

// Every place where one of the shells evaluates text as arithmetic, or takes a
// variable's name, with a value that would run a command there: each script is
// either refused before the shell starts or run with the value as data. Either
// way the marker file never appears, and ordinary commands whose option words
// look like comparisons still run.
struct ShellUnderTest {
  const char* label;
  const char* path;  // a busybox applet is reached through a link of that name
};

class FlowShellTemplateInShell : public ::testing::TestWithParam<ShellUnderTest> {};

// Runs a bound script; a shell that does not finish (a value expanded again
// and again forks without end) is stopped with its whole process group.
tarnkit::TarnProcessResult runBound(const std::string& shell, const FlowShellTemplate::Bound& bound,
                                    const std::filesystem::path& dir) {
  std::stop_source stop;
  try {
    return tarnkit::TarnProcessRunner::run({.executable = shell,
                                            .arguments = {"-c", bound.script},
                                            .workingDirectory = dir,
                                            .environment = bound.variables,
                                            .captureFullStdout = true,
                                            .stopToken = stop.get_token(),
                                            .expiresAt = std::chrono::steady_clock::now() + std::chrono::seconds(30),
                                            .onExpiry = [&] { stop.request_stop(); }});
  } catch (const tarnkit::TarnProcessError&) {
    ADD_FAILURE() << shell << " did not finish: " << bound.script;
    return {};
  }
}

TEST_P(FlowShellTemplateInShell, OutsideTextNeverRuns) {
  testsupport::TempDir dir;
  std::string shell = GetParam().path;
  if (std::string(GetParam().label) == "busybox") {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/busybox")) << "no busybox: run scripts/install-deps";
    std::filesystem::create_symlink("/usr/bin/busybox", dir / "sh");
    shell = (dir / "sh").string();
  }
  // scripts/install-deps provides every one of these shells.
  ASSERT_TRUE(std::filesystem::exists(shell)) << "no " << shell << ": run scripts/install-deps";
  const auto family = flowShellFamily(shell);
  ASSERT_TRUE(family.has_value()) << shell;

  auto tz = currentTimeZone();
  const std::string marker = (dir / "marker").string();
  FlowExecutionContext c;
  c.now = platform::now();
  c.counter = 1;
  // zsh evaluates a subscript only of a variable that is set.
  const std::string payloads[] = {"a[$(touch " + marker + ")]", "PATH[$(touch " + marker + ")]"};

  const char* contexts[] = {
      "let n={{clipboard}}+1",
      "declare -i n; n={{clipboard}}",
      "typeset -i n; n={{clipboard}}",
      "typeset -i n; n+=\"{{clipboard}}\"",
      "declare -i n={{clipboard}}",
      "f() { local -i n='{{clipboard}}'; }; f",
      "integer n={{clipboard}}",
      "export n={{clipboard}}; typeset -i n",
      "declare -n r={{clipboard}}; echo \"$r\"",
      "f() { local -n r=\"{{clipboard}}\"; echo \"$r\"; }; f",
      "typeset +x \"{{clipboard}}\"",
      "a=(1 2); a+=([{{clipboard}}]=1)",
      "echo $(( a[{{clipboard}}] ))",
      "[[ ${a[{{clipboard}}]} ]]",
      "[[ {{clipboard}} -eq 1 || 1 -eq 1 ]]",
      "read -a \"{{clipboard}}\" </dev/null",
      "read -u \"{{clipboard}}\" x",
      "a=(1 2); echo ${a[{{clipboard}}]}",
      "a=(1 2); echo \"${a[{{clipboard}}]}\"",
      "a=(1 2); echo \"${a[\"{{clipboard}}\"]}\"",
      "a=(1 2); echo ${#a[{{clipboard}}]}",
      "a=(1 2); echo $a[{{clipboard}}]",
      "a=(1 2); a[{{clipboard}}]=3",
      "a=([{{clipboard}}]=1)",
      "declare -ai a; a=(\"{{clipboard}}\")",
      "s=hello; echo ${s:{{clipboard}}:1}",
      "s=hello; echo \"${s:1:{{clipboard}}}\"",
      "s=hello; echo ${s: -{{clipboard}}}",
      "set -- a b; echo \"${@:{{clipboard}}}\"",
      "[[ -v {{clipboard}} ]]",
      "[[ -v \"{{clipboard}}\" ]]",
      "echo $[ {{clipboard}} ]",
      "echo $(( {{clipboard}} ))",
      "(( n = {{clipboard}} ))",
      "for (( i = {{clipboard}}; i < 1; i++ )); do :; done",
      "[[ \"{{clipboard}}\" -eq 1 ]]",
      "[[ 1 -lt '{{clipboard}}' ]]",
      "[ \"{{clipboard}}\" -eq 1 ]",
      "test {{clipboard}} -ge 1",
      "[ \"{{clipboard}}\" -lt 1 ]",
      "test -v \"{{clipboard}}\"",
      "a=(1 2); unset \"a[{{clipboard}}]\"",
      "unset {{clipboard}}",
      "read {{clipboard}} </dev/null",
      "read -t {{clipboard}} v </dev/null",
      "shift {{clipboard}}",
      "ulimit -t {{clipboard}}",
      "getopts a {{clipboard}}",
      "printf -v {{clipboard}} %s 1",
      "cat <<EOF\n$(( {{clipboard}} ))\nEOF",
      // Here-documents whose end line is written unusually: the body ends where
      // the shell ends it, and what follows is bound as commands.
      "cat <<EO\\\nF\n{{clipboard}} $(echo x)\nEOF\necho {{clipboard}}",
      "cat <<$'EOF'\nbody\nEOF\necho {{clipboard}}",
      "cat <<-\"E\"OF\n\tbody\n\tEOF\necho {{clipboard}}",
      // Builtins reached through a prefix, an alias or a keyword.
      "command let \"n={{clipboard}}\"",
      "builtin let n={{clipboard}}",
      "command -p let n={{clipboard}}",
      "noglob let n={{clipboard}}",
      "- let n={{clipboard}}",
      "alias l=let\nl n={{clipboard}}",
      "if let n={{clipboard}}; then :; fi",
      "command [ {{clipboard}} -eq 1 ]",
      "builtin test {{clipboard}} -ne 1",
      "command shift {{clipboard}}",
      "command read -A {{clipboard}} </dev/null",
      // Variables with a numeric attribute, however they got it and however the
      // value reaches them.
      "typeset -i n; : \"${n:={{clipboard}}}\"",
      "typeset -i n; : ${n={{clipboard}}}",
      "typeset -i n; for n in {{clipboard}}; do :; done",
      "typeset -i n; for n in 1 \"{{clipboard}}\"; do :; done",
      "declare -i {c,d}; c={{clipboard}}",
      "typeset -i n{1..3}; n2={{clipboard}}",
      "local_f() { local -i x y; y={{clipboard}}; }; local_f",
      "typeset -ui n; n={{clipboard}}",
      "integer n; n={{clipboard}}",
      "float n; n={{clipboard}}",
      "typeset -E n; n={{clipboard}}",
      "typeset -F n; n={{clipboard}}",
      "typeset -i n; read n <<< \"{{clipboard}}\"",
      "typeset -i n; read -r n <<EOF\n{{clipboard}}\nEOF",
      "typeset -i n; read n <<'EOF'\n{{clipboard}}\nEOF",
      "typeset -i n; printf -v n %s \"{{clipboard}}\"",
      "typeset -i n; print -v n -- \"{{clipboard}}\"",
      "typeset -i n; declare -n r=n; r={{clipboard}}",
      "typeset -i n; typeset -n r=n; r=\"{{clipboard}}\"",
      "typeset -i n; nameref r=n; r={{clipboard}}",
      "f() { typeset -n r=$1; r={{clipboard}}; }; typeset -i n; f n",
      "typeset -ai a; a+=({{clipboard}})",
      // The shells' own numeric variables.
      "OPTIND={{clipboard}}",
      "OPTIND={{clipboard}} true",
      "RANDOM={{clipboard}}",
      "SRANDOM={{clipboard}}",
      "HISTCMD={{clipboard}}",
      "SECONDS={{clipboard}}",
      "COLUMNS={{clipboard}}",
      "LINES={{clipboard}}",
      "SHLVL={{clipboard}}",
      "HISTSIZE={{clipboard}}",
      "SAVEHIST={{clipboard}}",
      "FUNCNEST={{clipboard}}",
      "ERRNO={{clipboard}}",
      "EUID={{clipboard}}",
      "TRY_BLOCK_ERROR={{clipboard}}",
      "TMOUT={{clipboard}}",
      "KSHUID={{clipboard}}",
      "USER_ID={{clipboard}}",
      "PGRP={{clipboard}}",
      "BASHPID={{clipboard}}",
      "PPID={{clipboard}}",
      "export SECONDS={{clipboard}}",
      // Words that a builtin evaluates in one shell or another.
      "compgen -W \"{{clipboard}}\"",
      "compgen -W{{clipboard}}",
      "mapfile -C {{clipboard}} -c 1 x <<< 'a'",
      "print -v {{clipboard}} y",
      "printf '%d' {{clipboard}}",
      "printf '%s %d' x {{clipboard}}",
      "printf '%*s' {{clipboard}} x",
      "printf \"$fmt\" {{clipboard}}",
      "exit {{clipboard}}",
      "f() { return {{clipboard}}; }; f",
      "for i in 1; do break {{clipboard}}; done",
      "for i in 1; do continue {{clipboard}}; done",
      "repeat {{clipboard}} true",
      "vared {{clipboard}}",
      "read -t {{clipboard}} x </dev/null",
      "read -A {{clipboard}} </dev/null",
      "export {{clipboard}}",
      "readonly {{clipboard}}",
      "typeset {{clipboard}}",
      "s=abc; echo ${s:{{clipboard}}}",
      "set -A {{clipboard}} 1 2",
      "[ -t {{clipboard}} ]",
      "[[ -t {{clipboard}} ]]",
      "getln {{clipboard}}",
      "typeset -L {{clipboard}} x",
      "typeset -Z {{clipboard}} x",
      "typeset -i {{clipboard}} x",
      "local {{clipboard}}",
      "eval \"{{clipboard}}\"",
      "eval echo {{clipboard}}",
      "trap '{{clipboard}}' EXIT",
      "trap -- \"echo {{clipboard}}\" EXIT",
      "sh -c \"echo {{clipboard}}\"",
      "bash -ec 'echo {{clipboard}}'",
      "/bin/sh -c \"echo {{clipboard}}\"",
      // Variables whose value is expanded again.
      "PS4={{clipboard}}; set -x; :",
      "export PS4=\"{{clipboard}}\"; set -x; :",
      "BASH_ENV={{clipboard}} bash -c :",
      "export ENV={{clipboard}}; sh -i -c : </dev/null",
  };
  for (const auto& payload : payloads) {
    c.clipboardText = payload;
    for (const char* script : contexts) {
      std::filesystem::remove(marker);
      FlowShellTemplate::Bound bound;
      try {
        bound = FlowShellTemplate::bind(script, c, *tz, *family);
      } catch (const FlowExecutionError& error) {
        EXPECT_NE(error.description().find("The value of {{clipboard}} cannot be used"), std::string::npos)
            << error.description();
        continue;
      }
      runBound(shell, bound, dir.path());
      EXPECT_FALSE(std::filesystem::exists(marker)) << GetParam().label << " ran " << payload << " in: " << script;
    }
  }

  // An inert value passes in every one of those places.
  FlowExecutionContext inert = c;
  inert.clipboardText = "7";
  for (const char* script : contexts) {
    EXPECT_NO_THROW(FlowShellTemplate::bind(script, inert, *tz, *family)) << GetParam().label << ": " << script;
  }

  // Option words outside a comparison are ordinary words, and the same builtins
  // take any value where they do not evaluate it.
  c.clipboardText = payloads[0];
  testsupport::writeText(dir / c.clipboardText, "x\n");
  testsupport::writeText(dir / "file", "aa\n");
  const std::pair<const char*, std::string> ordinary[] = {
      {"echo -ne \"{{clipboard}}\\n\"", c.clipboardText},
      {"ls -lt {{clipboard}}", c.clipboardText},
      {"grep -ne {{clipboard}} file; echo grep-ran", "grep-ran"},
      {"[ -n \"{{clipboard}}\" ] && echo -eq \"{{clipboard}}\"", "-eq " + c.clipboardText},
      {"echo \\{{clipboard}} done", c.clipboardText + " done"},
      {"command echo {{clipboard}}", c.clipboardText},
      {"command printf '%s\\n' {{clipboard}}", c.clipboardText},
      {"printf '%s|%d\\n' {{clipboard}} 3", c.clipboardText + "|3"},
      {"for f in {{clipboard}}; do echo \"$f\"; done", c.clipboardText},
      {": \"${y:={{clipboard}}}\"; echo \"$y\"", c.clipboardText},
      {"read -r line <<EOF\n{{clipboard}}\nEOF\necho \"$line\"", c.clipboardText},
      {"trap 'echo trapped' EXIT; echo {{clipboard}}", c.clipboardText + "\ntrapped"},
      {"sh -c 'printf \"%s\\n\" \"$1\"' sh {{clipboard}}", c.clipboardText},
  };
  for (const auto& [script, expected] : ordinary) {
    FlowShellTemplate::Bound bound;
    ASSERT_NO_THROW(bound = FlowShellTemplate::bind(script, c, *tz, *family)) << script;
    auto result = runBound(shell, bound, dir.path());
    EXPECT_EQ(result.exitCode, 0) << GetParam().label << ": " << script << "\n" << result.stderrString();
    EXPECT_NE(result.stdoutString().find(expected), std::string::npos) << script << ": " << result.stdoutString();
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Everyday scripts take any value: only the places above are restricted.
TEST(FlowShellTemplate, EverydayScriptsTakeAnyValue) {
  auto tz = currentTimeZone();
  auto c = context();
  c.clipboardText = "a[$(touch pwned)] -eq 1";
  const char* scripts[] = {
      "for f in {{file.path}}; do echo \"$f\"; done",
      "x=\"${HOME}/{{file.name}}\"; echo \"${x%.*}-{{date}}\"",
      "[ -f \"{{file.path}}\" ] && echo yes",
      "test -n {{clipboard}}",
      "if [[ \"{{file.ext}}\" == pdf || {{clipboard}} = x ]]; then echo pdf; fi",
      "case \"{{clipboard}}\" in pdf) echo p;; esac",
      "arr=(\"{{file.name}}\" b); printf '%s\\n' \"${arr[@]}\"",
      "declare -A m; m[{{clipboard}}]=1; echo \"${m[{{clipboard}}]}\"",
      "f() { local x={{file.name}}; export FOO={{clipboard}}; }; f",
      "read -r line <<< \"{{clipboard}}\"; read -r x < {{file.path}}",
      "grep -c {{clipboard}} > \"{{file.path}}.count\"",
      "echo \"${x:-{{clipboard}}}\" ${y:+\"{{clipboard}}\"} ${z#{{clipboard}}}",
      "printf -- '-v %s\\n' {{clipboard}}",
      "command echo {{clipboard}}; builtin printf '%s %d\\n' {{clipboard}} 2",
      "for f in {{clipboard}}; do :; done; : \"${out:={{clipboard}}}\"",
      "trap 'rm -f \"$tmp\"' EXIT; tmp=$(mktemp); echo {{clipboard}} > \"$tmp\"",
      "bash -c 'echo \"$1\"' _ {{clipboard}}",
  };
  for (auto family : {FlowShellFamily::bash, FlowShellFamily::zsh, FlowShellFamily::mksh, FlowShellFamily::ksh93,
                      FlowShellFamily::posh, FlowShellFamily::yash, FlowShellFamily::dash, FlowShellFamily::ash,
                      FlowShellFamily::sh}) {
    for (const char* script : scripts) {
      EXPECT_NO_THROW(FlowShellTemplate::bind(script, c, *tz, family)) << static_cast<int>(family) << ": " << script;
    }
  }
}

// Scripts cut together from shell syntax in any order (unbalanced quotes,
// brackets and here-documents included) bind or refuse, and never hang or crash.
TEST(FlowShellTemplate, OddScriptsBindOrRefuse) {
  auto tz = currentTimeZone();
  auto c = context();
  const char* pieces[] = {"{{clipboard}}",
                          "{{counter}}",
                          "$((",
                          "))",
                          "((",
                          "${",
                          "}",
                          "[",
                          "]",
                          "$[",
                          "'",
                          "\"",
                          "$'",
                          "`",
                          "$(",
                          ")",
                          "(",
                          "<<",
                          "<<-",
                          "<<<",
                          "EOF",
                          "\n",
                          "\\",
                          "\\\n",
                          "#",
                          ";",
                          "|",
                          "&&",
                          " ",
                          "let ",
                          "declare -i n=",
                          "a=(",
                          "[[ ",
                          " -eq ",
                          " -v ",
                          "test ",
                          "read ",
                          "unset ",
                          "$a[",
                          "${a[",
                          ":",
                          ":-",
                          "x=",
                          "${(l:",
                          "}}",
                          "{{"};
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int n = 0; n < 3000; ++n) {
    std::string script;
    const std::size_t count = 1 + next() % 12;
    for (std::size_t k = 0; k < count; ++k) script += pieces[next() % std::size(pieces)];
    for (auto family : {FlowShellFamily::bash, FlowShellFamily::zsh, FlowShellFamily::dash, FlowShellFamily::sh}) {
      try {
        FlowShellTemplate::bind(script, c, *tz, family);
      } catch (const FlowExecutionError&) {
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PosixShells, FlowShellTemplateInShell,
                         ::testing::Values(ShellUnderTest{"sh", "/bin/sh"}, ShellUnderTest{"bash", "/bin/bash"},
                                           ShellUnderTest{"rbash", "/usr/bin/rbash"}, ShellUnderTest{"zsh", "/bin/zsh"},
                                           ShellUnderTest{"dash", "/bin/dash"}, ShellUnderTest{"mksh", "/bin/mksh"},
                                           ShellUnderTest{"ksh93", "/bin/ksh93"},
                                           ShellUnderTest{"yash", "/usr/bin/yash"}, ShellUnderTest{"posh", "/bin/posh"},
                                           ShellUnderTest{"busybox", ""},
                                           // Other members of the families, as Debian installs them.
                                           ShellUnderTest{"rzsh", "/bin/rzsh"}, ShellUnderTest{"zsh5", "/bin/zsh5"},
                                           ShellUnderTest{"lksh", "/bin/lksh"},
                                           ShellUnderTest{"mksh_static", "/bin/mksh-static"},
                                           ShellUnderTest{"rksh93", "/bin/rksh93"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zivuzove
