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
// asked for as well.
#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include "FlowShellDifferential.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

}  // namespace
}  // namespace zivuzove
