#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"

#include <algorithm>

namespace zivuzove {
namespace {

using Frame = FlowShellFrame;
using Param = FlowShellParameterPart;
using Placeholder = FlowTemplateEngine::Placeholder;

struct HereDocument {
  std::vector<std::string> delimiters;  // the first one ends the body; any of them ends it early
  bool quoted = false;                  // <<'EOF': the body is literal, nothing expands in it
  bool stripTabs = false;               // <<-EOF
  std::vector<std::string> reader;      // the words of the command that reads the body
};

bool isCommandFrame(Frame f) { return f == Frame::command || f == Frame::paren || f == Frame::backtick; }
bool isQuoteFrame(Frame f) { return f == Frame::doubleQuote || f == Frame::singleQuote || f == Frame::ansiQuote; }

bool isReservedWord(std::string_view word) {
  return word == "if" || word == "then" || word == "else" || word == "elif" || word == "fi" || word == "do" ||
         word == "done" || word == "while" || word == "until" || word == "!" || word == "{" || word == "}" ||
         word == "time";
}

std::string_view withoutLeadingTabs(std::string_view line) {
  while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
  return line;
}

// "name=" or "name+=" or "name[…]=" at the start of a word.
bool startsAssignment(std::string_view word, std::string& name) {
  std::size_t i = 0;
  while (i < word.size() && (i == 0 ? flowShellIsNameStart(word[i]) : flowShellIsNameChar(word[i]))) ++i;
  if (i == 0) return false;
  name = std::string(word.substr(0, i));
  if (i < word.size() && word[i] == '[') {
    const std::size_t close = word.find(']', i);
    if (close == std::string_view::npos) return false;
    i = close + 1;
  }
  if (i < word.size() && word[i] == '+') ++i;
  return i + 1 == word.size() && word[i] == '=';
}

class Reader {
 public:
  Reader(std::string_view text, FlowShellDialect dialect, const FlowShellLexer::Handler& handler,
         const std::function<void(const Placeholder&, const std::string&)>& refuse)
      : text_(text),
        dialect_(dialect),
        handler_(handler),
        refuse_(refuse),
        placeholders_(FlowTemplateEngine::placeholders(text)) {}

  std::string run() {
    std::size_t i = 0;
    while (i < text_.size()) i = step(i);
    return std::move(out_);
  }

 private:
  struct FrameState {
    explicit FrameState(Frame f) : frame(f) {}
    Frame frame;
    int depth = 0;                 // open parentheses (arithmetic) or brackets (subscripts)
    bool closesAtBracket = false;  // "$[ … ]" and zsh's "$a[ … ]"
    Param param = Param::name;
    char paramOperator = 0;
    std::string paramName;
    bool quoted = false;  // opened inside double quotes
    FlowShellWords words;
  };

  const Placeholder* placeholderAt(std::size_t i) {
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
  FlowShellWords* words() {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (isCommandFrame(it->frame)) return &it->words;
      if (!isQuoteFrame(it->frame)) return nullptr;
    }
    return nullptr;
  }
  void addToWord(char c) {
    if (FlowShellWords* w = words()) w->add(c);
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

  // A backslash and the character it escapes. Before a placeholder it escapes
  // nothing of the value: the handler writes it in a form that keeps it an
  // ordinary character there. A backslash before a line break joins the lines.
  std::size_t copyEscape(std::size_t i) {
    if (placeholderAt(i + 1)) {
      escaped_ = true;
      return i + 1;
    }
    if (at(i + 1) != '\n') addToWord(at(i + 1));
    return copy(i, 2);
  }

  // The word after the one the placeholder stands in, quotes removed.
  std::string nextWord(std::size_t from) const {
    std::size_t i = from;
    while (i < text_.size() && !flowShellEndsWord(text_[i])) ++i;
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
    std::string word;
    for (; i < text_.size() && !flowShellEndsWord(text_[i]); ++i) {
      if (text_[i] != '"' && text_[i] != '\'') word += text_[i];
    }
    return word;
  }

  FlowShellPlace placeOf(const Placeholder& p) {
    FlowShellPlace place;
    place.innermost = top();
    place.comment = comment_;
    place.escaped = std::exchange(escaped_, false);
    place.nextWord = nextWord(p.end);
    place.quotedParameter = top() == Frame::parameter && state().quoted;
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (isQuoteFrame(it->frame)) continue;
      place.context = it->frame;
      if (it->frame == Frame::parameter) {
        place.parameterName = it->paramName;
        place.parameterPart = it->param;
        place.parameterOperator = it->paramOperator;
      }
      if (it->frame == Frame::hereBody) place.reader = hereReader_;
      if (isCommandFrame(it->frame)) place.words = &it->words;
      break;
    }
    return place;
  }

  std::size_t bindPlaceholder(const Placeholder& p) {
    const FlowShellPlace place = placeOf(p);
    out_ += handler_(p, place);
    if (!comment_) addToWord(flowShellPlaceholderMark);
    return p.end;
  }

  std::size_t step(std::size_t i) {
    if (const auto* p = placeholderAt(i)) return bindPlaceholder(*p);
    const char c = text_[i];
    if (comment_) {
      if (c != '\n') return copy(i, 1);
      comment_ = false;
      if (FlowShellWords* w = words()) w->endCommand();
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
          addToWord(flowShellExpansionMark);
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
      case Frame::arithmetic: return arithmetic(i);
      case Frame::parameter: return parameter(i);
      case Frame::command:
      case Frame::paren:
      case Frame::backtick: return command(i);
    }
    return copy(i, 1);
  }

  std::size_t dollar(std::size_t i) {
    addToWord(flowShellExpansionMark);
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
    if (dialect_.bareSubscripts && flowShellIsNameStart(at(i + 1))) {
      std::size_t j = i + 1;
      while (flowShellIsNameChar(at(j))) ++j;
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
    if (c == '\\' && placeholderAt(i + 1)) return copyEscape(i);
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
            s.paramOperator = n;
            return copy(i, 2);
          }
          s.param = Param::offset;
          return copy(i, 1);
        }
        if (s.param == Param::name) {
          if (c == '(' && s.paramName.empty() && dialect_.parameterFlags) {
            s.param = Param::flags;
            return copy(i, 1);
          }
          if (s.paramName.empty() && (c == '#' || c == '!') && at(i + 1) != '}') return copy(i, 1);
          if (flowShellIsNameChar(c) ||
              (s.paramName.empty() && std::string_view("@*?$-#!").find(c) != std::string_view::npos)) {
            s.paramName += c;
            return copy(i, 1);
          }
        }
        s.param = Param::word;
        s.paramOperator = c;
        return parameter(i);
      case Param::flags:
        if (c == ')') s.param = Param::name;
        return copy(i, 1);
      case Param::subscript:
        if (c == '[') ++s.depth;
        if (c == ']' && --s.depth == 0) {
          if (s.closesAtBracket) pop();
          else s.param = Param::afterName;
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
    FlowShellWords& w = state().words;
    switch (c) {
      case '\\': return copyEscape(i);
      case '\'':
        w.started = true;
        push(Frame::singleQuote);
        return copy(i, 1);
      case '"':
        w.started = true;
        push(Frame::doubleQuote);
        return copy(i, 1);
      case '`':
        if (top() == Frame::backtick) {
          w.endCommand();
          pop();
        } else {
          w.add(flowShellExpansionMark);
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
        if (std::string name; startsAssignment(w.current, name)) {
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
        if (i == 0 || flowShellEndsWord(text_[i - 1])) {
          comment_ = true;
          return copy(i, 1);
        }
        return copyInWord(i);
      case '<':
        w.endWord();
        if (at(i + 1) == '<' && at(i + 2) != '<') return hereDocumentOperator(i, w);
        w.redirectTarget = true;
        w.hereString = at(i + 1) == '<';
        return copy(i, w.hereString ? 3 : 1);
      case '\n': w.endCommand(); return newline(i);
      case ';':
      case '&':
      case '|':
        if (w.doubleBracket) w.endWord();
        else w.endCommand();
        return copy(i, 1);
      case '>':
        w.endWord();
        w.redirectTarget = true;
        w.hereString = false;
        return copy(i, 1);
      case ' ':
      case '\t': w.endWord(); return copy(i, 1);
      default: return copyInWord(i);
    }
  }

  // "<<", "<<-" and the delimiter word.
  std::size_t hereDocumentOperator(std::size_t i, const FlowShellWords& w) {
    std::size_t j = copy(i, 2);
    HereDocument doc;
    doc.reader = w.done;
    if (at(j) == '-') {
      doc.stripTabs = true;
      j = copy(j, 1);
    }
    while (at(j) == ' ' || at(j) == '\t') j = copy(j, 1);
    std::string delimiter;
    std::string alternative;  // the same read by a shell without $'…'
    bool ansi = false;
    while (j < text_.size() && !flowShellEndsWord(text_[j])) {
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
    hereReader_ = doc.reader;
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
    const Placeholder* first = nullptr;
    while (pos < eol) {
      const auto* p = placeholderAt(pos);
      if (!p) {
        rendered += text_[pos++];
        continue;
      }
      if (!first) first = p;
      FlowShellPlace place;
      place.context = place.innermost = Frame::hereBody;
      place.literal = true;
      place.reader = doc.reader;
      rendered += handler_(*p, place);  // nothing expands in a quoted body, so the value itself goes in
      pos = p->end;
    }
    // The line as the shell will read it must not end the document early: the
    // author's own text is not the delimiter, so a value made it one, alone or
    // together with the text around it.
    if (first && endsHereDocument(rendered, doc)) refuse_(*first, doc.delimiters.front());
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
  FlowShellDialect dialect_;
  const FlowShellLexer::Handler& handler_;
  const std::function<void(const Placeholder&, const std::string&)>& refuse_;
  std::vector<Placeholder> placeholders_;
  std::size_t next_ = 0;
  std::vector<FrameState> stack_{FrameState(Frame::command)};
  bool comment_ = false;
  bool escaped_ = false;
  std::vector<HereDocument> pending_;
  std::vector<std::string> hereReader_;
  std::string out_;
};

}  // namespace

bool flowShellEndsWord(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '<' ||
         c == '>';
}

bool flowShellIsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool flowShellIsNameChar(char c) { return flowShellIsNameStart(c) || (c >= '0' && c <= '9'); }

FlowShellWordShape flowShellShapeOf(std::string_view word) {
  FlowShellWordShape shape;
  std::size_t i = 0;
  while (i < word.size() && (i == 0 ? flowShellIsNameStart(word[i]) : flowShellIsNameChar(word[i]))) ++i;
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

void FlowShellWords::add(char c) {
  current += c;
  started = true;
}

void FlowShellWords::endWord() {
  if (!started) return;
  started = false;
  if (redirectTarget) {  // a file or descriptor, not an argument of the command
    redirectTarget = false;
    hereString = false;
    current.clear();
    return;
  }
  if (current == "[[") doubleBracket = true;
  if (current == "]]") doubleBracket = false;
  if (!(done.empty() && isReservedWord(current))) done.push_back(current);
  current.clear();
}

void FlowShellWords::endCommand() {
  endWord();
  done.clear();
  doubleBracket = false;
}

FlowShellLexer::FlowShellLexer(std::string_view text, FlowShellDialect dialect, Handler handler,
                               std::function<void(const Placeholder&, const std::string&)> refuseHereDocument)
    : text_(text), dialect_(dialect), handler_(std::move(handler)), refuse_(std::move(refuseHereDocument)) {}

std::string FlowShellLexer::run() { return Reader(text_, dialect_, handler_, refuse_).run(); }

}  // namespace zivuzove
