// What a shell step's refusal advises works when applied as its text words it.
// For each kind of place, a script refused there is rewritten with the code
// the refusal's text shows (its backquoted snippets, or the words it says to
// follow), and the result is bound and run by each shell where the form
// exists: with an ordinary value it prints what the script prints with that
// value written in by hand, and with hostile values either the binder refuses
// it or nothing runs. Should the advice's text change, the rewriting follows
// it, and this test says whether the new advice works.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ShellTestSupport.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {
namespace {

using AdvicePlace = FlowExecutionError::ShellPlaceholderUnsafe::Place;
using AdviceFamily = FlowShellFamily;

constexpr std::string_view advicePlaceholder = "{{clipboard}}";

std::string adviceReplaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The advice of a refusal's text: what follows "Instead, ".
std::string adviceOf(const std::string& text) {
  const std::size_t at = text.find(". Instead, ");
  return at == std::string::npos ? std::string() : text.substr(at + 2);
}

// The code an advice shows: what stands between backquotes. A backquote left
// alone at the end is a character the text names, not code.
std::vector<std::string> adviceCode(const std::string& advice) {
  std::vector<std::string> code;
  for (std::size_t open = advice.find('`'); open != std::string::npos;) {
    const std::size_t close = advice.find('`', open + 1);
    if (close == std::string::npos) break;
    code.push_back(advice.substr(open + 1, close - open - 1));
    open = advice.find('`', close + 1);
  }
  return code;
}

// A value written into a script by hand, between single quotes.
std::string adviceQuoted(const std::string& value) { return "'" + adviceReplaced(value, "'", "'\\''") + "'"; }

// The script rewritten as the advice says, from the advice's code; `line` is
// the line the refusal names.
using AdviceApplied =
    std::function<std::string(const std::string& script, const std::vector<std::string>& code, std::size_t line)>;

// Where line `line` (from 1) of the script begins.
std::size_t adviceLineStart(const std::string& script, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t k = 1; k < line && at != std::string::npos; ++k) at = script.find('\n', at) + 1;
  return at;
}

// "Check … first: `a check`, then write `this` there": each snippet but the
// last is written on a line of its own before the refused line, the last
// where the value stood on it.
std::string checkedFirst(const std::string& script, const std::vector<std::string>& code, std::size_t line) {
  std::string lines;
  for (std::size_t k = 0; k + 1 < code.size(); ++k) lines += code[k] + "\n";
  std::string written = script;
  const std::size_t start = adviceLineStart(script, line);
  const std::size_t at = written.find(advicePlaceholder, start);
  written.replace(at, advicePlaceholder.size(), code.back());
  return written.insert(start, lines);
}

// "Set one on a line of its own (`value={{x}}`) and write `"$value"` inside
// single quotes in the code": the double-quoted code that held the
// placeholder on the refused line becomes single-quoted code with the
// reference, after the assignment on a line of its own.
std::string throughVariable(const std::string& script, const std::vector<std::string>& code, std::size_t line) {
  const std::size_t start = adviceLineStart(script, line);
  const std::size_t at = script.find(advicePlaceholder, start);
  const std::size_t open = script.rfind('"', at);
  const std::size_t close = script.find('"', at);
  const std::string written = script.substr(start, open - start) + "'" + script.substr(open + 1, at - open - 1) +
                              code.at(1) +
                              script.substr(at + advicePlaceholder.size(), close - at - advicePlaceholder.size()) +
                              "'" + script.substr(close + 1);
  return script.substr(0, start) + code.at(0) + "\n" + written;
}

// "Give it to the script as an argument and refer to it as "$1" there:
// `sh -c '… "$1"' sh {{x}}`": the script's own code, with "$1" where the value
// stood, takes the place of `… "$1"`.
std::string asScriptArgument(const std::string& script, const std::vector<std::string>& code, std::size_t) {
  const std::size_t at = script.find(advicePlaceholder);
  const std::size_t open = script.rfind('"', at);
  const std::size_t close = script.find('"', at);
  const std::string inner = adviceReplaced(script.substr(open + 1, close - open - 1), advicePlaceholder, "\"$1\"");
  return adviceReplaced(code.at(0), "\u2026 \"$1\"", inner);
}

// "Give it to the command on its standard input and read it into a variable
// in the code sent there: `printf '%s' {{x}} | ssh host 'value=$(cat); …
// "$value"'`": the double-quoted code that held the placeholder, with
// "$value" where it stood, takes the place of `… "$value"`, and the words
// after that code stay where they were (su's user).
std::string sentOnInput(const std::string& script, const std::vector<std::string>& code, std::size_t) {
  const std::size_t at = script.find(advicePlaceholder);
  const std::size_t open = script.rfind('"', at);
  const std::size_t close = script.find('"', at);
  const std::string inner = adviceReplaced(script.substr(open + 1, close - open - 1), advicePlaceholder, "\"$value\"");
  const std::size_t separator = script.rfind("; ", open);
  const std::size_t start = separator == std::string::npos ? 0 : separator + 2;
  return script.substr(0, start) + adviceReplaced(code.at(0), "\u2026 \"$value\"", inner) + script.substr(close + 1);
}
// "Write the command's name in the script and give the value as an argument
// (`mytool -- {{x}}`)", with the author's command for mytool, after `kept`.
AdviceApplied commandWrittenOut(std::string kept, std::string name) {
  return [kept, name](const std::string&, const std::vector<std::string>& code, std::size_t) {
    return kept + adviceReplaced(code.at(0), "mytool", name);
  };
}

// "Let it pick among commands written out: `case {{x}} in start) … ;; esac`",
// with the author's word and command.
AdviceApplied chosenAmong(std::string word, std::string command) {
  return [word, command](const std::string&, const std::vector<std::string>& code, std::size_t) {
    return adviceReplaced(adviceReplaced(code.at(1), "start)", word + ")"), "\u2026", command);
  };
}

// "Leave the delimiter unquoted (`<<EOF` rather than `<<'EOF'`) … then escape
// any $, ` and \ of the body's own text with a backslash."
std::string unquotedDelimiter(const std::string& script, const std::vector<std::string>& code, std::size_t) {
  const std::size_t opener = script.find(code.at(1));
  const std::size_t bodyStart = script.find('\n', opener) + 1;
  const std::size_t bodyEnd = script.rfind("\n" + code.at(1).substr(3, 3)) + 1;
  std::string body;
  for (char c : script.substr(bodyStart, bodyEnd - bodyStart)) {
    if (c == '$' || c == '`' || c == '\\') body += '\\';
    body += c;
  }
  return script.substr(0, opener) + code.at(0) +
         script.substr(opener + code.at(1).size(), bodyStart - opener - code.at(1).size()) + body +
         script.substr(bodyEnd);
}

// "Keep a here-document's body inside the substitution that opens it, and end
// each here-document with its plain delimiter alone on a line": the ")" that
// closed the substitution before the body moves after the delimiter.
std::string bodyInsideSubstitution(const std::string& script, const std::vector<std::string>&, std::size_t) {
  std::string written = adviceReplaced(script, "<<EOF)\n", "<<EOF\n");
  return adviceReplaced(written, "\nEOF\n", "\nEOF\n)\n");
}

// "Write out the alias's body where it is used."
AdviceApplied aliasWrittenOut(std::string alias, std::string body) {
  return [alias, body](const std::string& script, const std::vector<std::string>&, std::size_t) {
    return adviceReplaced(script, "\n" + alias + " ", "\n" + body + " ");
  };
}

struct AdviceCase {
  const char* kind;
  std::string script;  // refused for that kind
  AdvicePlace place;
  std::vector<AdviceFamily> families;  // where the form exists (and is refused)
  std::string ordinary;
  bool quotedByHand;    // the value written in by hand between single quotes; else as it is (a number, a name, a body's
                        // line)
  std::string printed;  // what the script prints with the ordinary value written in by hand
  AdviceApplied apply;
  std::vector<std::string> words = {};      // what the advice must say for `apply` to be what it says
  std::vector<AdviceFamily> byHandIn = {};  // where the script written by hand reads so (none: every family)
  bool removesFile = false;                 // the ordinary value names a file that the script made and removes on exit
};

const std::vector<AdviceFamily> everyAdviceFamily = {AdviceFamily::bash, AdviceFamily::zsh,  AdviceFamily::ksh93,
                                                     AdviceFamily::mksh, AdviceFamily::posh, AdviceFamily::yash,
                                                     AdviceFamily::dash, AdviceFamily::ash};
const std::vector<AdviceFamily> arithmeticCommand = {AdviceFamily::bash, AdviceFamily::zsh, AdviceFamily::ksh93,
                                                     AdviceFamily::mksh};

const std::vector<AdviceCase>& adviceCases() {
  using F = AdviceFamily;
  static const std::vector<AdviceCase> cases = {
      {"arithmetic", "echo $(( {{clipboard}} + 1 ))", AdvicePlace::arithmetic, everyAdviceFamily, "41", false, "42\n",
       checkedFirst},
      {"arithmetic", "(( {{clipboard}} > 5 )) && echo big", AdvicePlace::arithmetic, arithmeticCommand, "7", false,
       "big\n", checkedFirst},
      {"arithmetic", "[[ {{clipboard}} -gt 5 ]] && echo big", AdvicePlace::arithmetic, arithmeticCommand, "7", false,
       "big\n", checkedFirst},
      {"arithmetic", "a[{{clipboard}}]=x; echo \"${a[7]}\"", AdvicePlace::arithmetic, arithmeticCommand, "7", false,
       "x\n", checkedFirst},
      {"arithmetic", "typeset -i n; n={{clipboard}}; echo \"$n\"", AdvicePlace::arithmetic, arithmeticCommand, "7",
       false, "7\n", checkedFirst},
      {"arithmetic",
       "x=abcdefghij; echo \"${x:{{clipboard}}}\"",
       AdvicePlace::arithmetic,
       {F::bash, F::zsh, F::ksh93},
       "7",
       false,
       "hij\n",
       checkedFirst},
      {"resource limit",
       "ulimit -n {{clipboard}}; ulimit -n",
       AdvicePlace::resourceLimit,
       {F::ksh93, F::mksh},
       "100",
       false,
       "100\n",
       checkedFirst},
      {"variable name", "v=1; unset {{clipboard}}; echo \"${v-gone}\"", AdvicePlace::variableName, everyAdviceFamily,
       "v", false, "gone\n", checkedFirst},
      {"variable name", "read -r {{clipboard}} <<'EOF'\nhi\nEOF\necho \"$v\"", AdvicePlace::variableName,
       everyAdviceFamily, "v", false, "hi\n", checkedFirst},
      {"variable name",
       "printf -v {{clipboard}} %s hi; echo \"$v\"",
       AdvicePlace::variableName,
       {F::bash, F::zsh, F::ksh93},
       "v",
       false,
       "hi\n",
       checkedFirst},
      {"variable name",
       "v=3; typeset -n ref={{clipboard}}; echo \"$ref\"",
       AdvicePlace::variableName,
       {F::bash, F::ksh93, F::mksh},
       "v",
       false,
       "3\n",
       checkedFirst},
      {"variable name", "v=hello\nprintf '[%s]\\n' \"${{{clipboard}}:-d}\"", AdvicePlace::variableName,
       everyAdviceFamily, "v", false, "[hello]\n", checkedFirst},
      {"variable name", "v=hello\necho \"${#{{clipboard}}}\"", AdvicePlace::variableName, everyAdviceFamily, "v", false,
       "5\n", checkedFirst},
      {"variable name",
       "v=hello; w=v\necho \"${!{{clipboard}}}\"",
       AdvicePlace::variableName,
       {F::bash},
       "w",
       false,
       "hello\n",
       checkedFirst},
      {"variable name",
       "v=w; w=hello\nprint -r -- \"${(P){{clipboard}}}\"",
       AdvicePlace::variableName,
       {F::zsh},
       "v",
       false,
       "hello\n",
       checkedFirst},
      {"code read again", "trap \"echo {{clipboard}}\" EXIT", AdvicePlace::command, everyAdviceFamily, "it's a b", true,
       "it's a b\n", throughVariable},
      {"code read again", "eval \"echo {{clipboard}}\"", AdvicePlace::command, everyAdviceFamily, "it's a b", true,
       "it's a b\n", throughVariable},
      // The advice's own example.
      {"code read again",
       ": > {{clipboard}}\ntrap \"rm -f -- {{clipboard}}\" EXIT\nprintf '[%s]' {{clipboard}}",
       AdvicePlace::command,
       everyAdviceFamily,
       "my file.txt",
       true,
       "[my file.txt]",
       throughVariable,
       {},
       {},
       true},
      {"a shell's -c script", "sh -c \"echo {{clipboard}}\"", AdvicePlace::command, everyAdviceFamily, "it's a b", true,
       "it's a b\n", asScriptArgument},
      {"a shell's -c script", "nice -n 5 bash -c \"echo {{clipboard}} done\"", AdvicePlace::command, everyAdviceFamily,
       "it's a b", true, "it's a b done\n", asScriptArgument},
      // Runners that send the line to a shell elsewhere, through stand-ins
      // that hand it to sh as the other side does.
      {"code sent elsewhere", "PATH=\"$PWD/bin:$PATH\"; ssh host \"echo got:{{clipboard}}\"", AdvicePlace::command,
       everyAdviceFamily, "it's a b", true, "got:it's a b\n", sentOnInput},
      {"code sent elsewhere", "PATH=\"$PWD/bin:$PATH\"; su -c \"echo got:{{clipboard}} done\" root",
       AdvicePlace::command, everyAdviceFamily, "it's a b", true, "got:it's a b done\n", sentOnInput},
      {"a command", "echo \"cat {{clipboard}}\" | sh", AdvicePlace::commandName, everyAdviceFamily, "notes 1.txt", true,
       "hello\n", commandWrittenOut("", "cat")},
      {"a command", "cmd=cat; $cmd {{clipboard}}", AdvicePlace::commandName, everyAdviceFamily, "notes 1.txt", true,
       "hello\n", commandWrittenOut("cmd=cat; ", "cat")},
      {"a command", "$(echo {{clipboard}}) hello", AdvicePlace::commandName, everyAdviceFamily, "echo", true, "hello\n",
       chosenAmong("echo", "echo hello")},
      {"a quoted here-document's delimiter",
       "cat <<'EOF'\ncost: $5 `x` \\n\n{{clipboard}}\nEOF",
       AdvicePlace::hereDocument,
       everyAdviceFamily,
       "it's $HOME `x` \\ \"ok\"",
       false,
       "cost: $5 `x` \\n\nit's $HOME `x` \\ \"ok\"\n",
       unquotedDelimiter,
       {"then escape any $, ` and \\ of the body's own text with a backslash"}},
      {"text the shells read apart",
       "x=$(cat <<EOF)\n{{clipboard}}\nEOF\necho \"$x\"",
       AdvicePlace::commandName,
       everyAdviceFamily,
       "hello world",
       false,
       "hello world\n",
       bodyInsideSubstitution,
       {"keep a here-document's body inside the substitution that opens it, and end each here-document with its "
        "plain delimiter alone on a line"},
       {F::bash}},
      {"an alias",
       "alias say='echo $(('\nsay {{clipboard}} ))",
       AdvicePlace::commandName,
       {F::ksh93, F::mksh, F::yash, F::dash, F::ash},
       "7",
       false,
       "7\n",
       aliasWrittenOut("say", "echo $(("),
       {"write out the alias's body where it is used"}},
  };
  return cases;
}

FlowExecutionContext adviceContext(const std::string& value) {
  FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = value;
  return c;
}

class FlowShellAdviceAsWritten : public shelltest::InShell {
 protected:
  // The refusal of `script` for the first of the hostile values refused.
  std::optional<FlowExecutionError> refusalOf(const std::string& script) const {
    auto tz = currentTimeZone();
    for (const std::string& value : hostile_) {
      try {
        FlowShellTemplate::bind(script, adviceContext(value), *tz, family_);
      } catch (const FlowExecutionError& error) {
        return error;
      }
    }
    return std::nullopt;
  }

  std::string printed(const std::string& script, const std::map<std::string, std::string>& variables) const {
    const auto result = shelltest::runUntil(shell_, script, variables, dir_.path(), std::chrono::seconds(30));
    return result ? result->stdoutString() : "(did not finish)";
  }

  // Values that run `touch M` where a shell evaluates them, and one that ends
  // a quoted here-document before it.
  const std::vector<std::string> hostile_ = {"a[$(touch M)]", "$(touch M)", "touch M", "x\nEOF\ntouch M"};
};

TEST_P(FlowShellAdviceAsWritten, EachKindsAdviceWorksInTheShell) {
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  auto tz = currentTimeZone();
  testsupport::writeText(dir_ / "notes 1.txt", "hello\n");
  shelltest::writeRemoteStandIns(dir_.path());
  const std::filesystem::path marker = dir_ / "M";
  std::size_t applied = 0;
  for (const AdviceCase& tc : adviceCases()) {
    if (std::ranges::find(tc.families, family_) == tc.families.end()) continue;
    const std::string where = std::string(GetParam().label) + ", " + tc.kind + ": " + tc.script;
    const auto refusal = refusalOf(tc.script);
    if (!refusal) {
      ADD_FAILURE() << "not refused: " << where;
      continue;
    }
    ASSERT_NE(refusal->get<FlowExecutionError::ShellPlaceholderUnsafe>(), nullptr) << where;
    EXPECT_EQ(refusal->get<FlowExecutionError::ShellPlaceholderUnsafe>()->place, tc.place) << where;
    const std::string advice = adviceOf(refusal->description());
    ASSERT_FALSE(advice.empty()) << where << "\n" << refusal->description();
    for (const std::string& words : tc.words) EXPECT_NE(advice.find(words), std::string::npos) << advice;
    const std::string written =
        tc.apply(tc.script, adviceCode(advice), refusal->get<FlowExecutionError::ShellPlaceholderUnsafe>()->line);
    if (tc.removesFile) {
      // The example the advice gives is what the rule gives for it.
      EXPECT_NE(written.find(adviceCode(advice).back()), std::string::npos) << written;
    }

    // An ordinary value prints what it prints written in by hand.
    FlowShellTemplate::Bound bound;
    try {
      bound = FlowShellTemplate::bind(written, adviceContext(tc.ordinary), *tz, family_);
    } catch (const FlowExecutionError& error) {
      ADD_FAILURE() << where << "\nwritten as advised: " << written << "\nrefused: " << error.description();
      continue;
    }
    EXPECT_EQ(printed(bound.script, bound.variables), tc.printed) << where << "\nwritten as advised: " << written;
    if (tc.removesFile) {
      EXPECT_FALSE(std::filesystem::exists(dir_ / tc.ordinary)) << where;
    }
    if (tc.byHandIn.empty() || std::ranges::find(tc.byHandIn, family_) != tc.byHandIn.end()) {
      const std::string byHand =
          adviceReplaced(tc.script, advicePlaceholder, tc.quotedByHand ? adviceQuoted(tc.ordinary) : tc.ordinary);
      EXPECT_EQ(printed(byHand, {}), tc.printed) << where << "\nwritten by hand: " << byHand;
    }

    // A hostile value is refused, or runs nothing.
    for (const std::string& value : hostile_) {
      std::filesystem::remove(marker);
      try {
        bound = FlowShellTemplate::bind(written, adviceContext(value), *tz, family_);
      } catch (const FlowExecutionError&) {
        continue;
      }
      printed(bound.script, bound.variables);
      EXPECT_FALSE(std::filesystem::exists(marker))
          << where << "\nwritten as advised: " << written << "\nran the value: " << value;
    }
    ++applied;
  }
  EXPECT_GT(applied, 0u) << GetParam().label;
}

const shelltest::ShellUnderTest adviceShells[] = {
    {"bash", "/bin/bash"},   {"zsh", "/bin/zsh"},       {"dash", "/bin/dash"}, {"mksh", "/bin/mksh"},
    {"ksh93", "/bin/ksh93"}, {"yash", "/usr/bin/yash"}, {"posh", "/bin/posh"}, {"busybox", ""},
};

INSTANTIATE_TEST_SUITE_P(Shells, FlowShellAdviceAsWritten, ::testing::ValuesIn(adviceShells), shelltest::shellLabel);

}  // namespace
}  // namespace zivuzove
