#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST(FlowShellTemplate, RecognisesPOSIXShellsByFileName) {
  for (const char* posix : {"/bin/sh", "/bin/bash", "/bin/zsh", "/usr/bin/dash", "/bin/ksh", "zsh", " /bin/bash"}) {
    EXPECT_TRUE(FlowShellTemplate::isPOSIXShell(posix)) << posix;
  }
  for (const char* other : {"/usr/bin/python3", "/usr/bin/fish", "/bin/zshx", "", "/bin/bash/"}) {
    EXPECT_FALSE(FlowShellTemplate::isPOSIXShell(other)) << other;
  }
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

}  // namespace
}  // namespace zivuzove
