#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"

#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace zivuzove {
namespace {

using Frame = FlowShellFrame;
using Param = FlowShellParameterPart;
using Placeholder = FlowTemplateEngine::Placeholder;

struct HereDocument {
  std::vector<std::string> delimiters;  // the first one ends the body; any of them ends it early
  bool quoted = false;                  // <<'EOF': the body is literal, nothing expands in it
  bool stripTabs = false;               // <<-EOF
  std::size_t readerCommand = 0;        // the index in the scan of the command that reads the body
  std::size_t depth = 0;                // the frames open where the operator stood
  bool stray = false;                   // a substitution around the operator ended before the body
  bool uncertain = false;               // the shells disagree on where the body ends, or how it is read
};

bool isCommandFrame(Frame f) { return f == Frame::command || f == Frame::paren || f == Frame::backtick; }
bool isQuoteFrame(Frame f) { return f == Frame::doubleQuote || f == Frame::singleQuote || f == Frame::ansiQuote; }
// Frames whose text belongs to the word of the command frame below them.
bool continuesWord(Frame f) { return isQuoteFrame(f) || f == Frame::group; }

bool isReservedWord(std::string_view word) {
  return word == "if" || word == "then" || word == "else" || word == "elif" || word == "fi" || word == "do" ||
         word == "done" || word == "while" || word == "until" || word == "!" || word == "{" || word == "}" ||
         word == "coproc" || word == "esac";
}

// Reserved words that a subshell or an arithmetic command may follow with no
// blank between: "if((…))", "for((…))", "then(…)". "!(" is a pattern in ksh93
// and mksh, a subshell elsewhere: read as the subshell, which runs commands.
bool opensBeforeParenthesis(std::string_view word) {
  return word == "if" || word == "then" || word == "else" || word == "elif" || word == "do" || word == "while" ||
         word == "until" || word == "!" || word == "{" || word == "for" || word == "select" || word == "time" ||
         word == "coproc";
}

// Whether a command may begin after the words `done` of the command under
// way: at its start, or after "]]" and reserved words that open a list
// ("[[ … ]] then for((…))").
bool commandMayBegin(const std::vector<std::string>& done) {
  for (auto word = done.rbegin(); word != done.rend(); ++word) {
    if (*word == "]]") return true;
    if (!opensBeforeParenthesis(*word)) return false;
  }
  return true;
}

// Whether the words of a command so far are "case word", "for name" or
// "select name", which "in" may follow on a later line.
bool awaitsIn(const std::vector<std::string>& done) {
  return done.size() == 2 && (done.front() == "case" || done.front() == "for" || done.front() == "select");
}

// Where "[[" opens a test: as the first word of a command, or after "time".
bool testMayOpen(const std::vector<std::string>& done) {
  if (done.empty()) return true;
  return done.front() == "time" &&
         std::all_of(done.begin() + 1, done.end(), [](const std::string& word) { return word.starts_with('-'); });
}

// How a word at the start of a command changes the parts of compound
// commands open: "if", "for", "{" and the like open one, "fi", "done", "esac"
// and "}" close one, "then", "else", "elif" and "do" go on to the next. zsh's
// short forms ("for i (1) cmd") never close.
void changeParts(std::string_view word, std::vector<int>& parts, int& serial) {
  if (word == "if" || word == "while" || word == "until" || word == "{" || word == "for" || word == "select" ||
      word == "foreach" || word == "repeat") {
    parts.push_back(++serial);
  } else if (word == "case") {
    parts.push_back(-++serial);
  } else if (word == "fi" || word == "done" || word == "esac" || word == "}") {
    if (!parts.empty()) parts.pop_back();
  } else if (word == "then" || word == "else" || word == "elif" || word == "do") {
    if (!parts.empty()) parts.back() = parts.back() < 0 ? -++serial : ++serial;
  }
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

// "case word in": patterns follow, each ended by ")".
bool isCaseHead(const std::vector<std::string>& words) {
  return words.size() == 3 && words[0] == "case" && words[2] == "in";
}

// A word written right before a redirection operator that names the file
// descriptor: "2" in "2>/dev/null", "{fd}" in "{fd}>file".
bool namesDescriptor(std::string_view word) {
  if (word.empty()) return false;
  if (std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  return word.size() > 2 && word.front() == '{' && word.back() == '}' && flowShellIsNameStart(word[1]) &&
         std::all_of(word.begin() + 1, word.end() - 1, flowShellIsNameChar);
}

// Characters of a command's name that no shell expands.
bool isPlainNameCharacter(char c) {
  return flowShellIsNameChar(c) || std::string_view("._+-:@,").find(c) != std::string_view::npos ||
         static_cast<unsigned char>(c) >= 0x80;
}

class ScanReader {
 public:
  ScanReader(std::string_view text, FlowShellDialect dialect, const FlowShellLexer::ValueOf& valueOf,
             const FlowShellLexer::RefuseHereDocument& refuse)
      : text_(text),
        dialect_(dialect),
        valueOf_(valueOf),
        refuse_(refuse),
        placeholders_(FlowTemplateEngine::placeholders(text)) {
    stack_.emplace_back(Frame::command);
    stack_.back().words.noTests = !dialect_.doubleBrackets;
    stack_.back().words.id = newCommand();
  }

  FlowShellScan run() {
    std::size_t i = 0;
    while (i < text_.size()) i = step(i);
    finishFrom(0);
    for (const FrameState& frame : stack_) {
      for (std::size_t k = 0; k < frame.words.partStarts.size(); ++k) {
        if (frame.words.partLoops[k]) scan_.loops.emplace_back(frame.words.partStarts[k], scan_.commands.size() - 1);
      }
    }
    // A function whose body the text ends with ("eval 'f() { …; }'").
    for (; !functions_.empty(); functions_.pop_back()) {
      const PendingFunction& function = functions_.back();
      if (function.opened) scan_.functions.push_back({function.name, function.first, scan_.commands.size() - 1});
    }
    for (std::size_t k = 0; k < scan_.commands.size(); ++k) {
      if (scan_.commands[k].coprocess) scan_.descriptorReaders.push_back(k);
      if (execRedirects_ != FlowShellScan::notSure && k > execRedirects_) scan_.commands[k].toDescriptor = true;
    }
    scan_.text = std::move(out_);
    return std::move(scan_);
  }

 private:
  struct FrameState {
    explicit FrameState(Frame f) : frame(f) {}
    Frame frame;
    int depth = 0;                 // open parentheses (arithmetic, groups), brackets or braces
    bool closesAtBracket = false;  // "$[ … ]" and zsh's "$a[ … ]"
    bool closesAtBrace = false;    // "${ cmd; }" and "${|cmd;}"
    bool givesReply = false;       // "${|cmd;}": what it gives is the value of REPLY
    bool substitution = false;     // "$(", "<(", "=(", "${ ": its text is read apart from the script's
    bool fileOfOutput = false;     // "<(" and "=(": the word names a file that holds the output
    std::size_t firstCommand = 0;  // the index of the frame's first command
    bool strayBody = false;        // a here-document body of a stray here-document
    Param param = Param::name;
    char paramOperator = 0;
    std::string paramName;
    std::string paramFlags;
    bool quoted = false;            // opened inside double quotes
    std::size_t groupStart = 0;     // a group: where its text begins in the word under way
    std::size_t readerCommand = 0;  // a here-document body: the index of the command that reads it
    int cases = 0;                  // case statements open in this frame
    bool pattern = false;           // reading a case pattern, up to its ")"
    bool patternOpened = false;     // that pattern began with "("
    FlowShellWords words;
    // A parameter expansion: its occurrence, the mark before its name ("#"
    // or "!"), and the first characters of its word.
    std::optional<std::size_t> reference;
    char paramPrefix = 0;
    std::string paramWord;
    bool paramSubscript = false;
  };

  // A function whose body the next compound command of a frame is.
  struct PendingFunction {
    std::string name;
    std::size_t depth = 0;       // the frame that defines it (its index + 1)
    std::size_t partsDepth = 0;  // the parts open there at the definition
    std::size_t first = 0;       // the body's first command
    bool opened = false;
  };

  struct Enclosure {
    bool paren = false;     // "(", "$(", "<(": a line with the delimiter and ")" can end it
    bool brace = false;     // "${": a line with the delimiter and "}" can end it
    bool backtick = false;  // a backquote anywhere ends it
  };

  const Placeholder* placeholderAt(std::size_t i) {
    while (next_ < placeholders_.size() && placeholders_[next_].begin < i) ++next_;
    return next_ < placeholders_.size() && placeholders_[next_].begin == i ? &placeholders_[next_] : nullptr;
  }

  std::size_t newCommand() {
    scan_.commands.emplace_back();
    scan_.commands.back().begin = out_.size();
    scan_.commands.back().firstOccurrence = scan_.occurrences.size();
    return scan_.commands.size() - 1;
  }
  // Keeps the words of the command so far; they are final when it ends.
  void record(FlowShellWords& w) {
    w.endWord();
    FlowShellCommand& command = scan_.commands[w.id];
    for (std::size_t k = stack_.size(); k-- > 0;) {
      if (&stack_[k].words == &w) {
        command.output = outputPlaceOf(k);
        break;
      }
    }
    command.words = w.done;
    command.splits = w.doneSplits;
    command.varies = w.doneVaries;
    if (w.opensCompound) command.opensCompound = true;
    if (w.coprocess) command.coprocess = true;
    if (w.toDescriptor) command.toDescriptor = true;
    if (w.arrayLiteral) command.arrayLiteral = w.arrayLiteral;
    scan_.loops.insert(scan_.loops.end(), w.loops.begin(), w.loops.end());
    w.loops.clear();
  }
  void endCommand(FlowShellWords& w) {
    record(w);
    if (&w == &stack_.front().words) judgeTopLevelCommand(w);
    if (isCaseHead(w.done)) {
      for (auto& s : stack_) {
        if (&s.words != &w) continue;
        ++s.cases;
        s.pattern = true;
      }
    }
    // A compound command that ends here ("{ …; } | sh", "(…) | sh") gives the
    // output of every command in it.
    const std::size_t made = scan_.commands.size();
    // "coproc ( … )" and "coproc name { …; }" run the compound as the coprocess.
    const std::size_t compound = (w.done.empty() || w.coprocess) && w.closedFrom ? *w.closedFrom : made;
    const bool pipe =
        at(at_) == '|' && peek(at_, 1) != '|' && before(at_) != '|' && (!w.done.empty() || compound < made);
    // A coprocess's output may be read anywhere after it: "coproc { …; }"
    // gives that of every command in it, and so does ksh's "cmd |&".
    const bool coprocess =
        (pipe && peek(at_, 1) == '&') || (compound < made && (scan_.commands[compound].coprocess || w.coprocess));
    if (coprocess) {
      for (std::size_t k = std::min(compound, w.id); k < made; ++k) scan_.commands[k].coprocess = true;
    }
    const std::size_t ended = w.id;
    followFunctionBody(w, ended);
    w.endCommand();
    w.id = newCommand();
    if (!pipe) return;
    pipedInto_ = w.id;
    scan_.commands[ended].pipedInto.push_back(w.id);
    for (std::size_t k = compound; k < made; ++k) {
      if (scan_.commands[k].pipedInto.empty()) scan_.commands[k].pipedInto.push_back(w.id);
    }
  }
  // A function's body is the compound command after its definition: it has
  // ended once the parts it opened in its frame are closed again.
  // A function defined in another's body is pending inside it: the innermost
  // is followed, and the one around it again once it has ended.
  void followFunctionBody(const FlowShellWords& w, std::size_t ended) {
    if (functions_.empty()) return;
    PendingFunction& function = functions_.back();
    if (function.depth > stack_.size() || &stack_[function.depth - 1].words != &w) return;
    if (w.parts.size() > function.partsDepth) {
      function.opened = true;
    } else if (function.opened) {
      scan_.functions.push_back({function.name, function.first, ended});
      functions_.pop_back();
    }
  }
  void defineFunction(const FlowShellWords& w, std::string name) {
    // A definition that never opened its body ("f() x") is no longer pending.
    if (!functions_.empty() && !functions_.back().opened) functions_.pop_back();
    functions_.push_back(PendingFunction{
        .name = std::move(name), .depth = stack_.size(), .partsDepth = w.parts.size(), .first = w.id, .opened = false});
  }

  // Whether the command of the script's own frame that ends at the reader's
  // position surely runs once the script gets to it, as far as the part of the
  // compound command it stands in goes: not after "&&", "||" or "|", not in a
  // pipeline or the background, not in a case branch.
  void judgeTopLevelCommand(const FlowShellWords& w) {
    const char c = at(at_), n = peek(at_, 1), p = before(at_);
    const bool chainsNext = c == '|' || (c == '&' && (n == '&' || p == '&'));
    if (w.done.empty()) {  // the second half of "&&" or "||", a line break after them, or nothing at all
      if (chainsNext) chained_ = true;
      else if (c == ';') chained_ = false;
      return;
    }
    const bool aside = (c == '|' && n != '|') || (c == '&' && n != '&' && n != '>');
    const int part = w.parts.empty() ? 0 : w.parts.back();
    if (stack_.size() == 1 && part >= 0 && !chained_ && !aside) {
      scan_.commands[w.id].surelyRunBefore = scan_.occurrences.size();
      scan_.commands[w.id].part = part;
    }
    chained_ = chainsNext;
  }

  // Ends the commands of the frames from `depth` up, which the text leaves open.
  void finishFrom(std::size_t depth) {
    for (std::size_t k = depth; k < stack_.size(); ++k) {
      if (isCommandFrame(stack_[k].frame)) record(stack_[k].words);
    }
  }

  FrameState& state() { return stack_.back(); }
  Frame top() const { return stack_.back().frame; }
  void push(Frame f) {
    FrameState s(f);
    s.quoted = top() == Frame::doubleQuote || top() == Frame::hereBody || (top() == Frame::parameter && state().quoted);
    if (isCommandFrame(f)) s.words.id = s.firstCommand = newCommand();
    s.words.noTests = !dialect_.doubleBrackets;
    stack_.push_back(std::move(s));
  }
  void pop() {
    if (stack_.size() <= 1) return;
    if (isCommandFrame(top())) record(state().words);
    if (top() == Frame::paren && state().substitution && state().quoted) notePrintfQuoting(state().firstCommand);
    if (top() == Frame::parameter && state().reference) finishReference(state());
    // "f() ( … )": the subshell is the body; an array's list ("f() { a=() …")
    // is none.
    if (!functions_.empty() && top() == Frame::paren && !state().substitution && !state().words.arrayLiteral &&
        functions_.back().depth == stack_.size() - 1 && !functions_.back().opened) {
      scan_.functions.push_back({functions_.back().name, state().firstCommand, scan_.commands.size() - 1});
      functions_.pop_back();
    }
    // A here-document opened inside a substitution has its body inside it. One
    // whose substitution ends first is read apart by each shell: bash takes the
    // lines after it as the body, zsh, dash, yash and busybox run them as
    // commands, and mksh and ksh93 refuse the script.
    if (state().substitution || top() == Frame::backtick) {
      for (auto& doc : pending_) doc.stray = doc.stray || doc.depth >= stack_.size();
    }
    const bool subshell = top() == Frame::paren && !state().substitution && !state().words.arrayLiteral;
    const bool substitution = (top() == Frame::paren && state().substitution) || top() == Frame::backtick;
    const std::size_t first = state().firstCommand;
    stack_.pop_back();
    if (subshell && isCommandFrame(top())) state().words.closedFrom = first;
    // The command whose word the substitution stands in.
    if (substitution) {
      for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (!isCommandFrame(it->frame)) continue;
        scan_.commands[it->words.id].substitutes = true;
        break;
      }
    }
  }
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  // The shells join a line that ends in a backslash to the next before they
  // read it, outside single quotes and comments: an operator may go on over
  // such a join ("$\⏎((", "(\⏎("). The index of the character read after the
  // one at `i`:
  std::size_t after(std::size_t i) const {
    ++i;
    while (i + 1 < text_.size() && text_[i] == '\\' && text_[i + 1] == '\n') i += 2;
    return i;
  }
  // The character read `k` places after the one at `i`.
  char peek(std::size_t i, std::size_t k) const {
    for (; k > 0; --k) i = after(i);
    return at(i);
  }
  // The character read before the one at `i`.
  char before(std::size_t i) const {
    while (i >= 2 && text_[i - 1] == '\n' && text_[i - 2] == '\\') i -= 2;
    return i > 0 ? text_[i - 1] : '\0';
  }
  // Copies the `k` characters read from `i` on, and the joins between them.
  std::size_t copyRead(std::size_t i, std::size_t k) {
    std::size_t last = i;
    for (std::size_t n = 1; n < k; ++n) last = after(last);
    return copy(i, last + 1 - i);
  }

  // The words of the command that the reader is in, or none inside an arithmetic
  // or parameter expansion.
  FlowShellWords* words() {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (isCommandFrame(it->frame)) return &it->words;
      if (!continuesWord(it->frame)) return nullptr;
    }
    return nullptr;
  }
  // The words of the command a parameter expansion under way stands in.
  FlowShellWords* wordsAround() {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (isCommandFrame(it->frame)) return &it->words;
      if (!continuesWord(it->frame) && it->frame != Frame::parameter) return nullptr;
    }
    return nullptr;
  }
  void addToWord(char c) {
    FlowShellWords* w = words();
    if (!w) return;
    if (!w->started && w->done.empty()) scan_.commands[w->id].source = at_;
    w->add(c);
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
  // nothing of the value: the binder writes it in a form that keeps it an
  // ordinary character there. A backslash before a line break joins the lines.
  std::size_t copyEscape(std::size_t i) {
    if (placeholderAt(i + 1)) {
      escaped_ = true;
      return i + 1;
    }
    if (at(i + 1) != '\n') {
      addToWord(at(i + 1));
      if (FlowShellWords* w = words()) w->quoted = true;
    }
    return copy(i, 2);
  }

  // Every place around the frames below `end`, innermost first. Above a command
  // frame that reads a here-document body, the body's reader stands for it.
  std::vector<FlowShellLevel> levels(std::size_t end, bool readerAbove) const {
    std::vector<FlowShellLevel> out;
    bool direct = true;         // nothing but quotes and groups between the placeholder and the frame
    bool substituted = false;   // a command substitution lies between the placeholder and the frame
    bool fileOfOutput = false;  // … and the nearest one is "<(…)" or "=(…)"
    bool inParameter = false;   // a parameter expansion lies between the placeholder and the frame
    bool crossed = false;       // the level before is a command whose output a substitution gives here
    bool listed = false;        // … or the written list of an array assignment in the word here
    bool skipCommand = readerAbove;
    for (std::size_t k = end; k-- > 0;) {
      const FrameState& s = stack_[k];
      if (isQuoteFrame(s.frame)) continue;
      FlowShellLevel level;
      level.frame = s.frame;
      level.sequence = scan_.occurrences.size();
      if (!isCommandFrame(s.frame)) level.throughOutput = std::exchange(crossed, false);
      switch (s.frame) {
        case Frame::group:
          level.group = groupText(k);
          out.push_back(std::move(level));
          continue;
        case Frame::hereBody:
          level.command = s.readerCommand;
          out.push_back(std::move(level));
          skipCommand = true;
          direct = false;
          continue;
        case Frame::arithmetic:  // what a substitution inside gives out is a number there
          out.push_back(std::move(level));
          direct = false;
          substituted = false;
          continue;
        case Frame::parameter:
          level.parameterName = s.paramName;
          level.parameterPart = s.param;
          level.parameterOperator = s.paramOperator;
          level.parameterFlags = s.paramFlags;
          out.push_back(std::move(level));
          direct = false;
          inParameter = true;
          continue;
        default: break;
      }
      const bool wasSubstituted = substituted;
      const bool wasFileOfOutput = std::exchange(fileOfOutput, s.frame == Frame::paren && s.fileOfOutput);
      const bool substitutionFrame = s.frame == Frame::backtick || (s.frame == Frame::paren && s.substitution);
      substituted = substituted || substitutionFrame;
      if (skipCommand) {
        skipCommand = false;
        crossed = crossed || substitutionFrame;
        continue;
      }
      level.throughOutput = std::exchange(crossed, substitutionFrame);
      level.inArrayList = std::exchange(listed, s.frame == Frame::paren && s.words.arrayLiteral.has_value());
      const FlowShellWords& w = s.words;
      level.inSubstitution = wasSubstituted;
      level.inFileOfOutput = wasFileOfOutput;
      level.inParameter = std::exchange(inParameter, false);
      level.command = w.id;
      level.word = w.done.size();
      level.prefix = w.current;
      // The expansion that holds the placeholder begins with a mark in the word.
      if (!direct && !level.prefix.empty() && level.prefix.back() == flowShellExpansionMark) level.prefix.pop_back();
      level.redirectTarget = w.redirectTarget;
      level.expandedAgain = w.expandedAgain;
      level.feedsInput = w.hereString || (w.inputRedirect && !direct);
      level.doubleBracket = w.doubleBracket;
      level.arrayLiteral = w.arrayLiteral;
      out.push_back(std::move(level));
      direct = false;
    }
    return out;
  }

  std::string groupText(std::size_t k) const {
    for (std::size_t j = k; j-- > 0;) {
      if (isCommandFrame(stack_[j].frame)) {
        const std::string& current = stack_[j].words.current;
        return stack_[k].groupStart <= current.size() ? current.substr(stack_[k].groupStart) : std::string();
      }
    }
    return {};
  }

  FlowShellPlace placeOf() {
    FlowShellPlace place;
    place.innermost = top();
    place.comment = comment_;
    place.escaped = std::exchange(escaped_, false);
    place.quotedParameter = top() == Frame::parameter && state().quoted;
    if (top() == Frame::parameter) place.innermostPart = state().param;
    place.levels = levels(stack_.size(), false);
    place.uncertain = uncertainBelow(stack_.size());
    return place;
  }
  // Whether what stands inside the frames below `end` is read apart by the
  // shells.
  bool uncertainBelow(std::size_t end) const {
    const auto last = stack_.begin() + static_cast<std::ptrdiff_t>(end);
    if (uncertain_ || std::any_of(stack_.begin(), last, [](const FrameState& s) { return s.strayBody; })) return true;
    // A substitution in the word after "&&" or "||" of a test that may be a
    // plain command: its output may be that command's name.
    for (std::size_t k = 0; k + 1 < end; ++k) {
      if (!isCommandFrame(stack_[k].frame) || !stack_[k].words.afterTestOperator) continue;
      if (std::any_of(stack_.begin() + static_cast<std::ptrdiff_t>(k) + 1, last, [](const FrameState& s) {
            return s.frame == Frame::backtick || (s.frame == Frame::paren && s.substitution);
          }))
        return true;
    }
    return false;
  }
  // Where the output of the command read in the frame `frame` goes: the
  // command itself, then the places around its frame.
  FlowShellPlace outputPlaceOf(std::size_t frame) const {
    FlowShellPlace place;
    place.innermost = stack_[frame].frame;
    place.levels = levels(frame + 1, false);
    FlowShellLevel own;
    own.frame = place.levels.front().frame;
    own.sequence = place.levels.front().sequence;
    own.command = place.levels.front().command;
    own.output = true;
    place.levels.front() = std::move(own);
    place.uncertain = uncertainBelow(frame + 1);
    return place;
  }

  void addOccurrence(const Placeholder& p, FlowShellPlace place) {
    scan_.occurrences.push_back({.placeholder = p,
                                 .offset = out_.size(),
                                 .place = std::move(place),
                                 .openParts = stack_.front().words.parts,
                                 .reference = std::nullopt,
                                 .begin = p.begin});
  }

  // A parameter the script expands at `i`, standing where a value there would.
  std::size_t addReference(std::size_t i, FlowShellReference reference) {
    reference.unquoted = isCommandFrame(top()) || top() == Frame::group ||
                         (top() == Frame::parameter && !state().quoted && state().param == Param::word);
    scan_.occurrences.push_back({.placeholder = {},
                                 .offset = out_.size(),
                                 .place = placeOf(),
                                 .openParts = stack_.front().words.parts,
                                 .reference = std::move(reference),
                                 .begin = i});
    return scan_.occurrences.size() - 1;
  }

  // A name written bare where it is evaluated as arithmetic ("(( n + 1 ))",
  // "${x:n}", "${a[i]}"): a reference to its value there.
  void arithmeticName(std::size_t i) {
    const char p = before(i);
    // After "#" only a base's digits ("16#ff") are no name: mksh reads
    // "${a[#c]}" as naming c.
    const bool digits = p == '#' && i >= 2 && std::isalnum(static_cast<unsigned char>(before(i - 1))) != 0;
    if (!flowShellIsNameStart(text_[i]) || flowShellIsNameChar(p) || p == '$' || digits || p == '.') return;
    // Quotes and backslashes inside the name are removed before arithmetic
    // reads it ("OPT''ARG", "OPT\\ARG" name OPTARG).
    std::string name;
    for (std::size_t j = i;;) {
      if (flowShellIsNameChar(at(j))) {
        name += at(j);
        j = after(j);
      } else if (at(j) == '\\' && flowShellIsNameChar(at(j + 1))) {
        name += at(j + 1);
        j += 2;
      } else if (const char quote = at(j); quote == '\'' || quote == '"') {
        const std::size_t close = text_.find(quote, j + 1);
        if (close == std::string_view::npos ||
            !std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(j) + 1,
                         text_.begin() + static_cast<std::ptrdiff_t>(close), flowShellIsNameChar))
          break;
        name.append(text_.substr(j + 1, close - j - 1));
        j = close + 1;
      } else {
        break;
      }
    }
    addReference(i, {.name = std::move(name), .form = FlowShellReference::Form::arithmetic});
  }

  // What "${…}" turned out to expand, once it is read.
  void finishReference(const FrameState& s) {
    using Form = FlowShellReference::Form;
    FlowShellReference& reference = *scan_.occurrences[*s.reference].reference;
    reference.name = s.paramName;
    reference.flags = s.paramFlags;
    if (s.paramPrefix == '#' && !reference.name.empty()) {
      reference.form = Form::length;
    } else if (s.paramPrefix == '!') {
      const bool keys = s.param == Param::afterName || s.paramOperator == '*' || s.paramOperator == '@';
      reference.form = keys ? Form::names : Form::indirect;
    } else if (s.paramOperator == '@' && s.paramWord.size() > 1 && s.paramWord[1] == 'P') {
      reference.form = Form::prompt;
    }
    if (plainParameterName(reference.name) && !s.paramSubscript && s.paramPrefix == 0) {
      static constexpr std::string_view zshQuoting[] = {"q", "qq", "qqq", "qqqq", "q-", "q+"};
      if (s.paramOperator == '@' && s.paramWord == "@Q" && s.paramFlags.empty()) {
        reference.quoting = FlowShellQuoting::atQ;
      } else if (s.paramOperator == 0 && std::ranges::find(zshQuoting, s.paramFlags) != std::end(zshQuoting)) {
        reference.quoting = FlowShellQuoting::zshFlags;
      }
    }
  }

  static bool plainParameterName(std::string_view name) {
    if (name.empty()) return false;
    if (std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) return true;
    return flowShellIsNameStart(name.front()) && std::ranges::all_of(name, flowShellIsNameChar);
  }

  // "$(printf %q "$v")" inside "…": the substitution's one command quotes a
  // plain variable's value as one word, which its output carries into the
  // word around it.
  void notePrintfQuoting(std::size_t command) {
    for (std::size_t k = command + 1; k < scan_.commands.size(); ++k) {
      if (!scan_.commands[k].words.empty()) return;  // more than the one command
    }
    const std::vector<std::string>& words = scan_.commands[command].words;
    if (words.size() != 3 || words[0] != "printf" || words[1] != "%q" || words[2].empty() ||
        words[2].front() != flowShellExpansionMark || flowShellHasMark(std::string_view(words[2]).substr(1)))
      return;
    for (FlowShellScan::Occurrence& o : scan_.occurrences) {
      if (!o.reference || o.reference->unquoted || o.reference->form != FlowShellReference::Form::value ||
          !plainParameterName(o.reference->name) || o.place.levels.size() < 2) {
        continue;
      }
      const FlowShellLevel& own = o.place.levels[0];
      if (own.command != command || own.word != 2 || !own.prefix.empty() || !o.place.levels[1].throughOutput) continue;
      o.reference->quoting = FlowShellQuoting::printfQ;
      o.reference->quotedAt = 1;
    }
  }

  std::size_t bindPlaceholder(const Placeholder& p) {
    addOccurrence(p, placeOf());
    if (!comment_) addToWord(flowShellPlaceholderMark);
    return p.end;
  }

  std::size_t step(std::size_t i) {
    at_ = i;
    if (const auto* p = placeholderAt(i)) return bindPlaceholder(*p);
    const char c = text_[i];
    if ((c == '\\' || c == '`') && backquotes() > 0) {
      if (auto next = backquoteRun(i)) return *next;
    }
    if (comment_) {
      if (c != '\n') return copy(i, 1);
      comment_ = false;
      if (FlowShellWords* w = words()) {
        // A test goes on after a comment on its own line.
        w->endWord();
        if (!w->doubleBracket) endCommand(*w);
      }
      return newline(i);
    }
    if (c == '\\' && at(i + 1) == '\n' && top() != Frame::singleQuote) return copy(i, 2);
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
        if (c == '\\') {
          // Inside "…" a backslash escapes only these; before anything else it
          // stays, and code that eval reads again sees it ("<\\<F" is no "<<F").
          if (std::string_view("$`\"\\\n").find(at(i + 1)) == std::string_view::npos && !placeholderAt(i + 1)) {
            addToWord('\\');
          }
          return copyEscape(i);
        }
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
      case Frame::group: return group(i);
      case Frame::command:
      case Frame::paren:
      case Frame::backtick: return command(i);
    }
    return copy(i, 1);
  }

  std::size_t backquotes() const {
    return static_cast<std::size_t>(
        std::count_if(stack_.begin(), stack_.end(), [](const FrameState& s) { return s.frame == Frame::backtick; }));
  }

  // Inside backquotes the shell first cuts the text at the first backquote that
  // no backslash escapes, quotes and comments notwithstanding, and drops the
  // backslash of "\$", "\`" and "\\" in it; then it reads what is left, and a
  // nested pair of backquotes does the same to its own text. A run of
  // backslashes before "$", "`" or another character is read here for what it
  // is at the depth of backquotes open; nothing is returned where the ordinary
  // reading serves.
  std::optional<std::size_t> backquoteRun(std::size_t i) {
    if (i == escapeAt_) {
      escapeAt_ = std::string_view::npos;
      return std::nullopt;
    }
    const std::size_t depth = backquotes();
    std::size_t k = 0;
    while (at(i + k) == '\\') ++k;
    const std::size_t end = i + k;
    const char c = at(end);
    const bool quote = top() == Frame::singleQuote || top() == Frame::ansiQuote;
    if (c == '`') {
      // The depth of the text this backquote stands in: after an even run of
      // backslashes it belongs to the outermost text; after an odd one to the
      // text inside, where the rest of the run, halved, counts again.
      std::size_t level = 1;
      for (std::size_t m = k; m % 2 == 1; m = (m - 1) / 2) ++level;
      if (level <= depth) return closeBackquotes(i, end, level);
      if (comment_ || quote || level > depth + 1) {
        addToWord('`');
        return copy(i, k + 1);
      }
      addToWord(flowShellExpansionMark);
      if (FlowShellWords* w = words(); w && isCommandFrame(top())) w->splits = true;
      copy(i, k);
      push(Frame::backtick);
      return copy(end, 1);
    }
    if (c == '\n') return backquoteLineBreak(i, k, depth);
    // Inside '…' the backslashes are dropped all the same, and what is left
    // is taken as it stands: "'\${s:k}'" in backquotes is the text "${s:k}".
    if (!comment_ && top() == Frame::singleQuote) {
      const std::size_t read = runInside(k, c, depth);
      for (std::size_t n = 0; n < read; ++n) addToWord('\\');
      return copy(i, k);
    }
    if (comment_ || quote || (k == 1 && c != '$' && c != '"')) return std::nullopt;
    if (c == '$') {
      // Each pair of backquotes halves the run and drops the odd one; in the
      // text read each pair left is a backslash, and an odd run escapes "$".
      const std::size_t read = runInside(k, c, depth);
      for (std::size_t n = 0; n < read / 2; ++n) addToWord('\\');
      if (read % 2 == 1) {
        addToWord('$');
        return copy(i, k + 1);
      }
      return copy(i, k);
    }
    // Before any other character each pair of backslashes becomes one, and a
    // lone one stays.
    const std::size_t read = runInside(k, c, depth);
    for (std::size_t n = 0; n < read / 2; ++n) addToWord('\\');
    if (read % 2 == 0) return copy(i, k);
    copy(i, k - 1);
    escapeAt_ = end - 1;  // a backslash that escapes the character after it
    return end - 1;
  }

  // What a run of `k` backslashes before `c` is in the text inside `depth`
  // pairs of backquotes: each pair makes one of two backslashes, and drops a
  // lone one before a character it escapes ("$", and "\"" where the pair
  // stands in "…") or keeps it before any other.
  std::size_t runInside(std::size_t k, char c, std::size_t depth) {
    std::size_t read = k;
    for (std::size_t d = 0; d < depth && read > 0; ++d) {
      bool drops = c == '$';
      if (c == '"') {
        const QuoteEscape escape = quoteEscapeAt(d);
        if (escape == QuoteEscape::unsure && read % 2 == 1) uncertain_ = true;
        drops = escape == QuoteEscape::dropped;
      }
      read = drops ? read / 2 : (read + 1) / 2;
    }
    return read;
  }

  // Whether the pair of backquotes at depth `d` (from the outermost, 0) takes
  // away a backslash before "\"": all shells do where the pair stands in
  // "…", none outside quotes, and they differ in a here-document or in a
  // "${…}" in quotes.
  enum class QuoteEscape { kept, dropped, unsure };
  QuoteEscape quoteEscapeAt(std::size_t d) const {
    std::size_t seen = 0;
    for (std::size_t n = 1; n < stack_.size(); ++n) {
      if (stack_[n].frame != Frame::backtick || seen++ != d) continue;
      if (stack_[n - 1].frame == Frame::doubleQuote) return QuoteEscape::dropped;
      return stack_[n].quoted ? QuoteEscape::unsure : QuoteEscape::kept;
    }
    return QuoteEscape::kept;
  }

  // Before a line break each pair of backquotes halves the run, and where an
  // odd run is left the backslash and the line break go, quotes and comments
  // notwithstanding: "'a\\\<line break>b'" in backquotes is the text "a\b". A run
  // that reaches the text inside is read there as the shell reads it.
  std::size_t backquoteLineBreak(std::size_t i, std::size_t k, std::size_t depth) {
    std::size_t read = k;
    for (std::size_t d = 0; d < depth; ++d) {
      const bool joins = read % 2 == 1;
      read /= 2;
      if (!joins) continue;
      // What is left of the run stands before the next line's first
      // character: read here where the text inside takes it plainly.
      if (read == 0 || comment_) return copy(i, k + 1);
      if (d + 1 < depth) {
        uncertain_ = true;
        return copy(i, k + 1);
      }
      return joinedRun(copy(i, k + 1), read);
    }
    if (comment_) return copy(i, k);
    if (top() == Frame::singleQuote) {
      for (std::size_t n = 0; n < read; ++n) addToWord('\\');
      return copy(i, k);
    }
    if (top() == Frame::ansiQuote && read % 2 == 1) uncertain_ = true;
    for (std::size_t n = 0; n < read / 2; ++n) addToWord('\\');
    return copy(i, read % 2 == 1 ? k + 1 : k);
  }

  // A run of `count` backslashes that the line break it stood before left in
  // front of the character at `next`, as the text inside reads them.
  std::size_t joinedRun(std::size_t next, std::size_t count) {
    const char after = at(next);
    if (top() == Frame::singleQuote) {
      for (std::size_t n = 0; n < count; ++n) addToWord('\\');
      return next;
    }
    const bool plain =
        after != '\0' && after != '\n' && after != '\\' && after != '$' && after != '`' && !placeholderAt(next);
    if (!plain || !(isCommandFrame(top()) || top() == Frame::doubleQuote)) {
      uncertain_ = true;
      return next;
    }
    for (std::size_t n = 0; n < count / 2; ++n) addToWord('\\');
    if (count % 2 == 0) return next;
    if (top() == Frame::doubleQuote && after != '"') {
      addToWord('\\');  // kept before a character "…" does not escape
      return next;
    }
    addToWord(after);
    if (FlowShellWords* w = words()) w->quoted = true;
    return copy(next, 1);
  }

  // A backquote that ends the pair of backquotes at `level` (from the outermost,
  // 1), and those inside it.
  std::size_t closeBackquotes(std::size_t i, std::size_t end, std::size_t level) {
    std::size_t count = 0;
    std::size_t k = 0;
    for (; k < stack_.size() && count < level; ++k) count += stack_[k].frame == Frame::backtick;
    // A here-document body read inside them is cut short: what the shells make
    // of the rest is not sure.
    if (std::any_of(stack_.begin() + static_cast<std::ptrdiff_t>(k), stack_.end(),
                    [](const FrameState& s) { return s.frame == Frame::hereBody; })) {
      uncertain_ = true;
      return copy(i, end - i + 1);
    }
    if (!comment_ && level == backquotes() && isCommandFrame(top())) {
      // The run, less the backslash of each backquote's escape, halved by
      // the pair it closes, stands at the end of the text inside, where some
      // shells keep a lone backslash and others drop it.
      std::size_t run = end - i;
      for (std::size_t d = 1; d < level; ++d) run = (run - 1) / 2;
      run /= 2;
      for (std::size_t n = 0; n < run / 2; ++n) addToWord('\\');
      if (run % 2 == 1 && dialect_.loneBackslashAtEndKept) addToWord('\\');
      // Where it is dropped, a word of nothing else is empty in some shells
      // and none in others.
      const FlowShellWords* w = words();
      if (run % 2 == 1 && (dialect_.loneBackslashAtEndUnsure || (w && !w->started && !dialect_.loneBackslashAtEndKept)))
        uncertain_ = true;
    }
    comment_ = false;
    copy(i, end - i);
    while (stack_.size() > k) pop();  // the frames inside the pair, left open
    endCommand(state().words);
    pop();
    return copy(end, 1);
  }

  std::size_t dollar(std::size_t i) {
    // A parameter stands where the "$" does: its place is read before the
    // mark of the expansion joins the word.
    const char n = peek(i, 1);
    const bool parameterExpansion =
        n == '{' && peek(i, 2) != ' ' && peek(i, 2) != '\t' && peek(i, 2) != '\n' && peek(i, 2) != '|';
    std::optional<std::size_t> reference;
    std::string name;
    if (parameterExpansion) {
      reference = addReference(i, {});
    } else if (flowShellIsNameStart(n)) {
      for (std::size_t j = after(i); flowShellIsNameChar(at(j)); j = after(j)) name += at(j);
      reference = addReference(i, {.name = name});
    } else if ((n >= '0' && n <= '9') || std::string_view("@*#?$!-").find(n) != std::string_view::npos) {
      if (n != '\0') reference = addReference(i, {.name = std::string(1, n)});
    }
    addToWord(flowShellExpansionMark);
    // Outside quotes the result is split into words and patterns, bar "$'…'"
    // and "$"…"", which are quotes.
    if (FlowShellWords* w = words(); w && (isCommandFrame(top()) || top() == Frame::group) && n != '\'' && n != '"') {
      w->splits = true;
    } else if (w && n == '@') {
      w->varies = true;  // "$@": a word for each parameter
    }
    if (n == '(' && peek(i, 2) == '(') {
      push(Frame::arithmetic);
      return copyRead(i, 3);
    }
    if (n == '(') {
      push(Frame::paren);
      state().substitution = true;
      return copyRead(i, 2);
    }
    if (n == '[') {  // the old form of $(( … ))
      push(Frame::arithmetic);
      state().closesAtBracket = true;
      return copyRead(i, 2);
    }
    if (n == '{') {
      // ksh93's and mksh's "${ cmd; }" and "${|cmd;}" run commands; elsewhere
      // they are errors, and reading commands there is the stricter choice.
      if (!parameterExpansion) {
        const char m = peek(i, 2);
        push(Frame::paren);
        state().closesAtBrace = true;
        state().substitution = true;
        state().givesReply = m == '|';
        return copyRead(i, m == '|' ? 3 : 2);
      }
      push(Frame::parameter);
      state().reference = reference;
      return copyRead(i, 2);
    }
    if (n == '\'' && dialect_.ansiQuotes &&
        (isCommandFrame(top()) || top() == Frame::parameter || top() == Frame::group)) {
      push(Frame::ansiQuote);
      return copyRead(i, 2);
    }
    if (dialect_.bareSubscripts && !name.empty()) {
      std::size_t j = after(i);
      while (flowShellIsNameChar(at(j))) j = after(j);
      if (at(j) == '[') {
        std::size_t next = copy(i, j - i + 1);
        push(Frame::parameter);
        state().param = Param::subscript;
        state().paramName = std::move(name);
        state().depth = 1;
        state().closesAtBracket = true;
        state().reference = reference;
        return next;
      }
    }
    return copy(i, 1);
  }

  std::size_t arithmetic(std::size_t i) {
    const char c = text_[i];
    if (c == '$') return dollar(i);
    if (c == '`') {  // a command substitution, whose output the arithmetic reads
      push(Frame::backtick);
      return copy(i, 1);
    }
    arithmeticName(i);
    auto& s = state();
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
      if (s.depth == 0 && peek(i, 1) == ')') {
        pop();
        return copyRead(i, 2);
      }
      if (s.depth > 0) --s.depth;
    }
    return copy(i, 1);
  }

  std::size_t parameter(std::size_t i) {
    const char c = text_[i];
    auto& s = state();
    // In quotes "${@}", "${a[@]}" and zsh's flags ("${(f)x}") give a word
    // for each element.
    if (FlowShellWords* w = wordsAround(); w && s.quoted && (c == '@' || c == '(')) w->varies = true;
    switch (s.param) {
      case Param::name:
      case Param::afterName:
        if (c == '}') {
          pop();
          return copy(i, 1);
        }
        if (c == '[') {
          s.param = Param::subscript;
          s.paramSubscript = true;
          s.depth = 1;
          return copy(i, 1);
        }
        if (c == ':') {
          const char n = peek(i, 1);
          if (n == '-' || n == '=' || n == '+' || n == '?') {
            s.param = Param::word;
            s.paramOperator = n;
            return copyRead(i, 2);
          }
          s.param = Param::offset;
          return copy(i, 1);
        }
        if (s.param == Param::name) {
          if (c == '(' && s.paramName.empty() && dialect_.parameterFlags) {
            s.param = Param::flags;
            return copy(i, 1);
          }
          // zsh's "${~x}" (a pattern), "${^x}", "${=x}" and "${+x}".
          if (dialect_.parameterFlags && s.paramName.empty() && (c == '~' || c == '^' || c == '=' || c == '+')) {
            s.paramFlags += c;
            return copy(i, 1);
          }
          // zsh's "${${x}…}" and "${$(cmd)…}": the inner expansion gives the value.
          if (c == '$' && s.paramName.empty() && (peek(i, 1) == '{' || peek(i, 1) == '(')) {
            s.param = Param::word;
            s.paramOperator = '$';
            return inExpansion(i);
          }
          if (s.paramName.empty() && (c == '#' || c == '!') && peek(i, 1) != '}') {
            s.paramPrefix = c;
            return copy(i, 1);
          }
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
        else s.paramFlags += c;
        return copy(i, 1);
      case Param::subscript:
        if (c == '[') ++s.depth;
        if (c == ']' && --s.depth == 0) {
          if (s.closesAtBracket) pop();
          else s.param = Param::afterName;
          return copy(i, 1);
        }
        arithmeticName(i);
        return inExpansion(i);
      case Param::offset:
        if (c == '}') {
          pop();
          return copy(i, 1);
        }
        arithmeticName(i);
        return inExpansion(i);
      case Param::word:
        if (c == '}') {
          pop();
          return copy(i, 1);
        }
        if (s.paramWord.size() < 3) s.paramWord += c;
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

  // A parenthesised pattern inside a word: blanks and "|" belong to it.
  std::size_t group(std::size_t i) {
    auto& s = state();
    switch (text_[i]) {
      case '(': ++s.depth; return copyInWord(i);
      case ')':
        if (s.depth == 0) {
          pop();
          return copyInWord(i);
        }
        --s.depth;
        return copyInWord(i);
      case '\\': return copyEscape(i);
      case '\'': push(Frame::singleQuote); return copy(i, 1);
      case '"': push(Frame::doubleQuote); return copy(i, 1);
      case '`':
        addToWord(flowShellExpansionMark);
        if (FlowShellWords* w = words()) w->splits = true;
        push(Frame::backtick);
        return copy(i, 1);
      case '$': return dollar(i);
      default: return copyInWord(i);
    }
  }

  std::size_t command(std::size_t i) {
    const char c = text_[i];
    FlowShellWords& w = state().words;
    // "]]" ends the test at an operator written against it ("[[ x ]];").
    if (w.doubleBracket && w.started && !w.quoted && w.current == "]]" && flowShellEndsWord(c)) w.endWord();
    if (!w.started && c != ' ' && c != '\t' && isCaseHead(w.done)) endCommand(w);
    if (state().cases > 0 && w.started && w.done.empty() && w.current == "esac" && (flowShellEndsWord(c) || c == '}')) {
      --state().cases;
      state().pattern = false;
    }
    if (state().pattern) {
      if (auto next = casePattern(i)) return *next;
    }
    if (w.started && (flowShellEndsWord(c) || c == '#')) {
      if (auto next = insideSubscript(i, w)) return *next;
    }
    if (w.doubleBracket && !w.done.empty() && w.done.back() == "=~") {
      if (auto next = regex(i, w)) return *next;
    }
    switch (c) {
      case '\\': return copyEscape(i);
      case '\'':
        w.started = true;
        w.quoted = true;
        push(Frame::singleQuote);
        return copy(i, 1);
      case '"':
        w.started = true;
        w.quoted = true;
        push(Frame::doubleQuote);
        return copy(i, 1);
      case '`':
        if (top() == Frame::backtick) {
          endCommand(w);
          pop();
        } else {
          w.add(flowShellExpansionMark);
          w.splits = true;
          push(Frame::backtick);
        }
        return copy(i, 1);
      case '$': return dollar(i);
      case '(': return openParenthesis(i, w);
      case ')':
        if (w.doubleBracket) {  // grouping inside [[ … ]]
          w.endWord();
          return copy(i, 1);
        }
        endCommand(w);
        if (top() == Frame::paren && !state().closesAtBrace) {
          const bool list = state().words.arrayLiteral.has_value();
          pop();
          // Outside bash the list's ")" ends the assignment's word: a "#"
          // right after it begins a comment, a word after it a command.
          if (list && dialect_.listEndsWord && state().words.started) state().words.endWord();
        }
        return copy(i, 1);
      case '{':
        // zsh opens a group with "{" written against the first word ("{echo a}"),
        // but "{fd}>file" names a descriptor.
        if (dialect_.bareBraceGroups && !w.started && w.done.empty() && !w.arrayLiteral && after(i) < text_.size() &&
            !flowShellEndsWord(peek(i, 1)) && peek(i, 1) != '}' && !namesDescriptorAt(i)) {
          w.add('{');
          w.endWord();
          return copy(i, 1);
        }
        if (!w.started && flowShellEndsWord(peek(i, 1))) {
          // "function name {": the body's commands are commands of their own.
          if (!w.done.empty() && w.done.front() == "function") {
            std::string name = w.done.size() > 1 ? w.done[1] : std::string();
            endCommand(w);
            defineFunction(state().words, std::move(name));
          }
          if (state().closesAtBrace && w.done.empty()) ++state().depth;
        }
        w.varies = true;  // a brace list may make it several words
        return copyInWord(i);
      case '}':
        // Inside a group, zsh closes it at a "}" that ends a word and closes no
        // "{" of the word, even with no ";" before it: "{ eval $x }", "{ echo a}".
        if (dialect_.braceEndsCommand && !w.doubleBracket && !w.parts.empty() && (w.started || !w.done.empty()) &&
            (after(i) >= text_.size() || flowShellEndsWord(peek(i, 1))) &&
            std::count(w.current.begin(), w.current.end(), '{') <=
                std::count(w.current.begin(), w.current.end(), '}')) {
          w.endWord();
          endCommand(w);
        }
        // "${ cmd;}" ends at a "}" where a command could begin, whatever
        // follows it ("${ cmd;}x", "\"${|cmd;}\""); a group inside it at one
        // that ends a word.
        if (state().closesAtBrace && !w.started && w.done.empty() &&
            (state().depth == 0 || after(i) >= text_.size() || flowShellEndsWord(peek(i, 1)) || peek(i, 1) == '}')) {
          if (state().depth == 0) {
            endCommand(w);
            const bool reply = state().givesReply;
            pop();
            // mksh's "${|cmd;}" stands for the value its commands left in REPLY.
            if (reply) addReference(i, {.name = "REPLY"});
            return copy(i, 1);
          }
          --state().depth;
        }
        return copyInWord(i);
      case '#':
        // Only where a word begins: "a\ #b", "$(x)#y" and bash's "a=(1)#" are words.
        if (!w.started) {
          comment_ = true;
          return copy(i, 1);
        }
        return copyInWord(i);
      case '<':
      case '>': return redirection(i, w);
      case '&':
        if (peek(i, 1) == '>' && dialect_.ampersandRedirect && !w.doubleBracket) {
          w.endWord();
          w.redirectTarget = true;
          w.hereString = false;
          w.inputRedirect = false;
          return copyRead(i, peek(i, 2) == '>' ? 3 : 2);
        }
        [[fallthrough]];
      case ';':
        // ";;", ";&", ";;&" and zsh's ";|" end a case branch: a pattern follows.
        if (c == ';' && state().cases > 0 && (peek(i, 1) == ';' || peek(i, 1) == '&' || peek(i, 1) == '|')) {
          endCommand(w);
          state().pattern = true;
          return copyRead(i, peek(i, 1) == ';' && peek(i, 2) == '&' ? 3 : 2);
        }
        [[fallthrough]];
      case '|':
        // An operator inside "name=( … )" is a syntax error, after which bash
        // reads on at the next line: what follows is not sure.
        if (w.arrayLiteral) uncertain_ = true;
        if (w.doubleBracket) {
          w.endWord();
          // Where "[[" may be a plain command, "&&" and "||" end it, and the
          // word after them is a command's name.
          w.afterTestOperator = dialect_.doubleBracketsUnsure && c != ';';
        } else {
          endCommand(w);
        }
        return copy(i, 1);
      case '\n': {
        // A test goes on over lines.
        w.endWord();
        // Where "[[" may be a plain command, a line break ends it, and the lines
        // after it are read otherwise.
        if (w.doubleBracket) uncertain_ = uncertain_ || dialect_.doubleBracketsUnsure;
        // "case word", "for name" and "select name" go on with "in" on a later
        // line; a pipeline after "|", with the command on the next.
        const bool afterPipe = pipedInto_ == w.id && w.done.empty() && !w.closedFrom;
        if (!w.doubleBracket && !awaitsIn(w.done) && !afterPipe) {
          if (onlyEndsCommand(w)) scan_.commandEnds.push_back(out_.size());
          endCommand(w);
        }
        return newline(i);
      }
      case ' ':
      case '\t': w.endWord(); return copy(i, 1);
      default:
        // A pattern may match no file or several; an option's ("-?") is
        // taken as written.
        if ((c == '*' || c == '?' || c == '[') && !w.current.starts_with('-')) w.varies = true;
        return copyInWord(i);
    }
  }

  // Whether the line break at the reader's position, which ends the command
  // `w`, does nothing else: words of a whole command, or the word that ends a
  // compound command, stand before it, and no here-document's body, array
  // list or case pattern is being read or follows. Where the reading is not
  // sure, no line break counts.
  bool onlyEndsCommand(const FlowShellWords& w) const {
    if (uncertain_ || !pending_.empty() || w.arrayLiteral || stack_.back().pattern) return false;
    if (std::any_of(stack_.begin(), stack_.end(), [](const FrameState& s) { return s.frame == Frame::hereBody; })) {
      return false;
    }
    // "case word in" waits for its patterns, "function name" for its body.
    if (isCaseHead(w.done) || (!w.done.empty() && w.done.front() == "function")) return false;
    return !w.done.empty() || w.closedFrom.has_value();
  }

  // Whether "{name}" followed by "<" or ">" begins at `i`: a redirection that
  // names its descriptor.
  bool namesDescriptorAt(std::size_t i) const {
    std::size_t j = i + 1;
    if (!flowShellIsNameStart(at(j))) return false;
    while (flowShellIsNameChar(at(j))) ++j;
    return at(j) == '}' && (at(j + 1) == '<' || at(j + 1) == '>');
  }

  // A blank, operator or "#" in the open subscript of an assignment's name
  // ("a[i + 1]=x", "m[issue #1]=y", "a[1<<4]=1"): part of the word where the
  // shell reads the subscript up to its "]"; where that is not sure, what
  // follows takes only the empty value. Nothing is returned where the
  // ordinary reading serves.
  std::optional<std::size_t> insideSubscript(std::size_t i, FlowShellWords& w) {
    const char c = text_[i];
    const bool list = w.arrayLiteral && w.current.starts_with('[') && bracketsOpen(w.current);
    bool reads = false;
    if (list) {
      reads = dialect_.listSubscriptWords;
    } else {
      const FlowShellWordShape shape = flowShellShapeOf(w.current);
      if (!shape.openSubscript || w.arrayLiteral || w.redirectTarget) return std::nullopt;
      const bool beforeName = std::all_of(w.done.begin(), w.done.end(),
                                          [](const std::string& word) { return flowShellShapeOf(word).assignment; });
      const bool declared = !beforeName && flowShellIsDeclarationWord(w.done.front());
      if (!beforeName && !declared) return std::nullopt;
      reads = beforeName ? dialect_.subscriptWords : dialect_.declarationSubscriptWords;
      if (c == '\n' && !dialect_.subscriptLines) reads = false;
    }
    if (dialect_.subscriptsUnsure) uncertain_ = true;
    if (!reads) return std::nullopt;
    return copyInWord(i);
  }

  // Whether `word` holds a "[" that no "]" has closed yet.
  static bool bracketsOpen(std::string_view word) {
    int depth = 0;
    for (char c : word) {
      if (c == '[') ++depth;
      if (c == ']' && depth > 0) --depth;
    }
    return depth > 0;
  }

  // The regex after "=~" in a test: blanks and operators inside its
  // parentheses are part of it, and "#" begins no comment anywhere in it.
  std::optional<std::size_t> regex(std::size_t i, FlowShellWords& w) {
    const char c = text_[i];
    if (!w.started) w.regexDepth = 0;
    switch (c) {
      case '(': ++w.regexDepth; return copyInWord(i);
      case ')':
        if (w.regexDepth == 0) return std::nullopt;
        --w.regexDepth;
        return copyInWord(i);
      case '#': return copyInWord(i);
      case ' ':
      case '\t':
      case '|':
      case '&':
      case ';':
      case '<':
      case '>':
        if (w.regexDepth > 0) return copyInWord(i);
        return std::nullopt;
      default: return std::nullopt;
    }
  }

  // A case pattern: "(" before it is optional, "|" separates alternatives and
  // ")" ends it (not a subshell or substitution around the case); "esac" ends
  // the case. Anything else is read as in a command's words.
  std::optional<std::size_t> casePattern(std::size_t i) {
    FrameState& s = state();
    FlowShellWords& w = s.words;
    const char c = text_[i];
    if (c == '(' && !w.started && w.done.empty()) {
      s.patternOpened = true;
      return copy(i, 1);
    }
    if (c == '|') {
      w.endWord();
      return copy(i, 1);
    }
    // zsh reads "#" right after the pattern's "(" or a "|" as part of the
    // pattern ("(#i)x"), and anywhere up to the ")" of a pattern that "("
    // opened, after blanks too ("( #|a)"); the other shells as a comment.
    const bool patternText = before(i) == '(' || before(i) == '|' || s.patternOpened;
    if (c == '#' && !w.started && patternText) {
      if (dialect_.subscriptsUnsure) uncertain_ = true;
      if (dialect_.hashInPatterns) return copyInWord(i);
    }
    if (c == ')') {
      endCommand(w);
      s.pattern = false;
      s.patternOpened = false;
      return copy(i, 1);
    }
    return std::nullopt;
  }

  std::size_t openParenthesis(std::size_t i, FlowShellWords& w) {
    // Grouping inside [[ … ]], but a pattern group against a word ("@(a|b)")
    // or as the pattern after "==", "=" or "!=" ("(#i)x").
    const bool pattern = !w.done.empty() && (w.done.back() == "==" || w.done.back() == "=" || w.done.back() == "!=");
    if (w.doubleBracket && !w.started && !pattern) {
      w.endWord();
      return copy(i, 1);
    }
    if (w.doubleBracket) {
      w.add('(');
      const std::size_t start = w.current.size();
      push(Frame::group);  // `w` may move
      state().groupStart = start;
      return copy(i, 1);
    }
    // "case word in(x)": the first pattern's optional "(" written against "in".
    if (w.started && !w.quoted && w.current == "in" && w.done.size() == 2 && w.done.front() == "case") {
      endCommand(w);
      if (auto next = casePattern(i)) return *next;
    }
    // A reserved word ends where the parenthesis begins.
    if (w.started && !w.quoted && commandMayBegin(w.done) && opensBeforeParenthesis(w.current)) w.endWord();
    // "((" opens an arithmetic command in bash, zsh and ksh, which evaluate the
    // expanded text as an expression (array subscripts in it run commands): the
    // same rule as "$((". A plain sh reads two subshells, which its standard
    // says to write "( (" for this very reason.
    if (peek(i, 1) == '(' && !w.started) {
      endCommand(w);
      push(Frame::arithmetic);
      return copyRead(i, 2);
    }
    if (std::string name; startsAssignment(w.current, name)) {
      w.add('(');  // the word shows the declaration what it assigns: "a=("
      push(Frame::paren);
      state().words.arrayLiteral = std::move(name);
      return copy(i, 1);
    }
    // "name ()" and zsh's anonymous "()": a function, whose body is commands.
    std::size_t close = after(i);
    while (at(close) == ' ' || at(close) == '\t') close = after(close);
    if (at(close) == ')') {
      std::string name = w.started ? w.current : w.done.empty() ? std::string() : w.done.back();
      endCommand(w);
      defineFunction(state().words, std::move(name));
      return copy(i, close - i + 1);
    }
    // zsh's "=(…)" runs commands like "<(…)".
    if (dialect_.qualifierGroups && w.current == "=") {
      w.current.back() = flowShellExpansionMark;
      push(Frame::paren);
      state().substitution = true;
      state().fileOfOutput = true;
      return copy(i, 1);
    }
    // A pattern group inside a word ("*(…)", "@(a|b)"); in zsh also an argument
    // that begins with one, but not the optional "(" before a case pattern nor
    // a subshell that "time" runs.
    const bool argument = !w.done.empty() && w.done.back() != "in" && w.done.back() != "time";
    if (w.started || (dialect_.qualifierGroups && argument)) {
      w.add('(');
      const std::size_t start = w.current.size();
      push(Frame::group);  // `w` may move
      state().groupStart = start;
      return copy(i, 1);
    }
    // "coproc ( … )": the subshell is the coprocess, as "coproc { …; }" is.
    if (!(w.coprocess && w.done.empty())) endCommand(w);
    push(Frame::paren);
    return copy(i, 1);
  }

  // "<", ">", "<<<", ">>", ">&", "<&", "<>", ">|" and the like, anywhere in a
  // command: what follows is a file or a descriptor, not an argument. "2>" and
  // "{fd}>" name the descriptor in the word right before the operator.
  std::size_t redirection(std::size_t i, FlowShellWords& w) {
    const char c = text_[i];
    // An operator in an array's list is a syntax error, after which bash
    // reads on at the next line: what follows is not sure.
    if (w.arrayLiteral) uncertain_ = true;
    // Comparison operators inside [[ … ]], where bash still substitutes a
    // process ("[[ -n <(cmd) ]]").
    if (w.doubleBracket && peek(i, 1) != '(') {
      w.endWord();
      return copy(i, 1);
    }
    if (peek(i, 1) == '(') {  // process substitution; a syntax error where there is none
      w.add(flowShellExpansionMark);
      const std::size_t outer = w.id;
      const std::string* name = flowShellNameWordOf(w.done);
      const bool exec = c == '>' && name && *name == "exec";
      push(Frame::paren);  // `w` may move
      state().substitution = true;
      state().fileOfOutput = c == '<';
      // What the command writes to the file ">(…)" names is the input of the
      // commands inside; after "exec > >(…)", what every later command writes.
      if (c == '>') {
        if (exec && execRedirects_ == FlowShellScan::notSure) execRedirects_ = outer;
        scan_.commands[outer].pipedInto.push_back(state().firstCommand);
        scan_.descriptorReaders.push_back(state().firstCommand);
      }
      return copyRead(i, 2);
    }
    const bool descriptor = w.started && !w.redirectTarget && namesDescriptor(w.current);
    if (descriptor) {
      w.current.clear();
      w.started = false;
      w.splits = false;
      w.varies = false;
    } else {
      w.endWord();
    }
    if (c == '<' && peek(i, 1) == '<' && peek(i, 2) != '<') return hereDocumentOperator(i, w);
    std::size_t length = 1;
    if (c == '<') {
      if (peek(i, 1) == '<') length = 3;
      else if (peek(i, 1) == '&' || peek(i, 1) == '>') length = 2;
    } else {
      while (length < 3 && std::string_view(">&|!").find(peek(i, length)) != std::string_view::npos) ++length;
    }
    w.redirectTarget = true;
    // bash reads the word after ">&" (or "1>&") once more where it is no number.
    w.expandedAgain = dialect_.duplicationExpandsAgain && c == '>' && length == 2 && peek(i, 1) == '&';
    w.duplicatesOutput = c == '>' && peek(i, 1) == '&';
    w.hereString = c == '<' && length == 3;
    w.inputRedirect = c == '<' && (length == 1 || peek(i, 1) == '>');
    return copyRead(i, length);
  }

  // "<<", "<<-" and the delimiter word.
  std::size_t hereDocumentOperator(std::size_t i, const FlowShellWords& w) {
    std::size_t j = copyRead(i, 2);
    while (at(j) == '\\' && at(j + 1) == '\n') j = copy(j, 2);
    HereDocument doc;
    doc.readerCommand = w.id;
    doc.depth = stack_.size();
    if (at(j) == '-') {
      doc.stripTabs = true;
      j = copy(j, 1);
    } else if (at(j) == '#') {
      // ksh93's "<<#" strips the indentation of the body's first line from
      // every line; elsewhere "#" begins a comment and the script fails.
      doc.uncertain = true;
      j = copy(j, 1);
    }
    while (at(j) == ' ' || at(j) == '\t') j = copy(j, 1);
    const std::size_t wordStart = j;
    std::string delimiter;
    std::string alternative;  // the same read by a shell without $'…'
    bool ansi = false;
    // Inside backquotes the closing one ends the word: the shell cut the text
    // there before it read the operator.
    const bool inBackquotes = top() == Frame::backtick;
    while (j < text_.size() && !flowShellEndsWord(text_[j]) && !(inBackquotes && text_[j] == '`')) {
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
    doc.uncertain = doc.uncertain || unsureDelimiter(text_.substr(wordStart, j - wordStart), inBackquotes);
    if (ansi && !dialect_.ansiQuotes) std::swap(delimiter, alternative);
    doc.delimiters.push_back(delimiter);
    if (ansi && dialect_.bothDelimiters) doc.delimiters.push_back(alternative);
    // An empty delimiter, quoted ("<<''", "<<\"\""), is ended by an empty line
    // ("<<-": one of tabs only); ksh93 reads on to the end of the script, whose
    // rest then never runs. Unquoted, no shell takes it.
    if (!delimiter.empty() || doc.quoted) pending_.push_back(std::move(doc));
    return j;
  }

  // A delimiter word the shells read apart: "$" (bar the "$'…'" quote) or a
  // backquote in it, which some expand or end early, and inside backquotes a
  // backslash before "$", "`" or "\\", which the backquotes take away before
  // the word is read (so "<<\$EOF" there is not quoted at all).
  static bool unsureDelimiter(std::string_view word, bool inBackquotes) {
    for (std::size_t k = 0; k < word.size(); ++k) {
      const char c = word[k];
      const char n = k + 1 < word.size() ? word[k + 1] : '\0';
      if (c == '`' || (c == '$' && n != '\'')) return true;
      if (inBackquotes && c == '\\' && (n == '$' || n == '`' || n == '\\')) return true;
    }
    return false;
  }

  // A line break of the command text; the bodies of the here-documents opened on
  // that line follow it.
  std::size_t newline(std::size_t i) {
    std::size_t pos = copy(i, 1);
    if (!isCommandFrame(top())) return pos;
    // A body may open here-documents of its own (inside "$(…)"), which its own
    // lines read: the list is taken over before any body is read. A document
    // whose line goes on inside a substitution ("cat <<EOF; x=$(echo" and more
    // lines up to ")") waits for the line break after it, as every shell reads
    // it (ksh93 fails on the script).
    std::vector<HereDocument> documents;
    std::vector<HereDocument> later;
    for (auto& doc : pending_) (waits(doc) ? later : documents).push_back(std::move(doc));
    pending_ = std::move(later);
    for (const auto& doc : documents) {
      uncertain_ = uncertain_ || doc.uncertain;
      pos = doc.quoted ? quotedBody(pos, doc) : unquotedBody(pos, doc);
    }
    return pos;
  }

  // Whether a substitution opened after the operator of `doc` is still open.
  bool waits(const HereDocument& doc) const {
    if (doc.stray) return false;
    for (std::size_t k = doc.depth; k < stack_.size(); ++k) {
      if (stack_[k].substitution || stack_[k].frame == Frame::backtick) return true;
    }
    return false;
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

  // Where a body line that begins with the delimiter ends the body and, with
  // the ")" after it, the substitution or subshell `around` it (see
  // FlowShellDialect): the index right after the delimiter, from which the
  // text is read as commands again.
  std::optional<std::size_t> endBeforeParenthesis(std::size_t pos, std::size_t eol, const HereDocument& doc,
                                                  const FrameState& around) {
    if (around.frame != Frame::paren || around.closesAtBrace || around.words.arrayLiteral) return std::nullopt;
    if (doc.stripTabs) {
      while (pos < eol && text_[pos] == '\t') ++pos;
    }
    const std::string& delimiter = doc.delimiters.front();
    if (eol - pos < delimiter.size() || text_.substr(pos, delimiter.size()) != delimiter) return std::nullopt;
    const std::size_t end = pos + delimiter.size();
    const std::string_view rest = text_.substr(end, eol - end);
    const bool direct = rest.starts_with(')');
    const bool ends = around.substitution ? (direct && dialect_.delimiterThenParenthesisEndsSubstitution) ||
                                                (rest.find(')') != std::string_view::npos &&
                                                 dialect_.delimiterBeforeParenthesisEndsSubstitution)
                                          : direct && dialect_.delimiterThenParenthesisEndsSubshell;
    if (!ends) return std::nullopt;
    uncertain_ = uncertain_ || dialect_.delimiterBeforeParenthesisUnsure;
    return end;
  }

  // Whether a body line begins with the delimiter (tabs before it or not) and
  // holds one of `closers` after it: bash ends "$(…)" at such a line with a ")"
  // anywhere, mksh and ksh93 (in a subshell too) at one that goes on with
  // ")"; bash ends "${…}" likewise at a "}".
  static bool closesAfterDelimiter(std::string_view line, const HereDocument& doc, std::string_view closers) {
    line = withoutLeadingTabs(line);
    return !closers.empty() &&
           std::any_of(doc.delimiters.begin(), doc.delimiters.end(), [&](const std::string& delimiter) {
             return line.starts_with(delimiter) &&
                    line.substr(delimiter.size()).find_first_of(closers) != std::string_view::npos;
           });
  }

  static bool isDelimiterLine(std::string_view line, const HereDocument& doc, bool onlyFirst) {
    if (doc.stripTabs) line = withoutLeadingTabs(line);
    if (onlyFirst) return line == doc.delimiters.front();
    return std::find(doc.delimiters.begin(), doc.delimiters.end(), line) != doc.delimiters.end();
  }

  // Nothing expands in a quoted body, so each value goes in as it is: the body is
  // cut out with gaps for the values, and read with them for where it ends.
  std::size_t quotedBody(std::size_t pos, const HereDocument& doc) {
    std::string body;  // as the shell reads it, values included
    const Placeholder* first = nullptr;
    bool backquote = false;  // a value holds a backquote
    while (pos < text_.size()) {
      const std::size_t eol = lineEnd(pos);
      if (const auto end = endBeforeParenthesis(pos, eol, doc, state())) {
        pos = copy(pos, *end - pos);
        break;
      }
      const std::string_view line = text_.substr(pos, eol - pos);
      const bool last = isDelimiterLine(line, doc, true);
      if (last) {
        pos = copy(pos, eol - pos);
      } else {
        while (pos < eol) {
          const auto* p = placeholderAt(pos);
          if (!p) {
            body += text_[pos];
            pos = copy(pos, 1);
            continue;
          }
          if (!first) first = p;
          FlowShellPlace place;
          place.innermost = Frame::hereBody;
          place.literal = true;
          place.uncertain = doc.stray || uncertain_;
          FlowShellLevel reader;
          reader.frame = Frame::hereBody;
          reader.sequence = scan_.occurrences.size();
          reader.command = doc.readerCommand;
          place.levels = levels(stack_.size(), true);
          place.levels.insert(place.levels.begin(), std::move(reader));
          addOccurrence(*p, std::move(place));
          const std::string value = valueOf_(*p);
          backquote = backquote || value.find('`') != std::string::npos;
          body += value;
          pos = p->end;
        }
        body += '\n';
      }
      if (pos < text_.size()) pos = copy(pos, 1);
      if (last) break;
    }
    if (first && endsEarly(body, doc, backquote)) refuse_(*first, doc.delimiters.front());
    return pos;
  }

  // Whether the shell reading `body` (every line before the delimiter's own)
  // ends the document, or the substitution around it, before its last line.
  bool endsEarly(const std::string& body, const HereDocument& doc, bool valueHasBackquote) const {
    Enclosure e;
    for (const auto& s : stack_) {
      e.paren = e.paren || (s.frame == Frame::paren && !s.closesAtBrace);
      e.brace = e.brace || s.frame == Frame::parameter || s.closesAtBrace;
      e.backtick = e.backtick || s.frame == Frame::backtick;
    }
    if (e.backtick && valueHasBackquote) return true;
    const bool substitution = e.paren || e.brace || e.backtick;
    const std::string read = substitution ? flowShellJoinedLines(body) : body;
    const std::string closers = std::string(e.paren ? ")" : "") + (e.brace ? "}" : "");
    for (std::size_t start = 0; start < read.size();) {
      std::size_t end = read.find('\n', start);
      if (end == std::string::npos) end = read.size();
      const std::string_view line = std::string_view(read).substr(start, end - start);
      if (isDelimiterLine(line, doc, false) || closesAfterDelimiter(line, doc, closers)) return true;
      start = end + 1;
    }
    return false;
  }

  // Expansions work in an unquoted body, so its placeholders are judged for their
  // places as in a double-quoted string.
  std::size_t unquotedBody(std::size_t pos, const HereDocument& doc) {
    const std::size_t depth = stack_.size();
    push(Frame::hereBody);
    state().readerCommand = doc.readerCommand;
    state().strayBody = doc.stray;
    while (pos < text_.size()) {
      // A line that ends in a backslash is joined to the next before the shells
      // look for the delimiter, bar dash, yash and busybox where the joined line
      // is the delimiter: then nothing after it is sure.
      const std::size_t eol = lineEnd(pos);
      std::size_t end = eol;
      while (end < text_.size() && endsInJoin(pos, end)) end = lineEnd(end + 1);
      const std::optional<std::string> joinedLine =
          end != eol ? std::optional(flowShellJoinedLines(text_.substr(pos, end - pos))) : std::nullopt;
      if (stack_.size() == depth + 1) {
        if (const auto cut = endBeforeParenthesis(pos, eol, doc, stack_[depth - 1])) {
          pos = copy(pos, *cut - pos);
          break;
        }
        const bool joined = joinedLine && isDelimiterLine(*joinedLine, doc, true);
        // Joined, a line that begins with the delimiter and goes on with ")" or
        // "}" may end the substitution around the body too.
        if (joinedLine && closesAfterDelimiter(*joinedLine, doc, ")}")) uncertain_ = true;
        if (joined || isDelimiterLine(text_.substr(pos, eol - pos), doc, true)) {
          uncertain_ = uncertain_ || joined;
          pos = copy(pos, end - pos);
          if (pos < text_.size()) pos = copy(pos, 1);
          break;
        }
      } else if (isDelimiterLine(text_.substr(pos, eol - pos), doc, false) ||
                 (joinedLine && isDelimiterLine(*joinedLine, doc, false))) {
        // The delimiter's line inside a substitution or quote the body opened:
        // some shells end the body there, others read on, so what follows is
        // not sure.
        uncertain_ = true;
      }
      while (pos < end) pos = step(pos);
      // Inside a substitution of the body the line break ends a command, and
      // the here-documents that command opened follow it.
      if (pos < text_.size()) pos = step(pos);
    }
    finishFrom(depth);
    if (stack_.size() > depth) stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(depth), stack_.end());
    return pos;
  }

  // Whether the line from `start` to `eol` ends in a backslash that joins it to
  // the next: an odd run of them.
  bool endsInJoin(std::size_t start, std::size_t eol) const {
    std::size_t k = 0;
    while (eol > start + k && text_[eol - k - 1] == '\\') ++k;
    return k % 2 == 1;
  }

  std::string_view text_;
  FlowShellDialect dialect_;
  const FlowShellLexer::ValueOf& valueOf_;
  const FlowShellLexer::RefuseHereDocument& refuse_;
  std::vector<Placeholder> placeholders_;
  std::size_t next_ = 0;
  std::vector<FrameState> stack_;
  bool comment_ = false;
  bool escaped_ = false;
  std::size_t escapeAt_ = std::string_view::npos;       // the backslash a run inside backquotes left to escape
  std::size_t execRedirects_ = FlowShellScan::notSure;  // the first "exec > >(…)": later output goes there
  bool chained_ = false;                                // the top-level command under way follows "&&", "||" or "|"
  std::optional<std::size_t> pipedInto_;                // the command a "|" read last leads into
  bool uncertain_ = false;  // a here-document whose end is not sure has begun: nothing after it is
  std::size_t at_ = 0;      // where the reader stands
  std::vector<HereDocument> pending_;
  std::vector<PendingFunction> functions_;  // defined, their bodies not yet ended: the innermost last
  std::string out_;
  FlowShellScan scan_;
};

}  // namespace

// The lines as a shell reads them once backslash-newline pairs are joined, which
// the shells do inside backquotes (and posh inside "$(…)") before they find a
// here-document's end.
std::string flowShellJoinedLines(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

bool flowShellEndsWord(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '<' ||
         c == '>';
}

// Commands that begin with no separator before them: after "]]" ("[[ … ]]
// then cmd" in bash, yash and the ksh family too, and a reserved word that
// opens a list after it: "]] then while cmd"), and in zsh's short forms of its
// complex commands, "repeat 2 cmd", "for i (1 2) cmd", "if [[ … ]] cmd",
// "while [[ … ]] { cmd }", "else { cmd }". The indices up to `end` where such a
// command may begin; reading one more way than the shell does is only stricter.
std::vector<std::size_t> flowShellCommandStarts(const std::vector<std::string>& words, std::size_t end) {
  std::vector<std::size_t> starts;
  end = std::min(end, words.size());
  for (std::size_t j = 0; j < end; ++j) {
    const std::string& word = words[j];
    const bool wordList = word.size() >= 2 && word.front() == '(' && word.back() == ')';
    const bool head = word == "]]" || (j > 0 && (wordList || word == "{" || word == "}" || word == "then" ||
                                                 word == "else" || word == "elif" || word == "do" || word == "if" ||
                                                 word == "while" || word == "until" || word == "!"));
    if (head) starts.push_back(j + 1);
    if (word == "repeat" && j + 2 <= end) starts.push_back(j + 2);
  }
  return starts;
}

std::optional<std::string> flowShellCommandName(const std::string& word, bool maySplit) {
  // Tests, and reserved words where a command may begin after them too.
  if (word == "[" || word == "[[" || word == "]]" || word == "{" || word == "}" || word == "!") return word;
  // A list or pattern in parentheses (zsh's "for i (1 2) cmd", a case
  // pattern) is never a command's name.
  if (word.size() >= 2 && word.front() == '(' && word.back() == ')') return word;
  const std::size_t slash = word.find_last_of('/');
  const std::string name = slash == std::string::npos ? word : word.substr(slash + 1);
  if (name.empty() || !std::all_of(name.begin(), name.end(), isPlainNameCharacter)) return std::nullopt;
  if (slash == std::string::npos) return name;
  const std::string_view folder = std::string_view(word).substr(0, slash);
  const bool computed = flowShellHasMark(folder);
  bool plainFolder = true;
  for (std::size_t k = 0; k < folder.size(); ++k) {
    const char c = folder[k];
    plainFolder = plainFolder && (isPlainNameCharacter(c) || c == '/' || flowShellIsMark(c) || (c == '~' && k == 0));
  }
  if (!plainFolder || (computed && maySplit)) return std::nullopt;
  return name;
}

const std::string* flowShellNameWordOf(const std::vector<std::string>& words) {
  const auto name = std::find_if(words.begin(), words.end(),
                                 [](const std::string& word) { return !flowShellShapeOf(word).assignment; });
  return name == words.end() ? nullptr : &*name;
}

bool flowShellIsDeclarationWord(std::string_view word) { return flowShellDeclarationCommand(word) != nullptr; }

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
  const bool plain = !std::exchange(quoted, false);
  afterTestOperator = false;
  if (redirectTarget) {  // a file or descriptor, not an argument of the command
    // ">&3", ">&p", ">&$fd": another descriptor than the output and error.
    if (duplicatesOutput && current != "1" && current != "2" && current != "-" && current != "0") toDescriptor = true;
    duplicatesOutput = false;
    redirectTarget = false;
    expandedAgain = false;
    hereString = false;
    inputRedirect = false;
    splits = false;
    varies = false;
    current.clear();
    return;
  }
  if (plain && current == "[[" && !noTests && testMayOpen(done)) doubleBracket = true;
  if (plain && current == "]]") doubleBracket = false;
  closedFrom.reset();
  // "time" before a reserved word times the compound command that the word
  // opens, and before an assignment the command it prefixes: what follows is
  // read as at the start of a command ("time if k=…", "time c=… bash -c …").
  // The assignment's value may be quoted ("time c=\"…\" cmd").
  const bool compoundWord = current == "case" || current == "for" || current == "select" || current == "function" ||
                            current == "repeat" || current == "foreach";
  if (!done.empty() && done.front() == "time" && testMayOpen(done) &&
      ((plain && (isReservedWord(current) || compoundWord)) || flowShellShapeOf(current).assignment)) {
    done.clear();
    doneSplits.clear();
    doneVaries.clear();
  }
  if (testMayOpen(done)) {  // at the start of a command, or after "time"
    const std::size_t open = parts.size();
    changeParts(current, parts, serial);
    if (parts.size() > open) {
      partStarts.push_back(id);
      partLoops.push_back(current == "while" || current == "until" || current == "for" || current == "select" ||
                          current == "foreach" || current == "repeat");
      opensCompound = opensCompound || done.empty();
    } else if (parts.size() < open && !partStarts.empty()) {
      closedFrom = partStarts.back();
      if (partLoops.back()) loops.emplace_back(partStarts.back(), id);
      partStarts.pop_back();
      partLoops.pop_back();
    }
  }
  if (done.empty() && current == "coproc" && plain) coprocess = true;
  if (!(done.empty() && isReservedWord(current))) {
    done.push_back(current);
    doneSplits.push_back(splits);
    doneVaries.push_back(!doubleBracket && (splits || varies));  // "[[" neither splits nor globs
  }
  splits = false;
  varies = false;
  current.clear();
}

void FlowShellWords::endCommand() {
  endWord();
  done.clear();
  doneSplits.clear();
  doneVaries.clear();
  coprocess = false;
  toDescriptor = false;
  doubleBracket = false;
  closedFrom.reset();
  opensCompound = false;
  afterTestOperator = false;
}

FlowShellLexer::FlowShellLexer(std::string_view text, FlowShellDialect dialect, ValueOf valueOf,
                               RefuseHereDocument refuse)
    : text_(text), dialect_(dialect), valueOf_(std::move(valueOf)), refuse_(std::move(refuse)) {}

FlowShellScan FlowShellLexer::scan() { return ScanReader(text_, dialect_, valueOf_, refuse_).run(); }

}  // namespace zivuzove
