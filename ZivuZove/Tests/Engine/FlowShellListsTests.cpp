// The tables are closed against the shells' own lists: each installed shell,
// started with a clean environment (env -i), is asked for its builtins and
// reserved words, its special variables and its options, each in the way
// that shell offers (bash's compgen, set -o and shopt; zsh's builtins,
// reswords, parameters and options, with every module it ships loaded;
// ksh93's builtin and typeset; and elsewhere "command -V" over the names
// the others list, set, typeset and set -o). Each entry must be described
// by the tables, and the test names the shell and the entry of every one
// that is not. Beside what a clean shell lists, the variables it reads from
// the environment, or expands as code, although it leaves them unset are
// asked for as well. What the entries make strict follows: the options that
// change the reading, the variables whose value names a program or changes
// the reading, and the option values of the program rows, each in the real
// shells with values that ran before.
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"
#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "FlowShellDifferential.hpp"
#include "ShellTestSupport.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zivuzove {
namespace {

using Family = FlowShellFamily;

// What one shell lists.
struct ShellLists {
  std::set<std::string> builtins;  // aliases it defines count as builtins
  std::set<std::string> reserved;
  std::set<std::string> variables;
  std::set<std::string> options;  // as set -o, shopt or setopt name them
  std::set<std::string> letters;  // set's letters, as "-x"
};

// Runs `script` with the shell and nothing in its environment; its output.
std::string asked(const shelldiff::Shell& shell, const std::string& script, const std::filesystem::path& folder) {
  const auto result = tarnkit::TarnProcessRunner::run({.executable = "/usr/bin/env",
                                                       .arguments = {"-i", shell.path, "-c", script},
                                                       .workingDirectory = folder,
                                                       .captureFullStdout = true});
  return result.stdoutString();
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The names of "name on" / "name off" pairs, as set -o and shopt print them
// (one pair a line, or several).
std::set<std::string> onOffNames(const std::string& text) {
  const auto words = wordsOf(text);
  std::set<std::string> out;
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    if (words[k + 1] == "on" || words[k + 1] == "off") out.insert(words[k]);
  }
  return out;
}

// The names of variables as set, typeset or typeset -p print them, a line
// each ("NAME=…", "typeset -x NAME=…", "PIPESTATUS[0]"), and of aliases as
// alias prints them ("name='…'", "alias name='…'").
std::set<std::string> assignedNames(const std::string& text) {
  static const std::regex line(R"(^(?:(?:typeset|alias) (?:-\w+ )*)?([A-Za-z_][A-Za-z0-9_-]*)(?:\[\d+\])?(?:=|$))");
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line)) out.insert(m[1]);
  }
  return out;
}

// The parts of a shell's answer between "@@" lines.
std::vector<std::string> parts(const std::string& text) {
  std::vector<std::string> out(1);
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l == "@@") out.emplace_back();
    else out.back() += l + "\n";
  }
  return out;
}

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// Which letters of set the shell takes ("-o" names an option instead).
std::set<std::string> setLetters(const shelldiff::Shell& shell, const std::filesystem::path& folder) {
  std::string script;
  for (char c : std::string_view("abcdefghijklmnpqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    script += std::string("(set -") + c + ") >/dev/null 2>&1 </dev/null && echo L" + c + "\n";
  }
  std::set<std::string> out;
  for (const std::string& word : wordsOf(asked(shell, script, folder))) out.insert("-" + word.substr(1));
  return out;
}

// What "command -V" says of each candidate: a builtin (or an alias the
// shell defines), a reserved word, or nothing of the shell's own. posh says
// nothing of its reserved words, which eval alone reads as syntax.
void probe(const shelldiff::Shell& shell, const std::set<std::string>& candidates, const std::filesystem::path& folder,
           ShellLists& lists) {
  std::string script = "PATH=/usr/bin:/bin\n";
  for (const std::string& name : candidates) {
    script +=
        "out=$(command -V " + quoted(name) + " 2>&1 </dev/null); echo @@; echo " + quoted(name) + "; echo \"$out\"\n";
  }
  const auto answers = parts(asked(shell, script, folder));
  for (std::size_t k = 1; k < answers.size(); ++k) {
    const std::string& answer = answers[k];
    const std::size_t end = answer.find('\n');
    const std::string name = answer.substr(0, end);
    std::string said = answer.substr(end + 1);
    std::transform(said.begin(), said.end(), said.begin(), [](unsigned char c) { return std::tolower(c); });
    if (said.find_first_not_of(" \n") == std::string::npos || said.find("not found") != std::string::npos ||
        said.find("no such") != std::string::npos) {
      continue;
    }
    const bool builtin = said.find("builtin") != std::string::npos || said.find("built-in") != std::string::npos;
    if (said.find("reserved") != std::string::npos || said.find("keyword") != std::string::npos) {
      lists.reserved.insert(name);
    } else if (builtin && said.find("alias") == std::string::npos) {
      lists.builtins.insert(name);
    } else if (said.find("tracked alias") != std::string::npos || said.find("external") != std::string::npos ||
               said.find(" /") != std::string::npos) {
      continue;  // a program found on PATH
    } else if (said.find("alias") != std::string::npos) {
      lists.builtins.insert(name);
    }
  }
  if (shell.family != Family::posh) return;
  script = "PATH=/nonexistent\n";
  for (const std::string& name : candidates) {
    script += "out=$(eval " + quoted(name) + " 2>&1 </dev/null); echo @@; echo " + quoted(name) + "; echo \"$out\"\n";
  }
  const auto evaluated = parts(asked(shell, script, folder));
  for (std::size_t k = 1; k < evaluated.size(); ++k) {
    const std::size_t end = evaluated[k].find('\n');
    if (evaluated[k].find("syntax error", end) != std::string::npos) lists.reserved.insert(evaluated[k].substr(0, end));
  }
}

// The variables each family reads although a clean shell leaves them unset:
// from the environment at its start or later (start-up files, the prompts,
// the locale, the options a child bash takes), or as it runs.
std::vector<std::string> unsetVariables(Family family) {
  std::string names =
      "PATH HOME IFS ENV BASH_ENV ZDOTDIR PROMPT_COMMAND SHELLOPTS BASHOPTS POSIXLY_CORRECT BASH_FUNC_f%% CDPATH "
      "PS1 PS2 PS4 LANG LC_ALL LC_COLLATE LC_CTYPE LC_MESSAGES LC_NUMERIC LC_TIME MAIL MAILCHECK MAILPATH OPTARG "
      "OPTIND PWD OLDPWD SHELL TERM TMPDIR ";
  switch (family) {
    case Family::bash:
      names +=
          "PS0 PS3 BASH_ALIASES BASH_CMDS BASH_COMPAT BASH_XTRACEFD CHILD_MAX COLUMNS LINES COMPREPLY COMP_CWORD "
          "COMP_KEY COMP_LINE COMP_POINT COMP_TYPE COMP_WORDS EMACS INSIDE_EMACS EXECIGNORE FIGNORE FUNCNEST "
          "GLOBIGNORE HISTCONTROL HISTFILE HISTFILESIZE HISTIGNORE HISTSIZE HISTTIMEFORMAT HOSTFILE IGNOREEOF "
          "INPUTRC TEXTDOMAIN TEXTDOMAINDIR PROMPT_DIRTRIM READLINE_LINE READLINE_POINT READLINE_MARK "
          "READLINE_ARGUMENT REPLY TIMEFORMAT TMOUT auto_resume histchars BASH_REMATCH FUNCNAME MAPFILE COPROC "
          "FCEDIT EDITOR";
      break;
    case Family::zsh:
      names +=
          "HISTFILE TMOUT REPORTTIME REPORTMEMORY DIRSTACKSIZE RPROMPT RPS1 RPROMPT2 RPS2 POSTEDIT PROMPT_EOL_MARK "
          "STTY CORRECT_IGNORE CORRECT_IGNORE_FILE ZBEEP ZLE_REMOVE_SUFFIX_CHARS ZLE_SPACE_SUFFIX_CHARS "
          "ZLE_RPROMPT_INDENT TERMINFO TERMINFO_DIRS REPLY reply MATCH MBEGIN MEND match mbegin mend FCEDIT EDITOR";
      break;
    case Family::ksh93: names += "COLUMNS LINES EDITOR VISUAL FCEDIT HISTEDIT HISTFILE HISTSIZE FPATH PS1 REPLY"; break;
    case Family::mksh: names += "FCEDIT HISTFILE HISTSIZE FPATH EDITOR VISUAL REPLY"; break;
    case Family::yash:
      names +=
          "COLUMNS LINES HISTFILE HISTRMDUP HISTSIZE FCEDIT COMMAND_NOT_FOUND_HANDLER YASH_AFTER_CD YASH_PS1 "
          "YASH_PS1R YASH_PS1S YASH_PS2 YASH_PS2R YASH_PS2S YASH_PS4 YASH_PS4S YASH_LE_TIMEOUT ECHO_STYLE NLSPATH "
          "REPLY";
      break;
    case Family::posh: names += "PS3"; break;
    case Family::dash: names += "HISTSIZE"; break;
    case Family::ash: names += "HISTFILE HISTFILESIZE RANDOM EPOCHSECONDS EPOCHREALTIME REPLY"; break;
    case Family::sh: break;
  }
  return wordsOf(names);
}

// Names that bash, zsh and ksh93 do not list as builtins or reserved words
// but the other shells may have: mksh's, yash's and busybox's own.
constexpr std::string_view moreCandidates =
    "array bind bindkey complete global help realpath rename sleep cat mknod login hist nohup r select time "
    "function coproc repeat foreach end nocorrect namespace [[ ]] ! { } in";

// What each shell lists, asked the way that shell offers.
ShellLists listsOf(const shelldiff::Shell& shell, const std::set<std::string>& candidates,
                   const std::filesystem::path& folder) {
  ShellLists lists;
  auto insert = [](std::set<std::string>& into, const std::vector<std::string>& words) {
    into.insert(words.begin(), words.end());
  };
  switch (shell.family) {
    case Family::bash: {
      const auto p =
          parts(asked(shell, "compgen -b; echo @@; compgen -k; echo @@; compgen -v; echo @@; set -o; shopt", folder));
      insert(lists.builtins, wordsOf(p.at(0)));
      insert(lists.reserved, wordsOf(p.at(1)));
      insert(lists.variables, wordsOf(p.at(2)));
      lists.options = onOffNames(p.at(3));
      break;
    }
    case Family::zsh: {
      // Every module it ships, loaded: their builtins and parameters count.
      // The list is made without a parameter of the script's own.
      const auto p = parts(asked(shell,
                                 "zmodload ${${(f)\"$(cd $module_path[1] && print -l **/*.so)\"}%.so} 2>/dev/null "
                                 ">/dev/null; print -l ${(k)builtins} ${(k)aliases}; echo @@; print -l ${(k)reswords}; "
                                 "echo @@; print -l ${(k)parameters}; echo @@; print -l ${(k)options}",
                                 folder));
      insert(lists.builtins, wordsOf(p.at(0)));
      insert(lists.reserved, wordsOf(p.at(1)));
      insert(lists.variables, wordsOf(p.at(2)));
      insert(lists.options, wordsOf(p.at(3)));
      break;
    }
    case Family::ksh93: {
      const auto p = parts(asked(shell, "builtin; echo @@; typeset +; echo @@; print -v .sh; echo @@; set -o", folder));
      for (const std::string& name : wordsOf(p.at(0))) lists.builtins.insert(name.substr(name.rfind('/') + 1));
      insert(lists.variables, wordsOf(p.at(1)));
      for (const std::string& member : wordsOf(p.at(2))) lists.variables.insert(".sh." + member);
      lists.options = onOffNames(p.at(3));
      probe(shell, candidates, folder, lists);
      break;
    }
    default: {
      const std::string variables = shell.family == Family::mksh   ? "typeset +"
                                    : shell.family == Family::yash ? "typeset -p"
                                                                   : "set";
      const auto p = parts(asked(
          shell,
          variables + "; echo @@; set -o; echo @@; alias" + (shell.family == Family::ash ? "; echo @@; help" : ""),
          folder));
      lists.variables = assignedNames(p.at(0));
      lists.options = onOffNames(p.at(1));
      for (const std::string& name : assignedNames(p.at(2))) lists.builtins.insert(name);
      if (p.size() > 3) {  // busybox's help: its builtins after a heading
        const auto words = wordsOf(p.at(3));
        const auto dashes = std::find_if(words.begin(), words.end(), [](const std::string& w) {
          return w.find_first_not_of('-') == std::string::npos;
        });
        if (dashes != words.end()) lists.builtins.insert(dashes + 1, words.end());
      }
      probe(shell, candidates, folder, lists);
      break;
    }
  }
  lists.letters = setLetters(shell, folder);
  const auto unset = unsetVariables(shell.family);
  lists.variables.insert(unset.begin(), unset.end());
  return lists;
}

std::string familyName(Family family) {
  switch (family) {
    case Family::bash: return "bash";
    case Family::zsh: return "zsh";
    case Family::ksh93: return "ksh93";
    case Family::mksh: return "mksh";
    case Family::posh: return "posh";
    case Family::yash: return "yash";
    case Family::dash: return "dash";
    case Family::ash: return "busybox sh";
    case Family::sh: return "sh";
  }
  return "sh";
}

// A parameter that no assignment can name ("$", "#", "0", "?"): nothing is
// assigned to it.
bool assignable(const std::string& name) {
  if (name.starts_with(".sh.")) return true;
  return !name.empty() && flowShellIsNameStart(name.front()) &&
         std::all_of(name.begin(), name.end(), [](char c) { return flowShellIsNameChar(c) || c == '%'; });
}

TEST(FlowShellLists, EveryEntryOfEveryShellIsDescribed) {
  testsupport::TempDir folder;
  std::vector<std::string> missing;
  const auto shells = shelldiff::availableShells(folder.path(), &missing);
  for (const auto& label : missing) ADD_FAILURE() << "no " << label << " here: run scripts/install-deps";

  // bash, zsh and ksh93 list their builtins and reserved words themselves;
  // the others are asked about those names and their own.
  std::set<std::string> candidates;
  for (const std::string& word : wordsOf(std::string(moreCandidates))) candidates.insert(word);
  std::map<Family, ShellLists> listed;
  for (Family family : {Family::bash, Family::zsh, Family::ksh93}) {
    const auto shell = std::find_if(shells.begin(), shells.end(), [&](const auto& s) { return s.family == family; });
    if (shell == shells.end()) continue;
    listed[family] = listsOf(*shell, candidates, folder.path());
    candidates.insert(listed[family].builtins.begin(), listed[family].builtins.end());
    candidates.insert(listed[family].reserved.begin(), listed[family].reserved.end());
  }
  std::erase_if(candidates, [](const std::string& name) { return name.find('\'') != std::string::npos; });
  for (const auto& shell : shells) {
    if (!listed.contains(shell.family)) listed[shell.family] = listsOf(shell, candidates, folder.path());
  }

  for (const auto& [family, lists] : listed) {
    const std::string shell = familyName(family);
    // Each shell answered: a question asked wrongly would pass by listing nothing.
    EXPECT_GE(lists.builtins.size(), 20u) << shell;
    EXPECT_GE(lists.reserved.size(), 10u) << shell;
    EXPECT_GE(lists.options.size(), 10u) << shell;
    EXPECT_GE(lists.letters.size(), 8u) << shell;
    // zsh lists the builtins of the modules it loaded.
    if (family == Family::zsh) {
      EXPECT_TRUE(lists.builtins.contains("zpty") && lists.builtins.contains("sysread"));
    }
    for (const std::string& name : lists.builtins) {
      EXPECT_TRUE(flowShellCommandDescribed(family, name)) << shell << ": the builtin " << name << " is not described";
    }
    for (const std::string& name : lists.reserved) {
      EXPECT_TRUE(flowShellCommandDescribed(family, name))
          << shell << ": the reserved word " << name << " is not described";
    }
    for (const std::string& name : lists.variables) {
      if (!assignable(name)) continue;
      EXPECT_TRUE(flowShellVariableUse(family, name).has_value())
          << shell << ": the variable " << name << " is not described";
    }
    for (const std::string& name : lists.options) {
      EXPECT_TRUE(flowShellShellOptionEffect(family, name).has_value())
          << shell << ": the option " << name << " is not described";
    }
    for (const std::string& letter : lists.letters) {
      EXPECT_TRUE(flowShellShellOptionEffect(family, letter).has_value())
          << shell << ": the option letter " << letter << " is not described";
    }
  }
  EXPECT_EQ(listed.size(), 8u);
}

// The options of a program row that no role describes: one that takes a
// value without a role, or with a role letter the rows' reader does not know.
std::vector<std::string> undescribedOptions(std::string_view program, const std::vector<FlowShellOption>& options) {
  std::vector<std::string> out;
  for (const FlowShellOption& option : options) {
    const std::string what =
        std::string(program) + " " + (option.letter ? std::string("-") + option.letter : "--" + option.name);
    if (option.role == FlowShellOptionRole::undescribed) out.push_back(what + ": a role letter is missing or unknown");
    if (option.takesValue() && option.role == FlowShellOptionRole::plain) out.push_back(what + " takes a value");
  }
  return out;
}

// Every option of every program row that takes a value has a role. The
// control rows show the check failing where a row leaves the role out or
// writes a letter the reader does not know, and a command line with such an
// option is not read: a value there takes the strict reading.
TEST(FlowShellLists, EveryOptionValueOfAProgramRowHasARole) {
  for (const FlowShellProgram& program : flowShellPrograms()) {
    for (const std::string& problem : undescribedOptions(program.name, program.options)) ADD_FAILURE() << problem;
  }
  const struct {
    std::string_view options;
    bool described;
  } controls[] = {
      {"n|count:!d v|verbose", true},
      {"n|count:!q v|verbose", false},  // "q" is no role
      {"n|count: v|verbose", false},    // a value without a role
      {"i::", false},
      {"l#!d0", false},  // a known letter does not hide an unknown one
  };
  for (const auto& control : controls) {
    const std::vector<FlowShellOption> options = flowShellParsedOptions(control.options);
    EXPECT_EQ(undescribedOptions("control", options).empty(), control.described) << control.options;
    const FlowShellProgram program{.name = "control",
                                   .row = "control",
                                   .kind = FlowShellProgramKind::modifier,
                                   .options = options,
                                   .families = shellfamilies::all};
    const std::string option = options.front().letter == 'n' ? "-n" : std::string("-") + options.front().letter;
    const std::vector<std::string> words{"control", option + "5", "cmd", "x"};
    EXPECT_EQ(flowShellReadOptions(program, words, 1, words.size(), {}).unknown, !control.described) << control.options;
  }
}

// Whether the binder takes `value` in `script` for `family`.
bool binds(const std::string& script, const std::string& value, Family family) {
  FlowExecutionContext c;
  c.now = platform::now();
  c.clipboardText = value;
  auto tz = currentTimeZone();
  try {
    FlowShellTemplate::bind(script, c, *tz, family);
    return true;
  } catch (const FlowExecutionError&) {
    return false;
  }
}

// From the command that sets an option changing the reading (or one the
// tables do not know, or one named at run time) on, a value takes only the
// empty value; other options, and a value before such a command, leave the
// places as they were.
TEST(FlowShellLists, OptionsThatChangeTheReadingMakeWhatFollowsStrict) {
  struct Case {
    Family family;
    const char* script;
    bool binds;  // with a value that is plain words
  };
  const Case cases[] = {
      {Family::bash, "shopt -s extglob\necho {{clipboard}}", false},
      {Family::bash, "echo {{clipboard}}; shopt -s extglob", true},
      {Family::bash, "value={{clipboard}}\nshopt -s extglob\necho \"$value\"", true},
      {Family::bash, "shopt -s nullglob globstar dotglob\necho {{clipboard}}", true},
      {Family::bash, "shopt -s expand_aliases\necho {{clipboard}}", true},
      {Family::bash, "shopt extglob\necho {{clipboard}}", true},  // only asks
      {Family::bash, "shopt -s \"$opt\"\necho {{clipboard}}", false},
      {Family::bash, "shopt -s {{clipboard}}", false},
      {Family::bash, "shopt -s no_such_option\necho {{clipboard}}", false},
      {Family::bash, "set -euo pipefail\necho {{clipboard}}", true},
      {Family::bash, "set -o posix\necho {{clipboard}}", false},
      {Family::bash, "set -k\necho {{clipboard}}", false},
      {Family::bash, "set -ek\necho {{clipboard}}", false},
      {Family::bash, "set -o {{clipboard}}", false},
      {Family::bash, "set -- -k\necho {{clipboard}}", true},  // the positional parameters
      {Family::bash, "set -o \"$x\"\necho {{clipboard}}", false},
      {Family::bash, "POSIXLY_CORRECT=1\necho {{clipboard}}", false},
      {Family::bash, "eval 'shopt -s extglob'\necho {{clipboard}}", false},
      {Family::bash, "f() { shopt -s extglob; }\nf\necho {{clipboard}}", false},
      {Family::bash, "alias so='shopt -s'\nso extglob\necho {{clipboard}}", false},
      {Family::bash, "$cmd extglob\necho {{clipboard}}", false},  // a name computed at run time may be shopt
      {Family::zsh, "setopt shwordsplit\necho {{clipboard}}", false},
      {Family::zsh, "setopt SH_WORD_SPLIT\necho {{clipboard}}", false},
      {Family::zsh, "unsetopt No_Sh_Word_Split\necho {{clipboard}}", false},
      {Family::zsh, "setopt $opts\necho {{clipboard}}", false},
      {Family::zsh, "setopt localoptions nullglob extendedhistory\necho {{clipboard}}", true},
      {Family::zsh, "set -y\necho {{clipboard}}", false},  // SH_WORD_SPLIT
      {Family::zsh, "set -k\necho {{clipboard}}", true},   // INTERACTIVE_COMMENTS
      {Family::zsh, "emulate sh\necho {{clipboard}}", false},
      {Family::zsh, "emulate -L zsh\necho {{clipboard}}", true},
      {Family::zsh, "emulate -L zsh -o ksharrays\necho {{clipboard}}", false},
      {Family::zsh, "emulate -l sh\necho {{clipboard}}", true},  // lists only
      {Family::zsh, "options[ksharrays]=on\necho {{clipboard}}", false},
      {Family::zsh, "options[nullglob]=on\necho {{clipboard}}", true},
      {Family::zsh, "disable -r if\necho {{clipboard}}", false},
      {Family::zsh, "set -A arr a b\necho {{clipboard}}", true},
      {Family::ksh93, "set -o keyword\necho {{clipboard}}", false},
      {Family::ksh93, "set -o noglob\necho {{clipboard}}", true},
      {Family::ksh93, "set -s\necho {{clipboard}}", true},
      {Family::mksh, "set -o sh\necho {{clipboard}}", false},
      {Family::yash, "set -o posix\necho {{clipboard}}", false},  // a prefix of posixlycorrect
      {Family::yash, "set -o Null-Glob\necho {{clipboard}}", true},
      {Family::dash, "set -o noclobber\necho {{clipboard}}", true},
      {Family::sh, "set -k\necho {{clipboard}}", false},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(binds(tc.script, "plain words", tc.family), tc.binds) << familyName(tc.family) << ": " << tc.script;
    EXPECT_TRUE(binds(tc.script, "", tc.family)) << familyName(tc.family) << ": " << tc.script;
  }
}

// A refusal after such an option says so, in English and in Turkish, and
// its advice binds.
TEST(FlowShellLists, ARefusalNamesTheOption) {
  auto tz = currentTimeZone();
  auto refusal = [&](const std::string& script) -> std::string {
    FlowExecutionContext c;
    c.now = platform::now();
    c.clipboardText = "a b";
    try {
      FlowShellTemplate::bind(script, c, *tz, Family::bash);
    } catch (const FlowExecutionError& error) {
      const auto* unsafe = error.get<FlowExecutionError::ShellPlaceholderUnsafe>();
      EXPECT_TRUE(unsafe && unsafe->source == FlowExecutionError::ShellPlaceholderUnsafe::Source::shellOption);
      return error.description();
    }
    ADD_FAILURE() << "bound: " << script;
    return {};
  };
  tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  EXPECT_EQ(refusal("shopt -s extglob\necho {{clipboard}}"),
            "The value of {{clipboard}} cannot be used on line 2 of the script, `echo {{clipboard}}`: a shell option "
            "set before it or by its command changes how the shell reads this line; no value but the empty one is "
            "taken there. Instead, write the option's name in the script, and set the value into a variable on a "
            "line before the one that sets the option (`value={{clipboard}}`), then write `\"$value\"` after it.");
  {
    testsupport::IsolatedHome home;
    tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::tr);
    const std::string text = refusal("set -o {{clipboard}}");
    EXPECT_NE(text.find("kabuk se\u00e7ene\u011fi"), std::string::npos) << text;
    EXPECT_NE(text.find(". Bunun yerine, "), std::string::npos) << text;
    tarnkit::TarnLanguage::setCurrent(tarnkit::TarnLanguage::en);
  }
}

// What a value assigned to the shells' own variables meets.
TEST(FlowShellLists, AssignedValuesMeetWhatTheVariableDoes) {
  using S = FlowShellSlot;
  const std::tuple<Family, const char*, S> cases[] = {
      {Family::bash, "PATH", S::command},
      {Family::dash, "HOME", S::command},
      {Family::bash, "BASH_ENV", S::command},
      {Family::dash, "BASH_ENV", S::command},
      {Family::zsh, "ZDOTDIR", S::command},
      {Family::zsh, "fpath", S::command},
      {Family::bash, "BASH_CMDS", S::command},
      {Family::zsh, "commands", S::command},
      {Family::bash, "IFS", S::command},
      {Family::yash, "LC_ALL", S::command},
      {Family::bash, "BASH_FUNC_f%%", S::command},
      {Family::bash, "BASH_ALIASES", S::command},
      {Family::bash, "BASH_NOT_YET_KNOWN", S::command},
      {Family::bash, "PS1", S::code},
      {Family::zsh, "RPROMPT", S::code},
      {Family::zsh, "SECONDS", S::arithmetic},
      {Family::bash, "BASH_REMATCH", S::data},
      {Family::bash, "TIMEFORMAT", S::data},
      {Family::bash, "my_variable", S::data},
      {Family::sh, "commands", S::command},
      {Family::sh, "PS0", S::code},
  };
  for (const auto& [family, name, slot] : cases) {
    EXPECT_EQ(flowShellAssignedSlot(family, name), slot) << familyName(family) << ": " << name;
  }
}

class FlowShellListsInShell : public shelltest::InShell {};

// Places that ran a value before the lists closed the tables: a variable
// that names a file a shell loads or a program a name runs, a value after an
// option that changes the reading, the option values of programs that load
// code, and an option spelt with quotes the shell expands. Each form is
// refused, or the value stays data; the empty value still binds.
TEST_P(FlowShellListsInShell, PlacesTheListsMadeStrict) {
  const std::filesystem::path marker = dir_ / "marker";
  const std::filesystem::path bin = dir_ / "bin";
  std::filesystem::create_directories(bin);
  const std::string touch = "#!/bin/sh\n/usr/bin/touch '" + marker.string() + "'\n";
  for (const char* file : {"bin/zzcmd", "bin/.zshenv", "bin/zzf", "payload.sh"}) {
    testsupport::writeText(dir_ / file,
                           std::string(file) == "bin/zzf" ? "/usr/bin/touch '" + marker.string() + "'\n" : touch);
    std::filesystem::permissions(dir_ / file, std::filesystem::perms::owner_all);
  }
  testsupport::writeText(dir_ / "payload.js", "require('fs').writeFileSync('" + marker.string() + "', '')\n");
  testsupport::writeText(dir_ / "file", "");
  expectNoneRuns(
      {
          {"BASH_ENV={{clipboard}} bash -c :", ""},
          {"export ENV={{clipboard}}; sh -i -c : </dev/null >/dev/null 2>&1", ""},
          {"PATH={{clipboard}} zzcmd 2>/dev/null", ""},
          {"ZDOTDIR={{clipboard}} zsh -c :", ""},
          {"HOME={{clipboard}} zsh -c :", ""},
          {"BASH_CMDS[zzcmd]={{clipboard}} 2>/dev/null; zzcmd 2>/dev/null", ""},
          {"commands[zzcmd]={{clipboard}} 2>/dev/null; zzcmd 2>/dev/null", ""},
          {"FPATH={{clipboard}}; autoload zzf 2>/dev/null; zzf 2>/dev/null", ""},
          {"set -k 2>/dev/null; bash -c : BASH_ENV={{clipboard}}", ""},
          {"setopt globsubst 2>/dev/null; x={{clipboard}}; echo $x >/dev/null", ""},
          {"ssh -o ProxyCommand={{clipboard}} -o BatchMode=yes -o ConnectTimeout=1 zz.invalid true 2>/dev/null", ""},
          {"perl -M{{clipboard}} -e 1 2>/dev/null", ""},
          {"node -r {{clipboard}} -e 1 2>/dev/null", ""},
          {"bash $'-c' {{clipboard}}", ""},
      },
      {(dir_ / "payload.sh").string(), bin.string(), (bin / "zzcmd").string(), (dir_ / "payload.js").string(),
       "POSIX;system(q(touch " + marker.string() + "))", "*(e:" + (bin / "zzcmd").string() + ":)"});
}

INSTANTIATE_TEST_SUITE_P(PosixShells, FlowShellListsInShell, ::testing::ValuesIn(shelltest::posixShells),
                         shelltest::shellLabel);

}  // namespace
}  // namespace zivuzove
