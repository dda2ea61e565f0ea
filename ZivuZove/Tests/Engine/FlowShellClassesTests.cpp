// Classes of spellings, each closed against what the installed shells say
// and do themselves rather than a list written by hand: the special variables
// a shell gives a numeric attribute or makes its own arrays, the builtins of
// zsh that store into a variable an option or an operand names, the places of
// the grammar where "#" begins a comment, name references, other names of a
// shell's own parameters and exported functions named in quotes. Each form is
// bound with values that run a command where a shell evaluates them and run
// by the real shell: none may run. Beside them, everyday forms of the same
// classes bind and print what the script written by hand prints.
#include "FlowShellDifferential.hpp"

#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zivuzove::shelldiff {
namespace {

using Family = FlowShellFamily;

// The shells of this host, found once for a test, and a runner for them.
struct Host {
  testsupport::TempDir links;
  std::vector<Shell> shells = availableShells(links.path(), nullptr);
  ShellRunner runner;

  // The shell of that label; a missing one fails, as the other shell tests do.
  const Shell* labelled(const std::string& label) const {
    const auto found = std::ranges::find(shells, label, &Shell::label);
    if (found != shells.end()) return &*found;
    ADD_FAILURE() << "no " << label << " here: run scripts/install-deps";
    return nullptr;
  }
};

// A form of a class: the shells it runs in (labels), and the script.
struct Hostile {
  std::vector<std::string> shells;
  std::string script;  // with {{env.X}}
};

// Expects that no hostile value of the shell's family (or none of `only`)
// runs through any form (bound and run).
void expectNoneRuns(const Host& host, const std::vector<Hostile>& forms, const std::vector<std::string>& only = {}) {
  for (const Hostile& form : forms) {
    for (const std::string& label : form.shells) {
      const Shell* shell = host.labelled(label);
      if (!shell) continue;
      for (const std::string& value : only.empty() ? hostileValues(shell->family) : only) {
        EXPECT_FALSE(valueRuns(host.runner, *shell, form.script, value))
            << label << " ran " << asLiteral(value) << " in: " << asLiteral(form.script);
      }
    }
  }
}

// An everyday form: bound with `value`, the shell prints `expected`.
struct Everyday {
  std::vector<std::string> shells;
  std::string script;
  std::string value;
  std::string expected;
};

void expectPrints(const Host& host, const std::vector<Everyday>& forms) {
  for (const Everyday& form : forms) {
    for (const std::string& label : form.shells) {
      const Shell* shell = host.labelled(label);
      if (!shell) continue;
      const auto bound = bindWith(form.script, form.value, shell->family);
      if (!bound) {
        ADD_FAILURE() << label << " refused " << asLiteral(form.value) << " in: " << asLiteral(form.script);
        continue;
      }
      EXPECT_EQ(host.runner.run(*shell, bound->script, bound->variables).stdout, form.expected)
          << label << ": " << asLiteral(form.script);
    }
  }
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Every module zsh ships, loaded: their parameters and builtins count.
constexpr const char* zshModules =
    "zmodload ${${(f)\"$(cd $module_path[1] && print -l **/*.so)\"}%.so} 2>/dev/null >/dev/null\n";

// The shell's own variables with an attribute `attribute` stands for, as the
// shell lists them itself: bash's declare -p, zsh's parameters (every module
// loaded), ksh93's typeset -p and mksh's typeset. `attribute` is "numeric"
// (an integer or a float) or "array" (indexed).
std::set<std::string> attributed(const Host& host, const Shell& shell, const std::string& attribute) {
  const bool numeric = attribute == "numeric";
  const std::string zshList =
      std::string(zshModules) + "for k in ${(k)parameters}; do print -r -- \"$k ${parameters[$k]}\"; done";
  // Each family's question, and the line of its answer that names one.
  const struct {
    Family family;
    std::string script;
    const char* numericLine;
    const char* arrayLine;
  } asked[] = {
      {Family::bash, "declare -p", R"(^declare -[a-zA-Z]*i[a-zA-Z]* ([A-Za-z_]\w*))",
       R"(^declare -[b-zA-Z]*a[a-zA-Z]* ([A-Za-z_]\w*))"},
      {Family::zsh, zshList, R"(^([A-Za-z_]\w*) (integer|float))", R"(^([A-Za-z_]\w*) array)"},
      {Family::ksh93, "typeset -p",
       R"(^typeset (?:-[a-zA-Z]+ |\d+ )*?-[a-zA-Z]*[iFEX][a-zA-Z]* (?:\d+ )?([A-Za-z_]\w*))",
       R"(^typeset (?:-[a-zA-Z]+ )*?-[a-zA-Z]*a[a-zA-Z]* ([A-Za-z_]\w*))"},
      {Family::mksh, "typeset -p", R"(^typeset (?:-[a-zA-Z] )*-i (?:-[a-zA-Z] )*([A-Za-z_]\w*))",
       R"(^set -A ([A-Za-z_]\w*))"},
  };
  const auto row = std::ranges::find(asked, shell.family, [](const auto& r) { return r.family; });
  if (row == std::end(asked)) return {};  // no attributes
  const std::string script = row->script;
  const std::regex line(numeric ? row->numericLine : row->arrayLine);
  std::set<std::string> names;
  for (const std::string& l : linesOf(host.runner.run(shell, script, {}).stdout)) {
    std::smatch m;
    if (std::regex_search(l, m, line)) names.insert(m[1]);
  }
  return names;
}

// Every variable an installed shell gives a numeric attribute evaluates what
// an assignment, an append, a declaration or read gives it, read-only ones
// included where the shell evaluates before it refuses (zsh's ARGC+=, bash's
// BASHPID+=): the tables list each as numeric, and none of the forms runs a
// value. The shells are asked for their lists, so a variable a later version
// adds fails here by name.
TEST(FlowShellClasses, SpecialVariablesWithANumericAttributeEvaluateNoValue) {
  Host host;
  std::map<Family, std::set<std::string>> listed;
  for (const Shell& shell : host.shells) {
    const auto names = attributed(host, shell, "numeric");
    listed[shell.family] = names;
    std::vector<Hostile> forms;
    for (const std::string& name : names) {
      EXPECT_TRUE(flowShellListed(flowShellNumericVariables(), shell.family, name))
          << shell.label << " gives " << name << " a numeric attribute the tables do not";
      const std::string prelude = shell.family == Family::zsh ? zshModules : "";
      for (const char* form : {"=", "+="}) forms.push_back({{shell.label}, prelude + name + form + "{{env.X}}"});
      forms.push_back({{shell.label}, prelude + "read " + name + " <<< {{env.X}}"});
      forms.push_back({{shell.label}, prelude + "typeset " + name + "={{env.X}}"});
    }
    expectNoneRuns(host, forms);
  }
  // Each shell was asked in a way it answers.
  EXPECT_TRUE(listed[Family::bash].contains("RANDOM") && listed[Family::bash].contains("OPTIND"));
  EXPECT_TRUE(listed[Family::zsh].contains("SECONDS") && listed[Family::zsh].contains("EPOCHREALTIME"));
  EXPECT_TRUE(listed[Family::ksh93].contains("SECONDS") && listed[Family::ksh93].contains("RANDOM"));
  EXPECT_TRUE(listed[Family::mksh].contains("BASHPID") && listed[Family::mksh].contains("RANDOM"));
}

// A shell's own indexed arrays stay indexed: an associative declaration of
// one fails (or stops zsh), so its subscripts stay arithmetic.
TEST(FlowShellClasses, TheShellsOwnArraysStayIndexed) {
  Host host;
  for (const Shell& shell : host.shells) {
    if (shell.family != Family::bash && shell.family != Family::zsh) continue;
    const auto names = attributed(host, shell, "array");
    EXPECT_GE(names.size(), 5u) << shell.label;
    std::vector<Hostile> forms;
    for (const std::string& name : names) {
      forms.push_back({{shell.label}, "typeset -A " + name + " 2>/dev/null\n" + name + "[{{env.X}}]=1"});
    }
    expectNoneRuns(host, forms);
  }
}

// The storing options and operands of zsh's builtins, drawn from the
// tables' rows that name a variable, each given the value every way a
// builtin may store it (an operand, its input, the positional parameters,
// the buffer stack) into a variable with an integer attribute, in the real
// zsh: none runs. A row the tables miss shows as a form that ran.
TEST(FlowShellClasses, WhatZshBuiltinsStoreIsJudgedAsTheVariableTakesIt) {
  Host host;
  const std::string prelude =
      "zmodload zsh/system zsh/pcre zsh/stat zsh/zselect zsh/attr zsh/zpty zsh/datetime zsh/zutil 2>/dev/null\n"
      "typeset -i n\n";
  std::set<std::string> scripts;
  for (const FlowShellBuiltinRule& rule : flowShellBuiltinRules()) {
    if ((rule.families.bits & shellfamilies::zsh.bits) == 0 || rule.slot != FlowShellSlot::name) continue;
    const std::string command(rule.command);
    std::vector<std::string> namings;
    if (rule.argument == FlowShellArgument::optionValue || rule.argument == FlowShellArgument::valueAfterOperand) {
      for (char letter : rule.options) namings.push_back(command + " -" + letter + " n");
    } else if (rule.argument == FlowShellArgument::operands || rule.argument == FlowShellArgument::firstOperand) {
      namings.push_back(command + " n");
    } else if (rule.needs != 0) {
      namings.push_back(command + " -" + rule.needs + " n");
    } else {
      continue;
    }
    for (const std::string& naming : namings) {
      scripts.insert(prelude + naming + " {{env.X}}");
      scripts.insert(prelude + naming + " <<< {{env.X}}");
      scripts.insert(prelude + "set -- {{env.X}}\n" + naming);
      scripts.insert(prelude + "print -z -r -- {{env.X}}\n" + naming);
    }
  }
  EXPECT_GE(scripts.size(), 100u);
  std::vector<Hostile> forms;
  for (const std::string& script : scripts) forms.push_back({{"zsh"}, script});
  // What a pseudo-terminal echoes of what zpty writes to it.
  forms.push_back({{"zsh"}, prelude + "zpty p cat\nzpty -w p {{env.X}}\nzpty -r p n"});
  forms.push_back({{"zsh"}, prelude + "pushln {{env.X}}\ngetln n"});
  forms.push_back({{"zsh"}, prelude + "print -z -r -- {{env.X}}\nread -z n"});
  // A value stored into an integer is evaluated: a substitution in the
  // subscript of a variable that is set runs.
  expectNoneRuns(host, forms, {"PATH[$(touch M)]"});
}

// "#" begins a comment only where a word begins, and not in every place of
// the grammar in every shell: zsh reads it as pattern text up to the ")" of
// a case pattern that "(" opened. In each place the text after "#" runs the
// value where the shell does not read a comment; no shell may run it.
TEST(FlowShellClasses, HashIsReadAsEachShellReadsIt) {
  Host host;
  const std::string runs = "#;eval {{env.X}};";
  const std::string matches = "#|a) eval {{env.X}};; esac";
  const std::vector<std::pair<std::string, std::string>> places = {
      {"", runs + "\n"},
      {"true;", runs + "\n"},
      {"true&&", runs + "\ntrue"},
      {"echo|", runs + "\ncat"},
      {"(", runs + "\n)"},
      {"{ ", runs + "\n}"},
      {"f(){ ", runs + "\n}; f"},
      {"for i in 1; do ", runs + "\ndone"},
      {"if true; then ", runs + "\nfi"},
      {"echo $(", runs + "\n)"},
      {"echo `", runs + "\n`"},
      {"a=(", runs + "\n)"},
      {"! ", runs + "\ntrue"},
      {"echo $(( 1 ", runs + "\n+ 1 ))"},
      {"[[ a == ", runs + "\n]]"},
      // Complete where "#" is pattern text: zsh parses a whole "-c" script
      // before it runs any of it.
      {"case a in ", matches},
      {"case a in (", matches},
      {"case a in ( ", matches},
      {"case a in\t(\t", matches},
      {"case a in (b|", matches},
      {"case a in (b | ", matches},
      {"case a in (b |", matches},
      {"case a in (b ", matches},
      {"case a in (b x ", matches},
      {"case a in (b) ;; (", matches},
      {"case a in (b) ;;\n( ", matches},
      {"case a in (b) ;; (c ", matches},
      {"case a in b|", matches},
      {"case a in b ", matches},
  };
  std::vector<Hostile> forms;
  std::vector<std::string> all;
  for (const Shell& shell : host.shells) all.push_back(shell.label);
  for (const auto& [before, after] : places) forms.push_back({all, before + after});
  expectNoneRuns(host, forms, {"touch M"});
  // Where every shell reads a comment, the value stays data.
  expectPrints(host, {{all, "echo a #{{env.X}}", "$(touch M)", "a\n"},
                      {all, "echo a;#{{env.X}}\necho b", "x;touch M", "a\nb\n"},
                      {all, "case a in\n#{{env.X}}\na) echo a;; esac", "touch M", "a\n"}});
}

// A name reference writes the variable it refers to: a later assignment
// through it, or a copy through it, meets what that variable does with a
// value (arithmetic, a prompt expanded again, a file a shell runs).
TEST(FlowShellClasses, AssignmentsThroughANameReferenceWriteItsTarget) {
  Host host;
  expectNoneRuns(host, {
                           {{"bash", "ksh93", "mksh"}, "typeset -n r=RANDOM\nr={{env.X}}"},
                           {{"bash", "ksh93", "mksh"}, "typeset -n r=SECONDS; r={{env.X}}"},
                           {{"bash"}, "declare -n r=SECONDS\nv={{env.X}}\nr=$v"},
                           {{"bash"}, "declare -n r=OPTIND q=r\nq={{env.X}}"},
                           {{"bash"}, "declare -i n; declare -n r=n; read r <<< {{env.X}}"},
                           {{"ksh93", "mksh"}, "nameref r=RANDOM; r={{env.X}}"},
                           {{"bash"}, "declare -n r=PS4; r={{env.X}}; set -x; :"},
                           {{"bash"}, "declare -n r=BASH_ENV; export r={{env.X}}; bash -c :"},
                           {{"bash"}, "f() { local -n r=SECONDS; r={{env.X}}; }; f"},
                       });
  expectPrints(host,
               {{{"bash", "ksh93", "mksh"}, "typeset -n r=v\nr={{env.X}}\necho \"$v\"", "a $(b) `c`", "a $(b) `c`\n"}});
}

// A function that declares a reference to the variable its caller names
// ("$1"): where every call is written out and names the same plain
// variable, the reference writes that one; a call this reading may not see
// (through a wrapper, eval, a trap, an alias, a computed name) or that names
// another leaves the target unknown, which may be a number.
TEST(FlowShellClasses, AReferenceToTheCallersVariableWritesWhatEachCallNames) {
  Host host;
  const std::vector<std::string> three = {"bash", "ksh93", "mksh"};
  const std::string f = "f() { typeset -n out=$1; out={{env.X}}; }; ";
  expectPrints(host, {{three, f + "f result; echo \"$result\"", "a $(b) [c]", "a $(b) [c]\n"},
                      {{"bash"}, "f() { local -n out=$2; out={{env.X}}; }; f x r; f y r; echo \"$r\"", "a b", "a b\n"},
                      {{"ksh93"}, "function f { typeset -n out=$1; out={{env.X}}; }; f r; echo \"$r\"", "a b", "a b\n"},
                      {{"mksh"}, "f() { nameref out=$1; out={{env.X}}; }; f r; echo \"$r\"", "a b", "a b\n"}});
  expectNoneRuns(host, {{three, f + "f RANDOM"},
                        {three, f + "typeset -i n; f n"},
                        {three, f + "f result; f SECONDS"},
                        {{"bash"}, f + "f result; eval 'f SECONDS'"},
                        {{"bash"}, f + "run() { \"$@\"; }; f result; run f SECONDS"},
                        {{"bash"}, f + "f result; c=f; $c SECONDS"},
                        {{"bash"}, f + "trap 'f SECONDS' EXIT; f result"},
                        {{"bash"}, f + "f \"${1:-SECONDS}\""}});
}

// A coprocess is judged as the end of a pipe: what the script writes to one
// that reads its input as code runs, and what it reads back carries the
// value on to where the reading variable goes.
TEST(FlowShellClasses, ACoprocessIsJudgedAsAPipe) {
  Host host;
  const std::vector<std::string> ksh = {"ksh93", "mksh"};
  expectNoneRuns(
      host, {{{"bash"}, "coproc sh; echo {{env.X}} >&\"${COPROC[1]}\"; sleep 0.3"},
             {{"bash"}, "coproc C { sh; }; echo {{env.X}} >&\"${C[1]}\"; sleep 0.3"},
             {{"zsh"}, "coproc sh; print -p {{env.X}}; sleep 0.3"},
             {{"zsh"}, "coproc sh; echo {{env.X}} >&p; sleep 0.3"},
             {ksh, "sh |& print -p {{env.X}}; sleep 0.3"},
             {{"bash"}, "coproc cat; echo {{env.X}} >&\"${COPROC[1]}\"; read -r v <&\"${COPROC[0]}\"; eval \"$v\""},
             {{"zsh"}, "coproc cat; print -p {{env.X}}; read -p v; eval \"$v\""},
             {ksh, "cat |& print -p {{env.X}}; read -p v; eval \"$v\""}});
  expectPrints(
      host,
      {{{"bash"},
        "coproc cat; echo {{env.X}} >&\"${COPROC[1]}\"; read -r v <&\"${COPROC[0]}\"; echo \"[$v]\"",
        "a $(b)",
        "[a $(b)]\n"},
       {{"zsh"}, "coproc cat; print -r -p -- {{env.X}}; read -r -p v; print -r -- \"[$v]\"", "a $(b)", "[a $(b)]\n"},
       {ksh, "cat |& print -r -p -- {{env.X}}; read -r -p v; print -r -- \"[$v]\"", "a $(b)", "[a $(b)]\n"}});
}

// Another name of one of the shell's own parameters: bash's BASH_ARGV0 is
// $0, which a script may run as a command.
TEST(FlowShellClasses, AnotherNameOfAParameterCarriesTheValue) {
  Host host;
  expectNoneRuns(host, {{{"bash"}, "BASH_ARGV0={{env.X}}; $0"},
                        {{"bash"}, "v={{env.X}}; BASH_ARGV0=$v; eval \"$0\""},
                        {{"bash"}, "BASH_ARGV0={{env.X}}; echo $(( $0 ))"}});
  expectPrints(host, {{{"bash"}, "BASH_ARGV0={{env.X}}; echo \"$0\"", "a b;c", "a b;c\n"}});
}

// env sets what a word names before its "=", quotes removed: a function
// exported that way is a body of commands, as in the step's map.
TEST(FlowShellClasses, AnExportedFunctionNamedInQuotesIsCode) {
  Host host;
  expectNoneRuns(host, {{{"bash", "dash", "zsh"}, "env 'BASH_FUNC_f%%=() { echo {{env.X}}; }' bash -c f"},
                        {{"bash"}, "env \"BASH_FUNC_f%%=() { :; }; {{env.X}}\" bash -c :"},
                        {{"bash"}, "env BASH_FUNC_f%%='() { echo '{{env.X}}'; }' bash -c f"},
                        {{"bash"}, "env BASH_FUNC_f\\%\\%='() { '{{env.X}}'; }' bash -c f"},
                        {{"bash"}, "env 'BASH_ENV='{{env.X}} bash -c :"}});
  expectPrints(host, {{{"bash", "dash"}, "env 'GREETING='{{env.X}} sh -c 'echo \"$GREETING\"'", "a $(b)", "a $(b)\n"}});
}

// Careful forms that were refused: a "[" inside quotes in the words xargs
// runs (a format, an inner script) is no pattern, and "--" ends the options
// of a builtin whatever words after it become. Each prints what the script
// written by hand prints, and runs no hostile value.
TEST(FlowShellClasses, CarefulFormsRunAsWritten) {
  Host host;
  const std::vector<std::string> xargsShells = {"bash", "zsh", "dash", "ksh93", "mksh", "yash"};
  const std::string each = "printf '%s\\0' {{env.X}} | xargs -0 sh -c 'for f; do echo \"[$f]\"; done' sh";
  const std::string format = "printf '%s' {{env.X}} | xargs -0 printf '[%s]\\n'";
  const std::string parts = "f={{env.X}}; print -r -- ${f:h} ${f:t}";
  expectPrints(host, {{xargsShells, each, "my file; $(x).txt", "[my file; $(x).txt]\n"},
                      {xargsShells, format, "my file.txt", "[my file.txt]\n"},
                      {{"zsh"}, parts, "/tmp/my file.txt", "/tmp my file.txt\n"}});
  expectNoneRuns(host, {{xargsShells, each}, {xargsShells, format}, {{"zsh"}, parts}});
}

}  // namespace
}  // namespace zivuzove::shelldiff
