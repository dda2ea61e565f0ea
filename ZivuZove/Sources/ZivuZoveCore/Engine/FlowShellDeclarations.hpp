// What a shell script itself declares about its variables and commands, read
// from its text before binding: the names it gives a numeric attribute (whose
// assignments the shell evaluates as arithmetic), the associative arrays (whose
// subscripts are keys, not arithmetic), the name references and the aliases.
// Built once per script by FlowShellTemplate's binder; read by FlowShellPlaces.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

struct FlowShellDeclarations {
  std::set<std::string> numeric;  // after name references are followed
  std::set<std::string> associative;
  std::map<std::string, std::string> aliases;  // name -> the first word it stands for

  static FlowShellDeclarations of(std::string_view script);
};

// Whether `word` is one of the commands that declare variables and their
// attributes (declare, typeset, local, export, readonly, integer, float, nameref).
bool flowShellIsDeclaration(std::string_view word);

// The attributes a declaration command gives the names it declares, from the
// command's own name ("integer", "nameref") and the option words before them
// ("-i", "-nr", "+A").
class FlowShellAttributes {
 public:
  explicit FlowShellAttributes(std::string_view command);
  void addOption(std::string_view option);

  bool numeric() const { return numeric_; }          // assignments are evaluated as arithmetic
  bool associative() const { return associative_; }  // subscripts are keys
  bool reference() const { return reference_; }      // the value names another variable

 private:
  bool export_ = false;
  bool numeric_ = false;
  bool associative_ = false;
  bool reference_ = false;
};

// The words a brace expression stands for ("{c,d}" -> c d, "n{1..3}" -> n1 n2
// n3); the word itself when it has none.
std::vector<std::string> flowShellBraceExpansion(const std::string& word);

}  // namespace zivuzove
