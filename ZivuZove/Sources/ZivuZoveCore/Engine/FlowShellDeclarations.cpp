#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"

#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace zivuzove {
namespace {

bool isPlainName(std::string_view s) {
  if (s.empty() || !flowShellIsNameStart(s.front())) return false;
  for (char c : s) {
    if (!flowShellIsNameChar(c)) return false;
  }
  return true;
}

// An alias body's words, when they are plain words the reading can follow.
std::optional<std::vector<std::string>> aliasWords(std::string_view body) {
  std::vector<std::string> words;
  std::string word;
  for (char c : body) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      continue;
    }
    if (flowShellEndsWord(c) || c == '$' || c == '`' || c == '\\' || c == '"' || c == '\'' || flowShellIsMark(c)) {
      return std::nullopt;
    }
    word += c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Words that the shells give a meaning of their own in command position: an
// alias that stands for one changes how the text after it is read.
bool isShellKeyword(std::string_view word) {
  static constexpr std::string_view words[] = {
      "!",    "{",    "}",     "[[",    "]]",     "case",     "coproc", "do",     "done",
      "elif", "else", "esac",  "fi",    "for",    "function", "if",     "in",     "select",
      "then", "time", "until", "while", "repeat", "foreach",  "end",    "always", "nocorrect"};
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Whether an alias body is more than plain words that the reading can follow
// where the alias is used. A placeholder in it is judged where it stands, in
// the alias command; a text computed at run time may be anything.
bool opaqueBody(std::string_view body) {
  std::string plain(body);
  std::erase(plain, flowShellPlaceholderMark);
  const auto words = aliasWords(plain);
  return !words || std::any_of(words->begin(), words->end(), [](const std::string& w) { return isShellKeyword(w); });
}

// The shells' own indexed arrays, which an associative declaration cannot
// turn into associative ones (zsh stops the script there, bash goes on).
bool shellOwnArray(std::string_view name, FlowShellFamily family) {
  static constexpr std::string_view bashArrays[] = {"BASH_ARGC",     "BASH_ARGV",    "BASH_LINENO", "BASH_SOURCE",
                                                    "BASH_VERSINFO", "BASH_REMATCH", "DIRSTACK",    "FUNCNAME",
                                                    "GROUPS",        "PIPESTATUS",   "COMP_WORDS",  "COMPREPLY"};
  static constexpr std::string_view zshArrays[] = {"argv",
                                                   "cdpath",
                                                   "dirstack",
                                                   "fignore",
                                                   "fpath",
                                                   "funcfiletrace",
                                                   "funcstack",
                                                   "functrace",
                                                   "historywords",
                                                   "funcsourcetrace",
                                                   "mailpath",
                                                   "manpath",
                                                   "module_path",
                                                   "path",
                                                   "pipestatus",
                                                   "psvar",
                                                   "watch",
                                                   "zsh_eval_context",
                                                   "zsh_scheduled_events",
                                                   "patchars",
                                                   "reswords",
                                                   "dis_patchars",
                                                   "dis_reswords",
                                                   "keymaps"};
  auto in = [&](const auto& list) { return std::find(std::begin(list), std::end(list), name) != std::end(list); };
  switch (family) {
    case FlowShellFamily::bash: return in(bashArrays);
    case FlowShellFamily::zsh: return in(zshArrays);
    case FlowShellFamily::sh: return in(bashArrays) || in(zshArrays);
    default: return false;
  }
}

bool hasAssociativeArrays(FlowShellFamily family) {
  return family == FlowShellFamily::bash || family == FlowShellFamily::zsh || family == FlowShellFamily::ksh93;
}

// The declaration commands that surely make a name associative at the top
// level of a script in `family`; a plain sh only where the row names it.
bool declaresAssociative(std::string_view command, FlowShellFamily family) {
  const FlowShellDeclarationCommand* row = flowShellDeclarationCommand(command);
  return row && (row->associativeIn.bits & FlowShellFamilies::only(family).bits) != 0;
}

// Reads the declarations of a script, command by command.
class DeclarationReader {
 public:
  DeclarationReader(const FlowShellScan& scan, FlowShellFamily family, bool whole)
      : scan_(scan), family_(family), whole_(whole) {}

  FlowShellDeclarations run() {
    // Aliases first: a later line can use one that an earlier line defines,
    // and an alias defined anywhere may be in force.
    // posh has no aliases.
    const bool expandsAliases = family_ != FlowShellFamily::posh;
    for (const auto& command : scan_.commands) {
      if (!expandsAliases) break;
      const std::vector<std::string>& words = command.words;
      const std::size_t first = commandIndex(words);
      if (first >= words.size() || command.arrayLiteral) continue;
      // A command whose name this reading cannot know may be "alias": its
      // words define aliases as alias's would.
      const bool maySplit = first >= command.splits.size() || command.splits[first];
      const bool known = flowShellCommandName(words[first], maySplit).has_value();
      if (known && namesPrograms(words, first)) continue;
      if (known && !flowShellBuiltinRule(family_, words[first], FlowShellReading::aliasBody)) continue;
      for (std::size_t j = first + 1; j < words.size(); ++j) {
        const std::size_t eq = words[j].find('=');
        // A definition whose name is computed at run time ("alias "$def"").
        if (words[j].substr(0, eq).find(flowShellExpansionMark) != std::string::npos) {
          d_.aliasNamesComputed = true;
        }
        if (eq == std::string::npos || eq == 0) continue;
        const std::string name = words[j].substr(0, eq);
        const std::string body = words[j].substr(eq + 1);
        bodies_[name] = aliasWords(body);
        if (bodies_[name]) d_.aliasBodies[name] = *bodies_[name];
        if (opaqueBody(body)) d_.opaqueAliases.insert(name);
        const std::size_t blank = body.find_first_of(" \t");
        d_.aliases[name] = body.substr(0, blank);
      }
    }
    for (std::size_t id = 0; id < scan_.commands.size(); ++id) read(id);
    for (const auto& name : removed_) d_.associative.erase(name);
    if (removedAny_) d_.associative.clear();
    followReferences();
    return std::move(d_);
  }

 private:
  // A builtin that makes a name run another program ("hash -p /bin/sh ls"):
  // the name stands for that program, as an alias whose body is its path.
  bool namesPrograms(const std::vector<std::string>& words, std::size_t first) {
    for (const FlowShellNamingBuiltin& row : flowShellNamingBuiltins()) {
      if (row.command != words[first] || !row.families.has(family_)) continue;
      auto name = [&](const std::string& alias, const std::string& program) {
        if (flowShellHasMark(alias) || flowShellHasMark(program)) {
          d_.aliasNamesComputed = true;
          return;
        }
        d_.aliases[alias] = program;
        d_.aliasBodies[alias] = {program};
        bodies_[alias] = std::vector<std::string>{program};
      };
      std::string program;
      for (std::size_t j = first + 1; j < words.size(); ++j) {
        const std::string& word = words[j];
        if (row.programOption && word.size() > 1 && word.front() == '-') {
          const std::size_t at = word.find(row.programOption);
          if (at == std::string::npos) continue;
          program = at + 1 < word.size() ? word.substr(at + 1) : j + 1 < words.size() ? words[++j] : "";
          continue;
        }
        const std::size_t eq = word.find('=');
        if (!row.programOption && eq != std::string::npos && eq > 0) name(word.substr(0, eq), word.substr(eq + 1));
        if (row.programOption && !program.empty()) name(word, program);
      }
      return true;
    }
    return false;
  }

  // The index of a command's name: after assignments and the words that run
  // the command after them, which may be a builtin.
  std::size_t commandIndex(const std::vector<std::string>& words) const {
    std::size_t i = 0;
    while (i < words.size() && flowShellShapeOf(words[i]).assignment) ++i;
    bool modifier = false;
    for (; i < words.size(); ++i) {
      const std::string& w = words[i];
      if (const FlowShellProgram* program = flowShellProgram(w, family_); program && program->reachesBuiltins) {
        modifier = true;
        continue;
      }
      if (modifier && w.size() > 1 && w.front() == '-') continue;
      break;
    }
    return i;
  }

  // The command `id`, and the commands that may begin inside its words with no
  // separator ("[[ … ]] then typeset -i n"): those declare numbers and arrays
  // as any other, but no associative array surely.
  void read(std::size_t id) {
    if (scan_.commands[id].arrayLiteral) return;
    const std::vector<std::string>& original = scan_.commands[id].words;
    readFrom(id, original, 0, true);
    for (std::size_t from : flowShellCommandStarts(original, original.size())) {
      if (from < original.size())
        readFrom(id, {original.begin() + static_cast<std::ptrdiff_t>(from), original.end()}, from, false);
    }
  }

  // The words of the command `id` from its word `offset` on.
  void readFrom(std::size_t id, const std::vector<std::string>& original, std::size_t offset, bool sure) {
    std::set<std::string> assigned;  // before the command: a declaration of these names lasts only as long as it
    for (const std::string& word : original) {  // "a=(…)" makes an array, "a[0]=…" too
      const FlowShellWordShape shape = flowShellShapeOf(word);
      if (!shape.assignment) break;
      if (assignmentSetsOption(word, shape.name)) optionsChanged(id);
      assigned.insert(shape.name);
      if (word.ends_with("=(")) d_.arrays.insert(shape.name);
      if (word.ends_with("=(") || word.find('[') < word.find('=')) indexed_.insert(shape.name);
    }
    std::size_t first = commandIndex(original);
    if (first >= original.size()) return;
    // A word that runs a program of that name, not the builtin, in this
    // family (zsh's "command"): the declaration may not happen.
    for (std::size_t k = 0; k < first; ++k) {
      const FlowShellProgram* program = flowShellProgram(original[k], family_);
      if (program && program->programsOnlyIn.bits != 0 && program->programsOnlyIn.has(family_)) sure = false;
    }
    std::vector<std::string> words(original.begin() + static_cast<std::ptrdiff_t>(first), original.end());
    if (words.front().empty()) return;
    // A name this reading cannot know may declare, unset or alias what its
    // words name (they take the strictest kind), and one that may split into
    // several words anything at all.
    const std::vector<bool>& splits = scan_.commands[id].splits;
    const bool maySplit = offset + first >= splits.size() || splits[offset + first];
    if (!flowShellCommandName(words.front(), maySplit)) {
      unknownNames(words, 1);
      if (namesReadingOption(words)) optionsChanged(id);
      if (maySplit) {
        d_.anyNumeric = true;
        removedAny_ = true;
      }
      return;
    }
    bool throughAlias = false;
    // As far as the reading follows a chain of aliases; one longer than
    // that may declare or unset anything, as a name it cannot know.
    constexpr int longestChain = 8;
    for (int depth = 0;; ++depth) {
      const auto alias = bodies_.find(words.front());
      if (alias == bodies_.end() || words.front().empty()) break;
      if (depth == longestChain) {
        unknownNames(words, 1);
        d_.anyNumeric = true;
        removedAny_ = true;
        return;
      }
      const std::string firstWord = d_.aliases[words.front()];
      if (!alias->second) {
        // A body the reading cannot follow: if it declares, what it declares
        // and how is unknown.
        if (flowShellIsDeclaration(firstWord)) unknownNames(words, 1);
        return;
      }
      if (alias->second->empty()) return;
      words.erase(words.begin());
      words.insert(words.begin(), alias->second->begin(), alias->second->end());
      throughAlias = true;
    }
    if (changesReading(words)) optionsChanged(id);
    if (const FlowShellCommandWord* row = flowShellCommandWord(family_, words.front());
        row && row->use == FlowShellWordsUse::removes) {
      readUnset(words);
      return;
    }
    if (flowShellBuiltinRule(family_, words.front(), FlowShellReading::now)) {
      readEvaluated(words, id);
      return;
    }
    if (fillsArrays(words)) return;
    if (!flowShellIsDeclaration(words.front())) return;
    readDeclaration(words, id, throughAlias, assigned, sure);
  }

  // Commands that fill arrays (read -a, mapfile, set -A): an associative
  // declaration of those names after them may fail.
  bool fillsArrays(const std::vector<std::string>& words) {
    bool fills = false;
    for (const FlowShellAssigningBuiltin& row : flowShellAssigningBuiltins()) {
      if (row.arrays == FlowShellArrays::none || row.command != words.front() || !row.families.has(family_)) continue;
      fills = true;
      for (std::size_t j = 1; j < words.size(); ++j) indexed_.insert(flowShellShapeOf(words[j]).name);
      if (row.arrays == FlowShellArrays::andDefault) {
        for (std::string_view name : flowShellListNames(row.defaultNames)) indexed_.emplace(name);
      }
    }
    return fills;
  }

  // What "eval" declares when its code is written out, read as the shell reads
  // it ("eval 'typeset -i n'" makes n numeric). Code computed at run time may
  // unset any array; an associative array the code declares is not sure to be
  // one where a placeholder stands.
  void readEvaluated(const std::vector<std::string>& words, std::size_t id) {
    std::string code;
    for (std::size_t j = 1; j < words.size(); ++j) {
      if (flowShellHasMark(words[j])) {
        removedAny_ = true;
        return;
      }
      code += (j > 1 ? " " : "") + words[j];
    }
    FlowShellLexer lexer(
        code, FlowShellPlaces::dialect(family_), [](const FlowTemplateEngine::Placeholder&) { return std::string(); },
        [](const FlowTemplateEngine::Placeholder&, const std::string&) {});
    const FlowShellScan scan = lexer.scan();
    DeclarationReader inner(scan, family_, false);
    const FlowShellDeclarations declared = inner.run();
    d_.numeric.insert(declared.numeric.begin(), declared.numeric.end());
    d_.arrays.insert(declared.arrays.begin(), declared.arrays.end());
    d_.anyNumeric = d_.anyNumeric || declared.anyNumeric;
    d_.aliases.insert(declared.aliases.begin(), declared.aliases.end());
    d_.aliasBodies.insert(declared.aliasBodies.begin(), declared.aliasBodies.end());
    d_.opaqueAliases.insert(declared.opaqueAliases.begin(), declared.opaqueAliases.end());
    d_.aliasNamesComputed = d_.aliasNamesComputed || declared.aliasNamesComputed;
    if (declared.optionsChangeReadingFrom != FlowShellDeclarations().optionsChangeReadingFrom) optionsChanged(id);
    bodies_.insert(inner.bodies_.begin(), inner.bodies_.end());
    indexed_.insert(inner.indexed_.begin(), inner.indexed_.end());
    removed_.insert(inner.removed_.begin(), inner.removed_.end());
    removedAny_ = removedAny_ || inner.removedAny_;
    for (const auto& entry : declared.associative) removed_.insert(entry.first);
  }

  // From the command `id` on, the shell may read the text otherwise. The
  // command begins where the separator before it stood, which a value right
  // before it stands at too: its first word counts.
  void optionsChanged(std::size_t id) {
    std::size_t at = scan_.commands[id].begin;
    while (at < scan_.text.size() && std::string_view(" \t\n;&|").find(scan_.text[at]) != std::string_view::npos) ++at;
    d_.optionsChangeReadingFrom = std::min(d_.optionsChangeReadingFrom, at);
  }

  // Whether setting or unsetting the option `name` (a set letter as "-x")
  // may change how the shell reads what follows.
  bool readingOption(std::string_view name) const {
    if (flowShellHasMark(name)) return true;
    const auto effect = flowShellShellOptionEffect(family_, name);
    return !effect || *effect == FlowShellOptionEffect::reading;
  }

  // Whether the command `words` (its name first) sets or unsets an option
  // that may change the reading: set, bash's shopt, zsh's setopt, unsetopt
  // and emulate, and zsh's enable and disable of reserved words and pattern
  // characters.
  bool changesReading(const std::vector<std::string>& words) const {
    const FlowShellCommandWord* row = flowShellCommandWord(family_, words.front());
    switch (row ? row->optionWords : FlowShellOptionWords::none) {
      case FlowShellOptionWords::none: return false;
      case FlowShellOptionWords::letters: return setChanges(words, 1, false);
      case FlowShellOptionWords::names: return setChanges(words, 1, true);
      case FlowShellOptionWords::switched: return shoptChanges(words);
      case FlowShellOptionWords::emulate: return emulateChanges(words);
      case FlowShellOptionWords::grammar:
        return std::any_of(words.begin() + 1, words.end(), [](const std::string& w) {
          return flowShellHasMark(w) ||
                 (w.size() > 1 && w.front() == '-' && w.find_first_of("rp") != std::string::npos);
        });
    }
    return false;
  }

  // The options of set (or setopt's, where names stand alone) from the word
  // `from` on, up to the first operand: letters, "-o name", yash's "--name".
  bool setChanges(const std::vector<std::string>& words, std::size_t from, bool names) const {
    for (std::size_t j = from; j < words.size(); ++j) {
      const std::string& w = words[j];
      if (flowShellHasMark(w)) return true;  // any option, or any name
      if (w == "--" || w == "-" || w == "+") return false;
      const bool option = w.size() > 1 && (w.front() == '-' || w.front() == '+');
      if (!option) {
        if (!names) return false;  // set's operands are the positional parameters
        if (readingOption(w)) return true;
        continue;
      }
      if (w.starts_with("--") || w.starts_with("++")) {
        if (readingOption(w.substr(2))) return true;
        continue;
      }
      for (std::size_t k = 1; k < w.size(); ++k) {
        const char c = w[k];
        if (c == 'o') {  // the next word names the option; none lists them
          if (++j < words.size() && readingOption(words[j])) return true;
          break;
        }
        if (c == 'm' && names) return true;  // setopt -m: names are patterns
        // ksh's and zsh's "set -A name …": the rest are an array's values
        // (the other shells refuse it and set nothing).
        if (c == 'A' && !names) return false;
        if (readingOption(std::string{'-', c})) return true;
      }
    }
    return false;
  }

  // bash's shopt: names set (-s) or unset (-u), "-o" for set's names.
  bool shoptChanges(const std::vector<std::string>& words) const {
    bool changes = false;
    std::size_t j = 1;
    for (; j < words.size() && words[j].size() > 1 && words[j].front() == '-'; ++j) {
      if (flowShellHasMark(words[j])) return true;
      changes = changes || words[j].find_first_of("su") != std::string::npos;
    }
    if (j < words.size() && words[j] == "--") ++j;
    if (!changes) return j < words.size() && flowShellHasMark(words[j]);  // only a computed word may be a flag
    return std::any_of(words.begin() + static_cast<std::ptrdiff_t>(j), words.end(),
                       [&](const std::string& w) { return readingOption(w); });
  }

  // zsh's emulate: a shell other than zsh to emulate, and the options after it.
  bool emulateChanges(const std::vector<std::string>& words) const {
    for (std::size_t j = 1; j < words.size(); ++j) {
      const std::string& w = words[j];
      if (flowShellHasMark(w)) return true;
      if (w == "-c") return false;  // the code that runs in the emulation
      if (w == "-o" || w == "+o") {
        if (++j < words.size() && readingOption(words[j])) return true;
        continue;
      }
      if (w.size() > 1 && (w.front() == '-' || w.front() == '+')) {
        if (w.find('l') != std::string::npos) return false;  // lists what it would set
        // -L and -R keep the options local or reset them all; other letters
        // are set's.
        for (char c : w.substr(1)) {
          if (c != 'L' && c != 'R' && readingOption(std::string{'-', c})) return true;
        }
        continue;
      }
      if (w != "zsh") return true;
    }
    return false;
  }

  // An assignment that sets an option: bash's POSIXLY_CORRECT turns posix
  // mode on, zsh's "options[name]=…" and "options=(…)" set options.
  bool assignmentSetsOption(const std::string& word, const std::string& name) const {
    if (name == "POSIXLY_CORRECT") return shellfamilies::bash.has(family_);
    if (name != "options" || !shellfamilies::zsh.has(family_)) return false;
    const std::size_t open = word.find('[');
    if (open == std::string::npos || open > word.find('=')) return true;
    const std::size_t close = word.find(']', open);
    return close == std::string::npos || readingOption(word.substr(open + 1, close - open - 1));
  }

  // A command whose name this reading cannot know may be set, shopt or
  // setopt: a word of it that names an option changing the reading counts.
  bool namesReadingOption(const std::vector<std::string>& words) const {
    return std::any_of(words.begin() + 1, words.end(), [&](const std::string& w) {
      if (flowShellHasMark(w) || w.empty()) return false;
      const auto effect = flowShellShellOptionEffect(family_, w);
      return effect && *effect == FlowShellOptionEffect::reading;
    });
  }

  // The names "unset" removes; an element ("h[k]") leaves its array as it
  // was, and "-f" removes functions.
  void readUnset(const std::vector<std::string>& words) {
    for (std::size_t j = 1; j < words.size(); ++j) {
      const std::string& word = words[j];
      if (word.starts_with("-")) {
        if (word.find('f') != std::string::npos) return;
        continue;
      }
      if (flowShellHasMark(word)) removedAny_ = true;
      else if (word.find('[') == std::string::npos) removed_.insert(word);
    }
  }

  // The names of a command whose attributes are unknown take the strictest kind.
  void unknownNames(const std::vector<std::string>& words, std::size_t from) {
    for (std::size_t j = from; j < words.size(); ++j) {
      if (flowShellHasMark(words[j].substr(0, words[j].find_first_of("=[")))) d_.anyNumeric = true;
      for (const std::string& operand : flowShellBraceExpansion(words[j])) {
        const std::string name = flowShellShapeOf(operand).name;
        if (name.empty()) continue;
        d_.numeric.insert(name);
        d_.arrays.insert(name);
        removed_.insert(name);
      }
    }
  }

  void readDeclaration(const std::vector<std::string>& words, std::size_t id, bool throughAlias,
                       const std::set<std::string>& assigned, bool sure) {
    if (throughAlias) {
      // bash follows aliases only with expand_aliases: whether the attributes
      // apply is not sure, so the names take the strictest kind.
      unknownNames(words, 1);
      return;
    }
    FlowShellAttributes attributes(words.front());
    bool associativeOption = false;  // "-A" itself, not "+A"
    bool optionsKnown = true;
    // Read-only or a reference: a later "-A" fails.
    const FlowShellDeclarationCommand* row = flowShellDeclarationCommand(words.front());
    bool keepsKind = row && row->keepsKind;
    for (std::size_t j = 1; j < words.size(); ++j) {
      const std::string& word = words[j];
      if (word.empty()) continue;
      const std::string namePart = word.substr(0, word.find_first_of("=["));
      // A word computed at run time may be options or names of any kind.
      if (namePart.find(flowShellExpansionMark) != std::string::npos ||
          (flowShellHasMark(namePart) && attributes.numeric())) {
        d_.anyNumeric = true;
        optionsKnown = false;
        continue;
      }
      if (word.front() == '-' || word.front() == '+') {
        attributes.addOption(word);
        associativeOption = associativeOption || (word.front() == '-' && word.find('A') != std::string::npos);
        keepsKind = keepsKind || (word.front() == '-' && word.find('r') != std::string::npos) || attributes.reference();
        continue;
      }
      for (const std::string& operand : flowShellBraceExpansion(word)) {
        const std::string name = flowShellShapeOf(operand).name;
        if (name.empty()) continue;
        if (attributes.numeric() || !optionsKnown) d_.numeric.insert(name);
        if (attributes.array() || !optionsKnown) d_.arrays.insert(name);
        const std::size_t eq = operand.find('=');
        if (eq != std::string::npos && operand.compare(eq + 1, 1, "(") == 0) d_.arrays.insert(name);
        // An indexed array, a read-only variable or a reference declared
        // before keeps its kind: the declaration fails, and the name is not
        // associative after it either.
        if (associativeOption && optionsKnown && hasAssociativeArrays(family_) &&
            declaresAssociative(words.front(), family_) && !indexed_.contains(name) && !shellOwnArray(name, family_) &&
            !assigned.contains(name) && sure) {
          markAssociative(name, id);
        } else if (!associativeOption) {
          removed_.insert(name);  // declared again: it may be a plain variable from here
        }
        const bool valueIsList = eq != std::string::npos && operand.compare(eq + 1, 1, "(") == 0;
        if (keepsKind || (!associativeOption && (attributes.array() || valueIsList))) indexed_.insert(name);
        if (attributes.reference()) {
          references_[name] = eq == std::string::npos ? "" : operand.substr(eq + 1);
          if (const auto target = calledTarget(id, operand.substr(0, eq + 1))) references_[name] = *target;
          d_.references[name] = isPlainName(references_[name]) ? references_[name] : std::string();
        }
      }
    }
  }

  // The placeholders after the declaration `id` while the part of the script
  // it surely runs in is still open.
  void markAssociative(const std::string& name, std::size_t id) {
    const std::size_t before = scan_.commands[id].surelyRunBefore;
    if (before == FlowShellScan::notSure) return;
    const int part = scan_.commands[id].part;
    std::vector<bool>& where = d_.associative[name];
    where.resize(scan_.occurrences.size());
    for (std::size_t k = before; k < where.size(); ++k) {
      const auto& open = scan_.occurrences[k].openParts;
      if (part == 0 || std::find(open.begin(), open.end(), part) != open.end()) where[k] = true;
    }
  }

  // The variable a reference that a function declares as "name=$N" refers
  // to, where every call of the function is written in the script and gives
  // the same plain name as its argument N ("f() { local -n out=$1; …; }; f
  // result"). None where a call may be hidden from this reading: a command
  // whose name is computed, a file read as code, or the function's name among
  // other words (a wrapper's argument, an alias, code read again, a trap).
  std::optional<std::string> calledTarget(std::size_t id, const std::string& prefix) const {
    if (!whole_) return std::nullopt;
    std::optional<std::size_t> position;
    for (const FlowShellScan::Occurrence& o : scan_.occurrences) {
      if (!o.reference || o.place.levels.size() != 1) continue;
      const FlowShellLevel& level = o.place.levels.front();
      if (level.command != id || level.prefix != prefix) continue;
      const std::string& n = o.reference->name;
      const bool digits = !n.empty() && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
      const std::string plain = "$" + n, braced = "${" + n + "}";
      const bool whole = scan_.text.compare(o.offset, braced.size(), braced) == 0 ||
                         (scan_.text.compare(o.offset, plain.size(), plain) == 0 && n.size() == 1);
      if (!digits || n == "0" || !whole || o.reference->form != FlowShellReference::Form::value) return std::nullopt;
      position = static_cast<std::size_t>(std::stoul(n));
    }
    if (!position) return std::nullopt;
    const auto function = std::find_if(scan_.functions.begin(), scan_.functions.end(), [&](const FlowShellFunction& f) {
      return !f.name.empty() && f.first <= id && id <= f.last;
    });
    if (function == scan_.functions.end()) return std::nullopt;
    const std::string& called = function->name;
    auto mentions = [&](const std::string& word) {
      auto boundary = [](char c) {
        return !flowShellIsNameChar(c) && std::string_view("-.:/").find(c) == std::string_view::npos;
      };
      for (std::size_t at = word.find(called); at != std::string::npos; at = word.find(called, at + 1)) {
        const std::size_t end = at + called.size();
        if ((at == 0 || boundary(word[at - 1])) && (end == word.size() || boundary(word[end]))) return true;
      }
      return false;
    };
    // A function's definition ("f()", "function f") stands as a command of
    // its name alone before its body.
    auto defines = [&](std::size_t c) {
      return std::any_of(scan_.functions.begin(), scan_.functions.end(), [&](const FlowShellFunction& f) {
        return f.first == c + 1 && !scan_.commands[c].words.empty() && scan_.commands[c].words.back() == f.name;
      });
    };
    std::optional<std::string> target;
    for (std::size_t c = 0; c < scan_.commands.size(); ++c) {
      if (defines(c)) continue;
      const std::vector<std::string>& words = scan_.commands[c].words;
      const std::string* name = flowShellNameWordOf(words);
      if (!name) continue;
      const FlowShellCommandWord* row = flowShellCommandWord(family_, *name);
      if (flowShellHasMark(*name) || (row && row->use == FlowShellWordsUse::script)) return std::nullopt;
      const std::size_t at = static_cast<std::size_t>(name - words.data());
      for (std::size_t k = 0; k < words.size(); ++k) {
        if (k != at && mentions(words[k])) return std::nullopt;
      }
      if (*name != called) continue;
      if (at + *position >= words.size()) return std::nullopt;
      const std::string& given = words[at + *position];
      if (!isPlainName(given) || (target && *target != given)) return std::nullopt;
      target = given;
    }
    return target;
  }

  // A reference assigns to what it refers to; one whose target the text does
  // not name plainly may refer to a number.
  void followReferences() {
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& [name, target] : references_) {
        if (d_.numeric.contains(name)) continue;
        if (!isPlainName(target) || d_.numeric.contains(target) ||
            flowShellListed(flowShellNumericVariables(), family_, target)) {
          d_.numeric.insert(name);
          changed = true;
        }
      }
    }
  }

  const FlowShellScan& scan_;
  FlowShellFamily family_;
  bool whole_;
  FlowShellDeclarations d_;
  std::map<std::string, std::optional<std::vector<std::string>>> bodies_;  // alias -> its words
  std::map<std::string, std::string> references_;                          // name -> what it refers to
  std::set<std::string> removed_;                                          // names unset or declared again
  std::set<std::string> indexed_;  // indexed arrays, read-only variables and references declared so far
  bool removedAny_ = false;        // a name computed at run time was unset
};

std::vector<std::string> range(std::string_view from, std::string_view to) {
  std::vector<std::string> out;
  int a = 0, b = 0;
  const bool numbers = std::from_chars(from.data(), from.data() + from.size(), a).ptr == from.data() + from.size() &&
                       std::from_chars(to.data(), to.data() + to.size(), b).ptr == to.data() + to.size();
  if (numbers && !from.empty() && !to.empty()) {
    // Counted in a wider type: a range that ends at the limit of int steps
    // past it once.
    const std::int64_t step = a <= b ? 1 : -1;
    for (std::int64_t n = a; (a <= b ? n <= b : n >= b) && out.size() < 1000; n += step) {
      out.push_back(std::to_string(n));
    }
    return out;
  }
  if (from.size() == 1 && to.size() == 1) {
    const char x = from.front(), y = to.front();
    for (int c = x; x <= y ? c <= y : c >= y; c += x <= y ? 1 : -1) out.emplace_back(1, static_cast<char>(c));
    return out;
  }
  return {};
}

}  // namespace

bool flowShellIsDeclaration(std::string_view word) { return flowShellIsDeclarationWord(word); }

FlowShellAttributes::FlowShellAttributes(std::string_view command) {
  if (const FlowShellDeclarationCommand* row = flowShellDeclarationCommand(command)) {
    export_ = row->exports;
    numeric_ = row->numeric;
    reference_ = row->reference;
  }
}

void FlowShellAttributes::addOption(std::string_view option) {
  numeric_ = numeric_ || option.find_first_of("iEFX") != std::string_view::npos;
  associative_ = associative_ || option.find('A') != std::string_view::npos;
  array_ = array_ || option.find_first_of("aA") != std::string_view::npos;
  // "export -n" takes the export away; elsewhere -n makes a reference.
  reference_ = reference_ || (option.find('n') != std::string_view::npos && !export_);
}

std::vector<std::string> flowShellBraceExpansion(const std::string& word) {
  const std::size_t open = word.find('{');
  if (open == std::string::npos) return {word};
  // The matching close, and the top-level commas between.
  int depth = 0;
  std::vector<std::size_t> commas;
  std::size_t close = std::string::npos;
  for (std::size_t i = open; i < word.size() && close == std::string::npos; ++i) {
    if (word[i] == '{') ++depth;
    if (word[i] == '}' && --depth == 0) close = i;
    if (word[i] == ',' && depth == 1) commas.push_back(i);
  }
  if (close == std::string::npos) return {word};
  const std::string head = word.substr(0, open);
  const std::string inner = word.substr(open + 1, close - open - 1);
  std::vector<std::string> alternatives;
  if (commas.empty()) {
    const std::size_t dots = inner.find("..");
    if (dots != std::string::npos)
      alternatives = range(std::string_view(inner).substr(0, dots), std::string_view(inner).substr(dots + 2));
    if (alternatives.empty()) {  // "{x}" stands for itself
      std::vector<std::string> result;
      for (const auto& tail : flowShellBraceExpansion(word.substr(close + 1))) {
        result.push_back(head + "{" + inner + "}" + tail);
      }
      return result;
    }
  } else {
    std::size_t start = open + 1;
    for (std::size_t comma : commas) {
      alternatives.push_back(word.substr(start, comma - start));
      start = comma + 1;
    }
    alternatives.push_back(word.substr(start, close - start));
  }
  std::vector<std::string> result;
  const std::vector<std::string> tails = flowShellBraceExpansion(word.substr(close + 1));
  for (const auto& alternative : alternatives) {
    for (const auto& middle : flowShellBraceExpansion(alternative)) {
      for (const auto& tail : tails) result.push_back(head + middle + tail);
    }
  }
  return result;
}

FlowShellDeclarations FlowShellDeclarations::of(const FlowShellScan& scan, FlowShellFamily family, bool whole) {
  return DeclarationReader(scan, family, whole).run();
}

}  // namespace zivuzove
