#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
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
      {"/bin/bash", F::bash},          {"/usr/bin/rbash", F::bash},      {"/bin/zsh", F::zsh},
      {"/bin/dash", F::dash},          {"/bin/mksh", F::mksh},           {"/bin/ksh93", F::ksh93},
      {"/usr/bin/yash", F::yash},      {"/bin/posh", F::posh},           {(dir / "myshell").string(), F::bash},
      {(dir / "ash").string(), F::ash}, {(dir / "sh").string(), F::ash}, {(dir / "vi").string(), std::nullopt},
      {(dir / "sh-like").string(), std::nullopt}, {"/usr/bin/python3", std::nullopt},
      {"/bin/fish", std::nullopt},     {"/bin/zshx", std::nullopt},      {"", std::nullopt},
  };
  for (const auto& [path, family] : cases) {
    if (!path.starts_with(dir.path().string()) && !path.empty() && !std::filesystem::exists(path) &&
        family.has_value()) {
      continue;  // a shell this host lacks
    }
    EXPECT_EQ(FlowShellTemplate::family(path), family) << path;
  }
  // "/bin/sh" is whatever it links to.
  EXPECT_EQ(FlowShellTemplate::family("/bin/sh"),
            FlowShellTemplate::family(std::filesystem::canonical("/bin/sh").string()));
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
  };
  const std::string expected[] = {
      hostile + "|", hostile + "|", "x" + hostile + "y|", hostile + "|", hostile + "|\n", hostile + "|",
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

TEST_P(FlowShellTemplateInShell, OutsideTextNeverRuns) {
  testsupport::TempDir dir;
  std::string shell = GetParam().path;
  if (std::string(GetParam().label) == "busybox") {
    if (!std::filesystem::exists("/usr/bin/busybox")) GTEST_SKIP() << "no busybox";
    std::filesystem::create_symlink("/usr/bin/busybox", dir / "sh");
    shell = (dir / "sh").string();
  }
  if (!std::filesystem::exists(shell)) GTEST_SKIP() << "no " << shell;
  const auto family = FlowShellTemplate::family(shell);
  ASSERT_TRUE(family.has_value()) << shell;

  auto tz = currentTimeZone();
  const std::string marker = (dir / "marker").string();
  FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = "a[$(touch " + marker + ")]";
  c.counter = 1;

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
  };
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
    tarnkit::TarnProcessRunner::run({.executable = shell,
                                     .arguments = {"-c", bound.script},
                                     .workingDirectory = dir.path(),
                                     .environment = bound.variables,
                                     .captureFullStdout = true});
    EXPECT_FALSE(std::filesystem::exists(marker)) << GetParam().label << " ran the value in: " << script;
  }

  // Option words outside a comparison are ordinary words.
  testsupport::writeText(dir / c.clipboardText, "x\n");
  testsupport::writeText(dir / "file", "aa\n");
  const std::pair<const char*, std::string> ordinary[] = {
      {"echo -ne \"{{clipboard}}\\n\"", c.clipboardText},
      {"ls -lt {{clipboard}}", c.clipboardText},
      {"grep -ne {{clipboard}} file; echo grep-ran", "grep-ran"},
      {"[ -n \"{{clipboard}}\" ] && echo -eq \"{{clipboard}}\"", "-eq " + c.clipboardText},
  };
  for (const auto& [script, expected] : ordinary) {
    FlowShellTemplate::Bound bound;
    ASSERT_NO_THROW(bound = FlowShellTemplate::bind(script, c, *tz, *family)) << script;
    auto result = tarnkit::TarnProcessRunner::run({.executable = shell,
                                                   .arguments = {"-c", bound.script},
                                                   .workingDirectory = dir.path(),
                                                   .environment = bound.variables,
                                                   .captureFullStdout = true});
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
  const char* pieces[] = {"{{clipboard}}", "{{counter}}", "$((", "))", "((", "${", "}", "[", "]", "$[", "'", "\"",
                          "$'", "`", "$(", ")", "(", "<<", "<<-", "<<<", "EOF", "\n", "\\", "\\\n", "#", ";",
                          "|", "&&", " ", "let ", "declare -i n=", "a=(", "[[ ", " -eq ", " -v ", "test ", "read ",
                          "unset ", "$a[", "${a[", ":", ":-", "x=", "${(l:", "}}", "{{"};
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
                                           ShellUnderTest{"rbash", "/usr/bin/rbash"},
                                           ShellUnderTest{"zsh", "/bin/zsh"}, ShellUnderTest{"dash", "/bin/dash"},
                                           ShellUnderTest{"mksh", "/bin/mksh"},
                                           ShellUnderTest{"ksh93", "/bin/ksh93"},
                                           ShellUnderTest{"yash", "/usr/bin/yash"},
                                           ShellUnderTest{"posh", "/bin/posh"},
                                           ShellUnderTest{"busybox", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zivuzove
