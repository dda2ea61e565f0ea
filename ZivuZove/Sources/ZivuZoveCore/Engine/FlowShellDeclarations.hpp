// What a shell script itself declares about its variables and commands, read
// from the commands FlowShellLexer found in it, the very words the places of
// its placeholders are judged by: the names it gives a numeric attribute (whose
// assignments the shell evaluates as arithmetic), its arrays, the associative
// arrays (whose subscripts are keys, not arithmetic) and the aliases. A
// variable whose kind the reading cannot follow (an attribute given through an
// alias, or a declaration whose names or options are computed at run time) is
// taken as numeric and as an array, never as associative: the strictest kind;
// so is one whose associative declaration may fail when it runs (the name is
// already an indexed array, read-only or a reference, or one of the shell's
// own arrays). An alias whose body is more than plain words (an operator, a
// quote, a reserved word) changes how the shell reads the text after it, which
// the lexer read without it; so does a shell option such as extglob, set -k
// or zsh's SH_WORD_SPLIT once a command sets it.
// Built once per script by FlowShellTemplate's binder; read by FlowShellPlaces.
#pragma once

#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

struct FlowShellDeclarations {
  std::set<std::string> numeric;  // after name references are followed
  bool anyNumeric = false;        // a declaration names what it declares at run time: any variable may be numeric
  std::set<std::string> arrays;   // declared with -a or -A, or assigned "( … )"
  // Associative arrays, each with the placeholders (indices of
  // FlowShellScan::occurrences) before which a declaration of the script's
  // own shell surely made it one.
  std::map<std::string, std::vector<bool>> associative;
  std::map<std::string, std::string> aliases;                   // name -> the first word it stands for
  std::map<std::string, std::vector<std::string>> aliasBodies;  // name -> its words, when plain words
  // Aliases, in a shell that has them, whose bodies the reading cannot follow
  // ("alias calc='(('"); and whether an alias's name is computed at run time,
  // so that any command's name may be one.
  std::set<std::string> opaqueAliases;
  bool aliasNamesComputed = false;
  // Name references ("declare -n"), whose values name variables: each with
  // the variable it refers to, empty where the text does not name it plainly.
  std::map<std::string, std::string> references;
  // Where in the scanned text the first command begins that sets or unsets a
  // shell option changing how the shell reads what follows (extglob, set -k,
  // zsh's SH_WORD_SPLIT, emulate sh …), an option the tables do not
  // describe, or one whose name is computed at run time ("set -o "$x"",
  // "setopt $opts"); npos where none does.
  std::size_t optionsChangeReadingFrom = static_cast<std::size_t>(-1);

  bool isNumeric(const std::string& name) const { return anyNumeric || numeric.contains(name); }
  bool isArray(const std::string& name) const { return anyNumeric || arrays.contains(name); }
  // Whether the text may hold an alias whose body the reading cannot follow.
  bool opaqueAliasesPossible() const { return aliasNamesComputed || !opaqueAliases.empty(); }
  // Whether `name` is surely associative where the placeholder `sequence` stands.
  bool isAssociative(const std::string& name, std::size_t sequence) const {
    const auto found = associative.find(name);
    return found != associative.end() && sequence < found->second.size() && found->second[sequence];
  }

  // `whole`: the scan is the script itself, where every call of its
  // functions is written (not code read again, which the script around it
  // may call into).
  static FlowShellDeclarations of(const FlowShellScan& scan, FlowShellFamily family, bool whole = false);
};

// Whether `word` is one of the commands that declare variables and their
// attributes (declare, typeset, local, export, readonly, integer, float,
// nameref, zsh's private).
bool flowShellIsDeclaration(std::string_view word);

// The attributes a declaration command gives the names it declares, from the
// command's own name ("integer", "nameref") and the option words before them
// ("-i", "-nr", "+A").
class FlowShellAttributes {
 public:
  explicit FlowShellAttributes(std::string_view command);
  void addOption(std::string_view option);

  bool numeric() const { return numeric_; }          // assignments are evaluated as arithmetic
  bool array() const { return array_; }              // -a or -A: the name is an array
  bool associative() const { return associative_; }  // subscripts are keys
  bool reference() const { return reference_; }      // the value names another variable

 private:
  bool export_ = false;
  bool numeric_ = false;
  bool array_ = false;
  bool associative_ = false;
  bool reference_ = false;
};

// The words a brace expression stands for ("{c,d}" -> c d, "n{1..3}" -> n1 n2
// n3); the word itself when it has none.
std::vector<std::string> flowShellBraceExpansion(const std::string& word);

}  // namespace zivuzove
