#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

namespace zivuzove {
namespace {

using Place = FlowExecutionError::ShellPlaceholderUnsafe::Place;
using Family = FlowShellFamily;

// hereBody: the body of an unquoted here-document, read as inside "…" except
// that a double quote is a plain character there.
enum class Frame { command, paren, backtick, arithmetic, doubleQuote, singleQuote, ansiQuote, parameter, hereBody };

// Where inside "${…}" the reader stands.
enum class Param { name, afterName, subscript, offset, flags, word };

// What a placeholder's place makes of its value.
enum class Slot { data, arithmetic, name };

// What the shells differ in, as far as placing values goes (each found by
// running the shell, not by its manual).
struct Dialect {
  bool ansiQuotes = true;        // $'…' is a quote (else "$" and a '…' string)
  bool testArithmetic = false;   // test/[ evaluate the operands of -eq…, shift and ulimit theirs
  bool bareSubscripts = false;   // "$a[…]" subscripts a parameter (zsh)
  bool bothDelimiters = false;   // unknown make: $'EOF' may end at "EOF" or at "$EOF"

  static Dialect of(Family f) {
    Dialect d;
    d.ansiQuotes = f != Family::dash && f != Family::posh && f != Family::yash;
    d.testArithmetic = f == Family::mksh || f == Family::posh || f == Family::sh;
    d.bareSubscripts = f == Family::zsh;
    d.bothDelimiters = f == Family::sh;
    return d;
  }
};

struct HereDocument {
  std::vector<std::string> delimiters;  // the first one ends the body; any of them ends it early
  bool quoted = false;                  // <<'EOF': the body is literal, nothing expands in it
  bool stripTabs = false;               // <<-EOF
};

bool isCommandFrame(Frame f) { return f == Frame::command || f == Frame::paren || f == Frame::backtick; }
bool isQuoteFrame(Frame f) { return f == Frame::doubleQuote || f == Frame::singleQuote || f == Frame::ansiQuote; }

bool endsWord(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
         c == '<' || c == '>';
}

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

std::string_view withoutLeadingTabs(std::string_view line) {
  while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
  return line;
}

// A number, possibly signed, with blanks around it, or nothing at all: the only
// values that an arithmetic evaluation takes without running anything.
bool isPlainNumber(std::string_view value) {
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  };
  skipBlanks();
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  while (i < value.size() && ((value[i] >= '0' && value[i] <= '9') || (value[i] == '.' && !point))) {
    if (value[i] == '.') point = true; else ++digits;
    ++i;
  }
  skipBlanks();
  bool emptyValue = digits == 0 && !point && i == value.size();
  return i == value.size() && (digits > 0 || emptyValue);
}

// A variable's name without a subscript (or a number, which names nothing).
bool isPlainName(std::string_view value) {
  if (isPlainNumber(value)) return true;
  return isNameStart(value.front()) && std::all_of(value.begin(), value.end(), isNameChar);
}

bool isArithmeticOperator(std::string_view word) {
  return word == "-eq" || word == "-ne" || word == "-lt" || word == "-le" || word == "-gt" || word == "-ge";
}

bool isDeclaration(std::string_view word) {
  return word == "declare" || word == "typeset" || word == "local" || word == "export" || word == "readonly" ||
         word == "integer" || word == "float";
}

bool isReservedWord(std::string_view word) {
  return word == "if" || word == "then" || word == "else" || word == "elif" || word == "fi" || word == "do" ||
         word == "done" || word == "while" || word == "until" || word == "!" || word == "{" || word == "}" ||
         word == "time";
}

// How a word of a command begins: "name", "name[sub" (subscript still open),
// "name[sub]=" or "name=" (an assignment).
struct WordShape {
  std::string name;
  bool openSubscript = false;
  bool assignment = false;
};

WordShape shapeOf(std::string_view word) {
  WordShape shape;
  std::size_t i = 0;
  while (i < word.size() && (i == 0 ? isNameStart(word[i]) : isNameChar(word[i]))) ++i;
  if (i == 0) return shape;
  shape.name = std::string(word.substr(0, i));
  if (i < word.size() && word[i] == '[') {
    int depth = 0;
    for (; i < word.size(); ++i) {
      if (word[i] == '[') ++depth;
      if (word[i] == ']' && --depth == 0) break;
    }
    if (i == word.size()) {
      shape.openSubscript = true;
      return shape;
    }
    ++i;
  }
  if (i < word.size() && word[i] == '+') ++i;
  shape.assignment = i < word.size() && word[i] == '=';
  return shape;
}

// Names that the script declares as integers (or floats), whose assignments the
// shell evaluates as arithmetic, and names it declares as associative arrays,
// whose subscripts are keys. Read from the script's own text, before binding.
struct Declarations {
  std::set<std::string> numeric;
  std::set<std::string> associative;

  static Declarations of(std::string_view text) {
    Declarations d;
    std::vector<std::string> tokens;
    std::string token;
    auto flush = [&] {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    };
    for (char c : text) {
      if (c == '"' || c == '\'') continue;
      if (endsWord(c)) {
        flush();
        if (c != ' ' && c != '\t') tokens.emplace_back(1, c);
        continue;
      }
      token += c;
    }
    flush();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (!isDeclaration(tokens[i])) continue;
      bool numeric = tokens[i] == "integer" || tokens[i] == "float";
      bool associative = false;
      for (std::size_t j = i + 1; j < tokens.size() && !endsWord(tokens[j].front()); ++j) {
        if (tokens[j].front() == '-' || tokens[j].front() == '+') {
          numeric = numeric || tokens[j].find_first_of("iEF") != std::string::npos;
          associative = associative || tokens[j].find('A') != std::string::npos;
          continue;
        }
        WordShape shape = shapeOf(tokens[j]);
        if (shape.name.empty()) continue;
        if (numeric) d.numeric.insert(shape.name);
        if (associative) d.associative.insert(shape.name);
      }
    }
    return d;
  }
};

// The simple command being read in one command frame: its finished words and
// the word under way, quotes removed.
struct Words {
  std::vector<std::string> done;
  std::string current;
  bool started = false;
  bool doubleBracket = false;
  bool redirectTarget = false;              // the word under way follows "<", ">" or "<<<"
  std::optional<std::string> arrayLiteral;  // inside "name=( … )": the array's name

  void add(char c) {
    current += c;
    started = true;
  }
  void endWord() {
    if (!started) return;
    started = false;
    if (redirectTarget) {  // a file or descriptor, not an argument of the command
      redirectTarget = false;
      current.clear();
      return;
    }
    if (current == "[[") doubleBracket = true;
    if (current == "]]") doubleBracket = false;
    if (!(done.empty() && isReservedWord(current))) done.push_back(current);
    current.clear();
  }
  void endCommand() {
    endWord();
    done.clear();
    doubleBracket = false;
  }
  // The index of the command's name: its first word that is not an assignment.
  std::optional<std::size_t> commandIndex() const {
    for (std::size_t i = 0; i < done.size(); ++i) {
      if (!shapeOf(done[i]).assignment) return i;
    }
    return std::nullopt;
  }
};

// Marks a substitution or expansion inside a word: its text is not known here.
constexpr char expansionMark = '\x02';
constexpr char placeholderMark = '\x01';

class Binder {
 public:
  Binder(std::string_view text, const FlowExecutionContext& context, const FlowTimeZone& timeZone, Family family)
      : text_(text),
        context_(context),
        timeZone_(timeZone),
        family_(family),
        dialect_(Dialect::of(family)),
        declarations_(Declarations::of(text)),
        placeholders_(FlowTemplateEngine::placeholders(text)) {}

  FlowShellTemplate::Bound run() {
    std::size_t i = 0;
    while (i < text_.size()) i = step(i);
    bound_.script = std::move(out_);
    return std::move(bound_);
  }

 private:
  struct FrameState {
    explicit FrameState(Frame f) : frame(f) {}
    Frame frame;
    int depth = 0;            // open parentheses (arithmetic) or brackets (subscripts)
    bool closesAtBracket = false;  // "$[ … ]" and zsh's "$a[ … ]"
    Param param = Param::name;
    std::string paramName;
    bool quoted = false;      // opened inside double quotes
    Words words;
  };

  const FlowTemplateEngine::Placeholder* placeholderAt(std::size_t i) {
    while (next_ < placeholders_.size() && placeholders_[next_].begin < i) ++next_;
    return next_ < placeholders_.size() && placeholders_[next_].begin == i ? &placeholders_[next_] : nullptr;
  }

  FrameState& state() { return stack_.back(); }
  Frame top() const { return stack_.back().frame; }
  void push(Frame f) {
    FrameState s(f);
    s.quoted = top() == Frame::doubleQuote || top() == Frame::hereBody || (top() == Frame::parameter && state().quoted);
    stack_.push_back(std::move(s));
  }
  void pop() {
    if (stack_.size() > 1) stack_.pop_back();
  }
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  // The words of the command that the reader is in, or none inside an arithmetic
  // or parameter expansion.
  Words* words() {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (isCommandFrame(it->frame)) return &it->words;
      if (!isQuoteFrame(it->frame)) return nullptr;
    }
    return nullptr;
  }
  void addToWord(char c) {
    if (Words* w = words()) w->add(c);
  }

  // Copies `count` characters and returns the next index.
  std::size_t copy(std::size_t i, std::size_t count) {
    count = std::min(count, text_.size() - i);
    out_.append(text_.substr(i, count));
    return i + count;
  }
  std::size_t copyInWord(std::size_t i) {
    addToWord(text_[i]);
    return copy(i, 1);
  }

  // A backslash and the character it escapes, unless that character begins a
  // placeholder, which is then bound as usual. A backslash before a line break
  // joins the lines.
  std::size_t copyEscape(std::size_t i) {
    if (placeholderAt(i + 1)) return copy(i, 1);
    if (at(i + 1) != '\n') addToWord(at(i + 1));
    return copy(i, 2);
  }

  std::string variableFor(const FlowTemplateEngine::Placeholder& p, std::string& value) {
    std::string expression(p.expression);
    auto known = names_.find(expression);
    value = FlowTemplateEngine::evaluateExpression(p.expression, context_, timeZone_);
    if (known != names_.end()) return known->second;
    std::string name = std::string(FlowShellTemplate::variablePrefix) + std::to_string(names_.size() + 1);
    names_.emplace(expression, name);
    bound_.variables.emplace(name, value);
    return name;
  }

  // The word after the one the placeholder stands in, quotes removed.
  std::string nextWord(std::size_t from) const {
    std::size_t i = from;
    while (i < text_.size() && !endsWord(text_[i])) ++i;
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
    std::string word;
    for (; i < text_.size() && !endsWord(text_[i]); ++i) {
      if (text_[i] != '"' && text_[i] != '\'') word += text_[i];
    }
    return word;
  }

  Slot subscriptSlot(const std::string& arrayName) const {
    return declarations_.associative.contains(arrayName) ? Slot::data : Slot::arithmetic;
  }

  // The place of a placeholder that stands in a word of a command.
  Slot commandSlot(const Words& w, std::size_t end) const {
    if (w.redirectTarget) return Slot::data;
    const WordShape shape = shapeOf(w.current);
    if (w.arrayLiteral) {
      if (declarations_.numeric.contains(*w.arrayLiteral)) return Slot::arithmetic;
      if (!w.current.empty() && w.current.front() == '[' && w.current.find(']') == std::string::npos) {
        return subscriptSlot(*w.arrayLiteral);
      }
      return Slot::data;
    }
    const std::string previous = w.done.empty() ? "" : w.done.back();
    if (w.doubleBracket) {
      if (isArithmeticOperator(previous) || isArithmeticOperator(nextWord(end))) return Slot::arithmetic;
      if (previous == "-v" || previous == "-R") return Slot::name;
      return Slot::data;
    }
    const auto commandIndex = w.commandIndex();
    if (!commandIndex) {  // an assignment before the command, or the command's name
      if (shape.openSubscript) return subscriptSlot(shape.name);
      if (shape.assignment && declarations_.numeric.contains(shape.name)) return Slot::arithmetic;
      return Slot::data;
    }
    const std::string& command = w.done[*commandIndex];
    const std::size_t position = w.done.size() - *commandIndex;  // 1 for the first argument
    const bool option = !w.current.empty() && (w.current.front() == '-' || w.current.front() == '+');
    if (command == "let") return Slot::arithmetic;
    if (isDeclaration(command)) {
      if (shape.openSubscript) return subscriptSlot(shape.name);
      if (shape.assignment) {
        // An integer's value is evaluated; a name reference's value (-n) is a name.
        bool numeric = command == "integer" || command == "float" || declarations_.numeric.contains(shape.name);
        bool reference = false;
        for (std::size_t j = *commandIndex + 1; j < w.done.size(); ++j) {
          const auto& word = w.done[j];
          if (word.empty() || (word.front() != '-' && word.front() != '+')) continue;
          numeric = numeric || word.find_first_of("iEF") != std::string::npos;
          reference = reference || word.find('n') != std::string::npos;
        }
        if (numeric) return Slot::arithmetic;
        return reference ? Slot::name : Slot::data;
      }
      return option ? Slot::data : Slot::name;
    }
    if (command == "unset") {
      if (shape.openSubscript) return Slot::arithmetic;
      return option ? Slot::data : Slot::name;
    }
    if (command == "read") {
      if (previous == "-t" || previous == "-n" || previous == "-N" || previous == "-u") return Slot::arithmetic;
      if (previous == "-p" || previous == "-d" || previous == "-i" || previous == "-P") return Slot::data;
      if (shape.openSubscript) return Slot::arithmetic;
      return option ? Slot::data : Slot::name;
    }
    if (command == "getopts" && position == 2) return shape.openSubscript ? Slot::arithmetic : Slot::name;
    if (command == "printf" && previous == "-v") return shape.openSubscript ? Slot::arithmetic : Slot::name;
    if (command == "test" || command == "[") {
      if (dialect_.testArithmetic && (isArithmeticOperator(previous) || isArithmeticOperator(nextWord(end)))) {
        return Slot::arithmetic;
      }
      if (previous == "-v") return Slot::name;
      return Slot::data;
    }
    if ((command == "shift" || command == "ulimit") && dialect_.testArithmetic) return Slot::arithmetic;
    return Slot::data;
  }

  // The place of a placeholder: decided by the nearest frame that is not a quote,
  // since quotes do not keep arithmetic from evaluating a value.
  Slot slotOf(std::size_t end) {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (isQuoteFrame(it->frame)) continue;
      if (it->frame == Frame::hereBody) return Slot::data;
      if (it->frame == Frame::arithmetic) return Slot::arithmetic;
      if (it->frame == Frame::parameter) {
        switch (it->param) {
          case Param::subscript: return subscriptSlot(it->paramName);
          case Param::word: return Slot::data;
          default: return Slot::arithmetic;
        }
      }
      return commandSlot(it->words, end);
    }
    return Slot::data;
  }

  std::size_t bindPlaceholder(const FlowTemplateEngine::Placeholder& p) {
    std::string value;
    std::string ref = "${" + variableFor(p, value) + "}";
    if (comment_) {
      out_ += '"' + ref + '"';
      return p.end;
    }
    const Slot slot = slotOf(p.end);
    if (slot == Slot::arithmetic && !isPlainNumber(value)) {
      throw FlowExecutionError::shellPlaceholderUnsafe(std::string(p.expression), Place::arithmetic);
    }
    if (slot == Slot::name && !isPlainName(value)) {
      throw FlowExecutionError::shellPlaceholderUnsafe(std::string(p.expression), Place::variableName);
    }
    addToWord(placeholderMark);
    switch (top()) {
      case Frame::command:
      case Frame::paren:
      case Frame::backtick: out_ += '"' + ref + '"'; break;
      case Frame::doubleQuote:
      case Frame::hereBody: out_ += ref; break;
      case Frame::singleQuote: out_ += "'\"" + ref + "\"'"; break;
      case Frame::ansiQuote: out_ += "'\"" + ref + "\"$'"; break;
      case Frame::arithmetic: out_ += ref; break;  // a plain number: quotes are not allowed here everywhere
      case Frame::parameter:
        if (slot == Slot::arithmetic) out_ += ref;
        else out_ += state().quoted && state().param == Param::word ? ref : '"' + ref + '"';
        break;
    }
    return p.end;
  }

  std::size_t step(std::size_t i) {
    if (const auto* p = placeholderAt(i)) return bindPlaceholder(*p);
    const char c = text_[i];
    if (comment_) {
      if (c != '\n') return copy(i, 1);
      comment_ = false;
      if (Words* w = words()) w->endCommand();
      return newline(i);
    }
    switch (top()) {
      case Frame::singleQuote:
        if (c == '\'') {
          pop();
          return copy(i, 1);
        }
        return copyInWord(i);
      case Frame::ansiQuote:
        if (c == '\\') return copyEscape(i);
        if (c == '\'') {
          pop();
          return copy(i, 1);
        }
        return copyInWord(i);
      case Frame::doubleQuote:
        if (c == '\\') return copyEscape(i);
        if (c == '"') {
          pop();
          return copy(i, 1);
        }
        if (c == '`') {
          addToWord(expansionMark);
          push(Frame::backtick);
          return copy(i, 1);
        }
        if (c == '$') return dollar(i);
        return copyInWord(i);
      case Frame::hereBody:
        if (c == '\\') return copyEscape(i);
        if (c == '`') {
          push(Frame::backtick);
          return copy(i, 1);
        }
        if (c == '$') return dollar(i);
        return copy(i, 1);
      case Frame::arithmetic:
        return arithmetic(i);
      case Frame::parameter:
        return parameter(i);
      case Frame::command:
      case Frame::paren:
      case Frame::backtick:
        return command(i);
    }
    return copy(i, 1);
  }

  std::size_t dollar(std::size_t i) {
    addToWord(expansionMark);
    if (at(i + 1) == '(' && at(i + 2) == '(') {
      push(Frame::arithmetic);
      return copy(i, 3);
    }
    if (at(i + 1) == '(') {
      push(Frame::paren);
      return copy(i, 2);
    }
    if (at(i + 1) == '[') {  // the old form of $(( … ))
      push(Frame::arithmetic);
      state().closesAtBracket = true;
      return copy(i, 2);
    }
    if (at(i + 1) == '{') {
      push(Frame::parameter);
      return copy(i, 2);
    }
    if (at(i + 1) == '\'' && dialect_.ansiQuotes && (isCommandFrame(top()) || top() == Frame::parameter)) {
      push(Frame::ansiQuote);
      return copy(i, 2);
    }
    if (dialect_.bareSubscripts && isNameStart(at(i + 1))) {
      std::size_t j = i + 1;
      while (isNameChar(at(j))) ++j;
      if (at(j) == '[') {
        std::string name(text_.substr(i + 1, j - i - 1));
        std::size_t next = copy(i, j - i + 1);
        push(Frame::parameter);
        state().param = Param::subscript;
        state().paramName = std::move(name);
        state().depth = 1;
        state().closesAtBracket = true;
        return next;
      }
    }
    return copy(i, 1);
  }

  std::size_t arithmetic(std::size_t i) {
    const char c = text_[i];
    auto& s = state();
    if (c == '$') return dollar(i);
    if (s.closesAtBracket) {
      if (c == '[') ++s.depth;
      if (c == ']' && s.depth-- == 0) {
        pop();
      }
      return copy(i, 1);
    }
    if (c == '(') ++s.depth;
    if (c == ')') {
      if (s.depth == 0 && at(i + 1) == ')') {
        pop();
        return copy(i, 2);
      }
      if (s.depth > 0) --s.depth;
    }
    return copy(i, 1);
  }

  std::size_t parameter(std::size_t i) {
    const char c = text_[i];
    auto& s = state();
    switch (s.param) {
      case Param::name:
      case Param::afterName:
        if (c == '}') {
          pop();
          return copy(i, 1);
        }
        if (c == '[') {
          s.param = Param::subscript;
          s.depth = 1;
          return copy(i, 1);
        }
        if (c == ':') {
          const char n = at(i + 1);
          if (n == '-' || n == '=' || n == '+' || n == '?') {
            s.param = Param::word;
            return copy(i, 2);
          }
          s.param = Param::offset;
          return copy(i, 1);
        }
        if (s.param == Param::name) {
          if (c == '(' && s.paramName.empty() && family_ == Family::zsh) {
            s.param = Param::flags;
            return copy(i, 1);
          }
          if (s.paramName.empty() && (c == '#' || c == '!') && at(i + 1) != '}') return copy(i, 1);
          if (isNameChar(c) || (s.paramName.empty() && std::string_view("@*?$-#!").find(c) != std::string_view::npos)) {
            s.paramName += c;
            return copy(i, 1);
          }
        }
        s.param = Param::word;
        return parameter(i);
      case Param::flags:
        if (c == ')') s.param = Param::name;
        return copy(i, 1);
      case Param::subscript:
        if (c == '[') ++s.depth;
        if (c == ']' && --s.depth == 0) {
          if (s.closesAtBracket) pop(); else s.param = Param::afterName;
          return copy(i, 1);
        }
        return inExpansion(i);
      case Param::offset:
        if (c == '}') {
          pop();
          return copy(i, 1);
        }
        return inExpansion(i);
      case Param::word:
        if (c == '}') {
          pop();
          return copy(i, 1);
        }
        if (c == '\'' && s.quoted) return copy(i, 1);  // a plain character inside "…"
        return inExpansion(i);
    }
    return copy(i, 1);
  }

  // Quotes, escapes and nested expansions inside a parameter expansion.
  std::size_t inExpansion(std::size_t i) {
    switch (text_[i]) {
      case '\\': return copyEscape(i);
      case '"': push(Frame::doubleQuote); return copy(i, 1);
      case '\'': push(Frame::singleQuote); return copy(i, 1);
      case '`': push(Frame::backtick); return copy(i, 1);
      case '$': return dollar(i);
      default: return copy(i, 1);
    }
  }

  std::size_t command(std::size_t i) {
    const char c = text_[i];
    Words& w = state().words;
    switch (c) {
      case '\\': return copyEscape(i);
      case '\'': w.started = true; push(Frame::singleQuote); return copy(i, 1);
      case '"': w.started = true; push(Frame::doubleQuote); return copy(i, 1);
      case '`':
        if (top() == Frame::backtick) {
          w.endCommand();
          pop();
        } else {
          w.add(expansionMark);
          push(Frame::backtick);
        }
        return copy(i, 1);
      case '$': return dollar(i);
      case '(':
        // "((" opens an arithmetic command in bash, zsh and ksh, which evaluate the
        // expanded text as an expression (array subscripts in it run commands):
        // the same rule as "$((". A plain sh reads two subshells, which its
        // standard says to write "( (" for this very reason.
        if (at(i + 1) == '(') {
          w.endCommand();
          push(Frame::arithmetic);
          return copy(i, 2);
        }
        if (WordShape shape = shapeOf(w.current); shape.assignment && w.current.back() == '=') {
          std::string name = shape.name;
          push(Frame::paren);
          state().words.arrayLiteral = std::move(name);
          return copy(i, 1);
        }
        w.endCommand();
        push(Frame::paren);
        return copy(i, 1);
      case ')':
        w.endCommand();
        if (top() == Frame::paren) pop();
        return copy(i, 1);
      case '#':
        if (i == 0 || endsWord(text_[i - 1])) {
          comment_ = true;
          return copy(i, 1);
        }
        return copyInWord(i);
      case '<':
        w.endWord();
        if (at(i + 1) == '<' && at(i + 2) != '<') return hereDocumentOperator(i);
        w.redirectTarget = true;
        return copy(i, at(i + 1) == '<' ? 3 : 1);
      case '\n':
        w.endCommand();
        return newline(i);
      case ';':
      case '&':
      case '|':
        if (w.doubleBracket) w.endWord(); else w.endCommand();
        return copy(i, 1);
      case '>':
        w.endWord();
        w.redirectTarget = true;
        return copy(i, 1);
      case ' ':
      case '\t':
        w.endWord();
        return copy(i, 1);
      default: return copyInWord(i);
    }
  }

  // "<<", "<<-" and the delimiter word.
  std::size_t hereDocumentOperator(std::size_t i) {
    std::size_t j = copy(i, 2);
    HereDocument doc;
    if (at(j) == '-') {
      doc.stripTabs = true;
      j = copy(j, 1);
    }
    while (at(j) == ' ' || at(j) == '\t') j = copy(j, 1);
    std::string delimiter;
    std::string alternative;  // the same read by a shell without $'…'
    bool ansi = false;
    while (j < text_.size() && !endsWord(text_[j])) {
      const char c = text_[j];
      if (c == '\\' && at(j + 1) == '\n') {  // a line continuation, not a quote
        j = copy(j, 2);
        continue;
      }
      if (c == '$' && at(j + 1) == '\'') {
        ansi = true;
        doc.quoted = true;
        alternative += '$';
        j = copy(j, 1);
        continue;
      }
      if (c == '\'' || c == '"') {
        doc.quoted = true;
        std::size_t close = text_.find(c, j + 1);
        if (close == std::string_view::npos) close = text_.size();
        delimiter.append(text_.substr(j + 1, close - j - 1));
        alternative.append(text_.substr(j + 1, close - j - 1));
        j = copy(j, close - j + 1);
      } else if (c == '\\') {
        doc.quoted = true;
        if (j + 1 < text_.size()) {
          delimiter += text_[j + 1];
          alternative += text_[j + 1];
        }
        j = copy(j, 2);
      } else {
        delimiter += c;
        alternative += c;
        j = copy(j, 1);
      }
    }
    if (ansi && !dialect_.ansiQuotes) std::swap(delimiter, alternative);
    doc.delimiters.push_back(delimiter);
    if (ansi && dialect_.bothDelimiters) doc.delimiters.push_back(alternative);
    if (!delimiter.empty()) pending_.push_back(std::move(doc));
    return j;
  }

  // A line break of the command text; the bodies of the here-documents opened on
  // that line follow it.
  std::size_t newline(std::size_t i) {
    std::size_t pos = copy(i, 1);
    if (!isCommandFrame(top())) return pos;
    for (const auto& doc : pending_) pos = hereDocumentBody(pos, doc);
    pending_.clear();
    return pos;
  }

  std::size_t lineEnd(std::size_t pos) const {
    std::size_t eol = text_.find('\n', pos);
    if (eol == std::string_view::npos) eol = text_.size();
    // A placeholder may hold a line break; its line ends after it.
    for (const auto& p : placeholders_) {
      if (p.begin >= pos && p.begin < eol && p.end > eol) {
        eol = text_.find('\n', p.end);
        if (eol == std::string_view::npos) eol = text_.size();
      }
    }
    return eol;
  }

  static bool isDelimiterLine(std::string_view line, const HereDocument& doc, bool onlyFirst) {
    if (doc.stripTabs) line = withoutLeadingTabs(line);
    if (onlyFirst) return line == doc.delimiters.front();
    return std::find(doc.delimiters.begin(), doc.delimiters.end(), line) != doc.delimiters.end();
  }

  std::size_t hereDocumentBody(std::size_t pos, const HereDocument& doc) {
    if (!doc.quoted) return unquotedBody(pos, doc);
    while (pos < text_.size()) {
      std::size_t eol = lineEnd(pos);
      std::string_view line = text_.substr(pos, eol - pos);
      bool last = isDelimiterLine(line, doc, true);
      if (last) {
        out_.append(line);
      } else {
        hereDocumentLine(pos, eol, doc);
      }
      pos = eol;
      if (pos < text_.size()) pos = copy(pos, 1);
      if (last) break;
    }
    return pos;
  }

  // Expansions work in an unquoted body, so its placeholders are judged for their
  // places as in a double-quoted string.
  std::size_t unquotedBody(std::size_t pos, const HereDocument& doc) {
    const std::size_t depth = stack_.size();
    push(Frame::hereBody);
    while (pos < text_.size()) {
      std::size_t eol = lineEnd(pos);
      if (stack_.size() == depth + 1 && isDelimiterLine(text_.substr(pos, eol - pos), doc, true)) {
        pos = copy(pos, eol - pos);
        if (pos < text_.size()) pos = copy(pos, 1);
        break;
      }
      while (pos < eol) pos = step(pos);
      if (pos < text_.size()) pos = copy(pos, 1);
    }
    stack_.resize(depth, FrameState(Frame::command));
    return pos;
  }

  void hereDocumentLine(std::size_t pos, std::size_t eol, const HereDocument& doc) {
    std::string rendered;
    const FlowTemplateEngine::Placeholder* first = nullptr;
    while (pos < eol) {
      const auto* p = placeholderAt(pos);
      if (!p) {
        rendered += text_[pos++];
        continue;
      }
      if (!first) first = p;
      std::string value;
      variableFor(*p, value);
      rendered += value;  // nothing expands in a quoted body, so the value itself goes in
      pos = p->end;
    }
    // The line as the shell will read it must not end the document early: the
    // author's own text is not the delimiter, so a value made it one, alone or
    // together with the text around it.
    if (first && endsHereDocument(rendered, doc)) {
      throw FlowExecutionError::shellPlaceholderUnsafe(std::string(first->expression), Place::hereDocument,
                                                       doc.delimiters.front());
    }
    out_ += rendered;
  }

  static bool endsHereDocument(std::string_view text, const HereDocument& doc) {
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      if (isDelimiterLine(text.substr(start, end - start), doc, false)) return true;
      start = end + 1;
    }
    return false;
  }

  std::string_view text_;
  const FlowExecutionContext& context_;
  const FlowTimeZone& timeZone_;
  Family family_;
  Dialect dialect_;
  Declarations declarations_;
  std::vector<FlowTemplateEngine::Placeholder> placeholders_;
  std::size_t next_ = 0;
  std::vector<FrameState> stack_{FrameState(Frame::command)};
  bool comment_ = false;
  std::vector<HereDocument> pending_;
  std::map<std::string, std::string> names_;  // expression -> variable
  std::string out_;
  FlowShellTemplate::Bound bound_;
};

// Shell names as installed; a link or a copy under one of these names counts.
std::optional<Family> familyNamed(std::string_view name) {
  static const std::pair<std::string_view, Family> names[] = {
      {"bash", Family::bash},   {"rbash", Family::bash}, {"zsh", Family::zsh},    {"rzsh", Family::zsh},
      {"ksh93", Family::ksh93}, {"ksh", Family::ksh93},  {"rksh93", Family::ksh93}, {"rksh", Family::ksh93},
      {"mksh", Family::mksh},   {"lksh", Family::mksh},  {"pdksh", Family::mksh}, {"mksh-static", Family::mksh},
      {"posh", Family::posh},   {"yash", Family::yash},  {"dash", Family::dash},  {"ash", Family::ash},
      {"sh", Family::sh},
  };
  for (const auto& [known, family] : names) {
    if (name == known) return family;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FlowShellFamily> FlowShellTemplate::family(std::string_view shellPath) {
  namespace fs = std::filesystem;
  const fs::path given{std::string(shellPath)};
  std::error_code error;
  const fs::path resolved = fs::canonical(given, error);
  const std::string name = (error ? given : resolved).filename().string();
  if (name == "busybox") {
    // Busybox runs the applet named by the path it was started as.
    const std::string applet = given.filename().string();
    if (applet == "sh" || applet == "ash" || applet == "hush") return Family::ash;
    return std::nullopt;
  }
  if (auto family = familyNamed(name)) {
    // A generic "sh" that is a link to a known shell is that shell.
    return family;
  }
  return std::nullopt;
}

FlowShellTemplate::Bound FlowShellTemplate::bind(std::string_view scriptTemplate, const FlowExecutionContext& context,
                                                 const FlowTimeZone& timeZone, FlowShellFamily shell) {
  return Binder(scriptTemplate, context, timeZone, shell).run();
}

}  // namespace zivuzove
