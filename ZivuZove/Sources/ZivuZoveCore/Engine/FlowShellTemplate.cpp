#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <filesystem>
#include <vector>

namespace zivuzove {
namespace {

enum class Frame { command, paren, backtick, arithmetic, doubleQuote, singleQuote, ansiQuote };

struct HereDocument {
  std::string delimiter;
  bool quoted = false;     // <<'EOF': the body is literal, nothing expands in it
  bool stripTabs = false;  // <<-EOF
};

bool isCommandFrame(Frame f) { return f == Frame::command || f == Frame::paren || f == Frame::backtick; }

bool endsWord(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
         c == '<' || c == '>';
}

std::string_view withoutLeadingTabs(std::string_view line) {
  while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
  return line;
}

// A number, possibly signed, with blanks around it, or nothing at all: the only
// values that an arithmetic expansion evaluates without running anything.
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

bool isArithmeticTestOperator(std::string_view word) {
  return word == "-eq" || word == "-ne" || word == "-lt" || word == "-le" || word == "-gt" || word == "-ge";
}

bool isBlankOrQuote(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; }

// Whether the placeholder at [begin, end) is an operand of an integer comparison
// such as "-eq": inside "[[ … ]]" bash evaluates such an operand as an arithmetic
// expression, quoted or not, and array subscripts in it run commands.
bool isArithmeticTestOperand(std::string_view text, std::size_t begin, std::size_t end) {
  std::size_t before = begin;
  while (before > 0 && isBlankOrQuote(text[before - 1])) --before;
  if (before >= 3 && isArithmeticTestOperator(text.substr(before - 3, 3)) &&
      (before == 3 || text[before - 4] == ' ' || text[before - 4] == '\t')) {
    return true;
  }
  std::size_t after = end;
  while (after < text.size() && isBlankOrQuote(text[after])) ++after;
  return after + 3 <= text.size() && isArithmeticTestOperator(text.substr(after, 3)) &&
         (after + 3 == text.size() || text[after + 3] == ' ' || text[after + 3] == '\t');
}

class Binder {
 public:
  Binder(std::string_view text, const FlowExecutionContext& context, const icu::TimeZone& timeZone)
      : text_(text), context_(context), timeZone_(timeZone), placeholders_(FlowTemplateEngine::placeholders(text)) {}

  FlowShellTemplate::Bound run() {
    std::size_t i = 0;
    while (i < text_.size()) i = step(i);
    bound_.script = std::move(out_);
    return std::move(bound_);
  }

 private:
  struct FrameState {
    Frame frame;
    int depth = 0;  // open parentheses inside an arithmetic expansion
  };

  const FlowTemplateEngine::Placeholder* placeholderAt(std::size_t i) {
    while (next_ < placeholders_.size() && placeholders_[next_].begin < i) ++next_;
    return next_ < placeholders_.size() && placeholders_[next_].begin == i ? &placeholders_[next_] : nullptr;
  }

  Frame top() const { return stack_.back().frame; }
  void push(Frame f) { stack_.push_back({f}); }
  void pop() {
    if (stack_.size() > 1) stack_.pop_back();
  }
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  // Copies `count` characters and returns the next index.
  std::size_t copy(std::size_t i, std::size_t count) {
    count = std::min(count, text_.size() - i);
    out_.append(text_.substr(i, count));
    return i + count;
  }

  // A backslash and the character it escapes, unless that character begins a
  // placeholder, which is then bound as usual.
  std::size_t copyEscape(std::size_t i) {
    if (placeholderAt(i + 1)) return copy(i, 1);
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

  std::size_t bindPlaceholder(const FlowTemplateEngine::Placeholder& p) {
    std::string value;
    std::string ref = "${" + variableFor(p, value) + "}";
    if (comment_) {
      out_ += '"' + ref + '"';
      return p.end;
    }
    if (top() != Frame::singleQuote && top() != Frame::ansiQuote && !isPlainNumber(value) &&
        isArithmeticTestOperand(text_, p.begin, p.end)) {
      throw FlowExecutionError::shellPlaceholderUnsafe(std::string(p.expression), "");
    }
    switch (top()) {
      case Frame::command:
      case Frame::paren:
      case Frame::backtick: out_ += '"' + ref + '"'; break;
      case Frame::doubleQuote: out_ += ref; break;
      case Frame::singleQuote: out_ += "'\"" + ref + "\"'"; break;
      case Frame::ansiQuote: out_ += "'\"" + ref + "\"$'"; break;
      case Frame::arithmetic:
        // Quotes are not allowed here in every shell, and an arithmetic expansion
        // evaluates what it is given: only a number may go in.
        if (!isPlainNumber(value)) {
          throw FlowExecutionError::shellPlaceholderUnsafe(std::string(p.expression), "");
        }
        out_ += ref;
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
      return newline(i);
    }
    switch (top()) {
      case Frame::singleQuote:
        if (c == '\'') pop();
        return copy(i, 1);
      case Frame::ansiQuote:
        if (c == '\\') return copyEscape(i);
        if (c == '\'') pop();
        return copy(i, 1);
      case Frame::doubleQuote:
        if (c == '\\') return copyEscape(i);
        if (c == '"') {
          pop();
          return copy(i, 1);
        }
        if (c == '`') {
          push(Frame::backtick);
          return copy(i, 1);
        }
        if (c == '$') return dollar(i);
        return copy(i, 1);
      case Frame::arithmetic:
        return arithmetic(i);
      case Frame::command:
      case Frame::paren:
      case Frame::backtick:
        return command(i);
    }
    return copy(i, 1);
  }

  std::size_t dollar(std::size_t i) {
    if (at(i + 1) == '(' && at(i + 2) == '(') {
      push(Frame::arithmetic);
      return copy(i, 3);
    }
    if (at(i + 1) == '(') {
      push(Frame::paren);
      return copy(i, 2);
    }
    if (at(i + 1) == '\'' && isCommandFrame(top())) {
      push(Frame::ansiQuote);
      return copy(i, 2);
    }
    return copy(i, 1);
  }

  std::size_t arithmetic(std::size_t i) {
    const char c = text_[i];
    auto& state = stack_.back();
    if (c == '$') return dollar(i);
    if (c == '(') ++state.depth;
    if (c == ')') {
      if (state.depth == 0 && at(i + 1) == ')') {
        pop();
        return copy(i, 2);
      }
      if (state.depth > 0) --state.depth;
    }
    return copy(i, 1);
  }

  std::size_t command(std::size_t i) {
    const char c = text_[i];
    switch (c) {
      case '\\': return copyEscape(i);
      case '\'': push(Frame::singleQuote); return copy(i, 1);
      case '"': push(Frame::doubleQuote); return copy(i, 1);
      case '`':
        if (top() == Frame::backtick) pop(); else push(Frame::backtick);
        return copy(i, 1);
      case '$': return dollar(i);
      case '(':
        // "((" opens an arithmetic command in bash, zsh and ksh, which evaluate the
        // expanded text as an expression (array subscripts in it run commands):
        // the same rule as "$((". A plain sh reads two subshells, which its
        // standard says to write "( (" for this very reason.
        if (at(i + 1) == '(') {
          push(Frame::arithmetic);
          return copy(i, 2);
        }
        push(Frame::paren);
        return copy(i, 1);
      case ')':
        if (top() == Frame::paren) pop();
        return copy(i, 1);
      case '#':
        if (i == 0 || endsWord(text_[i - 1])) comment_ = true;
        return copy(i, 1);
      case '<':
        if (at(i + 1) == '<') return hereDocumentOperator(i);
        return copy(i, 1);
      case '\n': return newline(i);
      default: return copy(i, 1);
    }
  }

  // "<<", "<<-" and the delimiter word; "<<<" is a here-string, not a document.
  std::size_t hereDocumentOperator(std::size_t i) {
    if (at(i + 2) == '<') return copy(i, 3);
    std::size_t j = copy(i, 2);
    HereDocument doc;
    if (at(j) == '-') {
      doc.stripTabs = true;
      j = copy(j, 1);
    }
    while (at(j) == ' ' || at(j) == '\t') j = copy(j, 1);
    while (j < text_.size() && !endsWord(text_[j])) {
      const char c = text_[j];
      if (c == '\'' || c == '"') {
        doc.quoted = true;
        std::size_t close = text_.find(c, j + 1);
        if (close == std::string_view::npos) close = text_.size();
        doc.delimiter.append(text_.substr(j + 1, close - j - 1));
        j = copy(j, close - j + 1);
      } else if (c == '\\') {
        doc.quoted = true;
        if (j + 1 < text_.size()) doc.delimiter += text_[j + 1];
        j = copy(j, 2);
      } else {
        doc.delimiter += c;
        j = copy(j, 1);
      }
    }
    if (!doc.delimiter.empty()) pending_.push_back(std::move(doc));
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

  std::size_t hereDocumentBody(std::size_t pos, const HereDocument& doc) {
    while (pos < text_.size()) {
      std::size_t eol = lineEnd(pos);
      std::string_view line = text_.substr(pos, eol - pos);
      bool last = (doc.stripTabs ? withoutLeadingTabs(line) : line) == doc.delimiter;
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
      std::string name = variableFor(*p, value);
      // Nothing expands in a quoted body, so the value itself goes in.
      rendered += doc.quoted ? value : "${" + name + "}";
      pos = p->end;
    }
    // The line as the shell will read it must not end the document early: the
    // author's own text is not the delimiter, so a value made it one, alone or
    // together with the text around it.
    if (doc.quoted && first && endsHereDocument(rendered, doc)) {
      throw FlowExecutionError::shellPlaceholderUnsafe(std::string(first->expression), doc.delimiter);
    }
    out_ += rendered;
  }

  static bool endsHereDocument(std::string_view text, const HereDocument& doc) {
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if ((doc.stripTabs ? withoutLeadingTabs(line) : line) == doc.delimiter) return true;
      start = end + 1;
    }
    return false;
  }

  std::string_view text_;
  const FlowExecutionContext& context_;
  const icu::TimeZone& timeZone_;
  std::vector<FlowTemplateEngine::Placeholder> placeholders_;
  std::size_t next_ = 0;
  std::vector<FrameState> stack_{{Frame::command}};
  bool comment_ = false;
  std::vector<HereDocument> pending_;
  std::map<std::string, std::string> names_;  // expression -> variable
  std::string out_;
  FlowShellTemplate::Bound bound_;
};

}  // namespace

bool FlowShellTemplate::isPOSIXShell(std::string_view shellPath) {
  std::string name = std::filesystem::path(std::string(shellPath)).filename().string();
  return name == "sh" || name == "bash" || name == "zsh" || name == "dash" || name == "ksh";
}

FlowShellTemplate::Bound FlowShellTemplate::bind(std::string_view scriptTemplate, const FlowExecutionContext& context,
                                                 const icu::TimeZone& timeZone) {
  return Binder(scriptTemplate, context, timeZone).run();
}

}  // namespace zivuzove
