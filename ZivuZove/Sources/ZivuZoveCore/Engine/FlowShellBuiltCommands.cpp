#include "ZivuZoveCore/Engine/FlowShellBuiltCommands.hpp"

#include "ZivuZoveCore/Engine/FlowShellOptionReader.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include <algorithm>
#include <optional>
#include <set>

namespace zivuzove {
namespace {

using CarrierKind = FlowShellCarrier::Kind;

// A variable no script sets: written where a word is computed at run time, so
// that a line whose program such a word names takes the strict reading.
constexpr std::string_view computedWord = "${__zivuzove_computed_word}";

// Words that open or continue a compound command before the command inside it.
bool opensCommand(const std::string& word) {
  return word == "if" || word == "then" || word == "else" || word == "elif" || word == "while" || word == "until" ||
         word == "do" || word == "!" || word == "{" || word == "time";
}

bool isPositionalName(std::string_view name) {
  return name == "@" || name == "*" || name == "argv" ||
         (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// Which words of a list an expansion gives, as its written form says: all of
// them ("$@", "${a[@]}"), one ("$2", "${a[1]}"), or those from one on
// ("${@:2}", "${a[@]:1}"). None where the form computes it.
struct Span {
  std::size_t from = 0;
  std::optional<std::size_t> only;
};

std::optional<std::size_t> number(std::string_view text) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::size_t n = 0;
  for (char c : text) n = n * 10 + static_cast<std::size_t>(c - '0');
  return n;
}

// `source` begins at the reference's "$". Positional words count from 1,
// array elements from 0 (bash, ksh) or 1 (zsh).
std::optional<Span> spanOf(std::string_view source, const std::string& name, bool positional, FlowShellFamily family) {
  if (source.size() < 2 || source.front() != '$') return std::nullopt;
  source.remove_prefix(1);
  const std::size_t base = positional || family == FlowShellFamily::zsh ? 1 : 0;
  auto element = [&](std::string_view index) -> std::optional<Span> {
    if (index == "@" || index == "*") return Span{};
    if (const auto n = number(index); n && *n >= base) return Span{.from = 0, .only = *n - base};
    return std::nullopt;
  };
  if (source.front() != '{') {
    if (!source.starts_with(name)) return std::nullopt;
    if (name == "@" || name == "*" || name == "argv") return Span{};
    // "$cmd" is the whole array in zsh, its first element elsewhere.
    if (!positional) return family == FlowShellFamily::zsh ? Span{} : Span{.from = 0, .only = 0};
    return element(name);
  }
  const std::size_t close = source.find('}');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inside = source.substr(1, close - 1);
  if (!inside.starts_with(name)) return std::nullopt;
  inside.remove_prefix(name.size());
  std::optional<Span> span;
  if (positional && name != "argv") {
    span = name == "@" || name == "*" ? Span{} : element(name);
  } else if (inside.empty()) {
    span = Span{};  // zsh's "${cmd}" of an array, "${argv}"
  } else if (inside.front() == '[') {
    const std::size_t end = inside.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    span = element(inside.substr(1, end - 1));
    inside.remove_prefix(end + 1);
  }
  if (!span) return std::nullopt;
  if (inside.empty()) return span;
  // A slice with a written offset: "${@:2}", "${a[@]:1}".
  if (span->only || inside.front() != ':') return std::nullopt;
  const auto offset = number(inside.substr(1));
  if (!offset) return std::nullopt;
  // "${@:0}" begins with $0.
  if (positional && *offset == 0) return std::nullopt;
  return Span{.from = positional ? *offset - 1 : *offset, .only = std::nullopt};
}

// Writes words of commands back as code.
class Writer {
 public:
  Writer(const std::deque<FlowShellText>& texts, const FlowShellFlow& flow) : texts_(texts), flow_(flow) {}

  // The word `w` of command `c` of text `t`, as code that gives the same
  // word: literal text in single quotes, a value as its placeholder, text
  // computed at run time as a variable nothing sets followed by the values
  // that reach the word. Outside quotes where the word may split.
  std::string word(std::size_t t, std::size_t c, std::size_t w, bool split) {
    const FlowShellText& text = texts_[t];
    const FlowShellCommand& command = text.scan.commands[c];
    const std::string& word = command.words[w];
    split = split || (w < command.splits.size() && command.splits[w]);
    std::string code;
    std::string literal;
    bool valuesWritten = false;
    auto flush = [&] {
      if (literal.empty()) return;
      code += quoted(literal);
      literal.clear();
    };
    for (std::size_t p = 0; p < word.size(); ++p) {
      const char ch = word[p];
      if (ch != flowShellPlaceholderMark && ch != flowShellExpansionMark) {
        literal += ch;
        continue;
      }
      flush();
      std::string piece;
      if (ch == flowShellPlaceholderMark) piece = placeholderAt(t, c, w, p);
      if (!piece.empty()) {
        code += split ? piece : "\"" + piece + "\"";
        continue;
      }
      const std::size_t mark = p;
      // The reading keeps a parameter's name after its mark.
      while (p + 1 < word.size() && flowShellIsNameChar(word[p + 1])) ++p;
      piece = computedWord;
      if (!valuesWritten) piece += placeholders(valuesIn(t, c, w));
      valuesWritten = true;
      // A substitution's output, or a file a process substitution fills,
      // holds what its commands make of the values: they stand there as a
      // command would, read strictly.
      const auto reference = referenceAt(t, c, w, mark);
      // A process substitution names a file that holds that output, which
      // the command may read as code ("source <(…)").
      if (!reference && fillsFile(t, c, w)) {
        code += "<(" + piece + ")";
        continue;
      }
      if (!reference) piece = "$(" + piece + ")";
      // A list ("$@", "${a[@]}") may be several words: the values may stand
      // in words of their own, after a word nothing knows.
      if (reference && reference->list) piece = std::string(computedWord) + "\" \"" + placeholders(valuesIn(t, c, w));
      code += split ? piece : "\"" + piece + "\"";
    }
    flush();
    return code.empty() ? "''" : code;
  }

  // The values as placeholders, each once, in the order of their expressions.
  static std::string placeholders(const FlowShellValues& values) {
    std::set<std::string> expressions;
    for (const FlowShellCarried& carried : values.items()) expressions.insert(carried.expression);
    std::string code;
    for (const std::string& expression : expressions) code += "{{" + expression + "}}";
    return code;
  }

 private:
  static std::string quoted(const std::string& literal) {
    std::string code = "'";
    for (char ch : literal) code += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return code + "'";
  }

  // What reaches the word, the values inside its substitutions included.
  FlowShellValues valuesIn(std::size_t t, std::size_t c, std::size_t w) const {
    FlowShellValues values = flow_.wordValues(t, c, w);
    const FlowShellText& text = texts_[t];
    for (std::size_t k = 0; k < text.scan.occurrences.size(); ++k) {
      const auto& levels = text.scan.occurrences[k].place.levels;
      if (std::any_of(levels.begin(), levels.end(), [&](const FlowShellLevel& level) {
            return level.command == c && level.word == w &&
                   (level.frame == FlowShellFrame::command || level.frame == FlowShellFrame::paren ||
                    level.frame == FlowShellFrame::backtick);
          }))
        values.add(flow_.valuesOf(t, k));
    }
    return values;
  }

  // Whether a process substitution stands in the word ("<(…)", zsh's "=(…)").
  bool fillsFile(std::size_t t, std::size_t c, std::size_t w) const {
    const FlowShellText& text = texts_[t];
    return std::any_of(text.scan.occurrences.begin(), text.scan.occurrences.end(), [&](const auto& o) {
      return std::any_of(o.place.levels.begin(), o.place.levels.end(), [&](const FlowShellLevel& level) {
        return level.command == c && level.word == w && level.inFileOfOutput;
      });
    });
  }

  // The parameter's expansion whose mark stands at offset `p` of a word, if
  // it is one, and whether it expands to a list of words.
  struct Expansion {
    bool list = false;
  };
  std::optional<Expansion> referenceAt(std::size_t t, std::size_t c, std::size_t w, std::size_t p) const {
    const FlowShellText& text = texts_[t];
    for (const FlowShellScan::Occurrence& o : text.scan.occurrences) {
      if (!o.reference || o.place.comment || o.place.levels.empty()) continue;
      const FlowShellLevel& level = o.place.levels.front();
      if (level.command != c || level.word != w || level.prefix.size() != p || level.inSubstitution) continue;
      if (level.frame != FlowShellFrame::command && level.frame != FlowShellFrame::paren &&
          level.frame != FlowShellFrame::backtick)
        continue;
      const std::string& name = o.reference->name;
      std::string_view source = o.begin < text.source.size() ? text.source.substr(o.begin) : "";
      source = source.substr(0, source.starts_with("${") ? source.find('}') : 1 + name.size());
      const bool list = name == "@" || name == "*" || name == "argv" || source.find("[@]") != std::string_view::npos ||
                        source.find("[*]") != std::string_view::npos;
      return Expansion{.list = list};
    }
    return std::nullopt;
  }

  // The placeholder written at offset `p` of a word, as the text holds it.
  std::string placeholderAt(std::size_t t, std::size_t c, std::size_t w, std::size_t p) const {
    const FlowShellText& text = texts_[t];
    for (const FlowShellScan::Occurrence& o : text.scan.occurrences) {
      if (!o.isPlaceholder() || o.place.comment || o.place.levels.empty()) continue;
      const FlowShellLevel& level = o.place.levels.front();
      if (level.command != c || level.word != w || level.prefix.size() != p || level.redirectTarget) continue;
      if (o.placeholder.end > text.source.size() || o.placeholder.begin >= o.placeholder.end) return {};
      return std::string(text.source.substr(o.placeholder.begin, o.placeholder.end - o.placeholder.begin));
    }
    return {};
  }

  const std::deque<FlowShellText>& texts_;
  const FlowShellFlow& flow_;
};

// A word of a command that is one reference and nothing else.
struct ListWord {
  std::size_t word = 0;
  std::string name;
  bool positional = false;
  bool split = false;
  std::optional<Span> span;
};

class Builder {
 public:
  Builder(const std::deque<FlowShellText>& texts, std::size_t own, const FlowShellFlow& flow)
      : texts_(texts), own_(own), flow_(flow), writer_(texts, flow) {}

  std::vector<FlowShellBuiltLine> lines() {
    for (std::size_t t = 0; t < own_; ++t) {
      for (std::size_t c = 0; c < texts_[t].scan.commands.size(); ++c) commandLines(t, c);
    }
    return std::move(lines_);
  }

 private:
  // The words of the list's reference in command `c`, where the one at its
  // command's place is a list.
  std::vector<ListWord> listWords(std::size_t t, std::size_t c) const {
    const FlowShellText& text = texts_[t];
    const FlowShellCommand& command = text.scan.commands[c];
    std::vector<ListWord> found;
    for (const FlowShellScan::Occurrence& o : text.scan.occurrences) {
      if (!o.reference || o.place.comment || o.place.levels.empty()) continue;
      const FlowShellLevel& level = o.place.levels.front();
      if (level.frame != FlowShellFrame::command && level.frame != FlowShellFrame::paren &&
          level.frame != FlowShellFrame::backtick)
        continue;
      if (level.command != c || level.redirectTarget || level.word >= command.words.size()) continue;
      const FlowShellReference& reference = *o.reference;
      // The reading keeps the name of a special parameter after its mark.
      const std::string& word = command.words[level.word];
      if (word.empty() || word.front() != flowShellExpansionMark ||
          (word.size() > 1 && word.compare(1, std::string::npos, reference.name) != 0))
        continue;
      if (reference.form != FlowShellReference::Form::value || reference.name.empty()) continue;
      ListWord list{.word = level.word,
                    .name = reference.name,
                    .positional = isPositionalName(reference.name),
                    .split = reference.unquoted,
                    .span = std::nullopt};
      if (!list.positional && !isArray(reference.name)) continue;
      const std::string_view from = o.begin < text.source.size() ? text.source.substr(o.begin) : std::string_view();
      list.span = spanOf(from, reference.name, list.positional, text.places->family());
      found.push_back(std::move(list));
    }
    return found;
  }

  // One quoted positional parameter ("$1") that stands among the operands a
  // runner takes before its command line (ssh's host) is one of those, and
  // meets their rules; a list there may reach the command line.
  static bool amongRunnersOwnOperands(const std::vector<std::string>& words, const FlowShellPlaces::Command& runner,
                                      const ListWord& list) {
    if (list.split || list.name.find_first_not_of("0123456789") != std::string::npos) return false;
    const FlowShellOptionReading r = flowShellReadOptions(*runner.program, words, runner.arguments, list.word, {});
    return !r.option && r.operand >= 1 && r.operand <= runner.program->operandsBefore;
  }

  bool isArray(const std::string& name) const {
    for (const FlowShellText& text : texts_) {
      for (const FlowShellCommand& command : text.scan.commands) {
        if (command.arrayLiteral == name) return true;
      }
    }
    return isFilledArray(name);
  }

  // An array the script fills by `set -A` or `read -a`, or declares.
  bool isFilledArray(const std::string& name) const {
    for (const FlowShellText& text : texts_) {
      if (text.declarations.arrays.contains(name)) return true;
      for (const FlowShellCommand& command : text.scan.commands) {
        const auto& words = command.words;
        for (std::size_t k = 0; k + 1 < words.size(); ++k) {
          if ((words[k] == "-A" || words[k] == "+A" || words[k] == "-a") && words[k + 1] == name) return true;
        }
      }
    }
    return false;
  }

  void commandLines(std::size_t t, std::size_t c) {
    const FlowShellText& text = texts_[t];
    const FlowShellCommand& command = text.scan.commands[c];
    if (command.arrayLiteral || command.words.empty()) return;
    const std::vector<ListWord> lists = listWords(t, c);
    if (lists.empty()) return;
    std::size_t start = 0;
    while (start < command.words.size() && opensCommand(command.words[start])) ++start;
    // The list at the command's place: the name, or among the words of a
    // program that runs the command after them.
    const ListWord* runs = nullptr;
    for (const ListWord& list : lists) {
      if (list.word < start) continue;
      const FlowShellPlaces::Command before =
          text.places->resolve(command.words, list.word, start, {}, &command.splits, &command.varies);
      if (before.unsure) return;  // every value there is already read strictly
      const bool runner = before.program && before.program->kind == FlowShellProgramKind::runner &&
                          !amongRunnersOwnOperands(command.words, before, list);
      if (before.name.empty() || before.among || runner) runs = &list;
      break;
    }
    if (!runs) return;
    listWord_ = runs->word;
    if (runs->positional) {
      positionalLines(t, c, start, *runs, lists);
    } else {
      arrayLines(t, c, start, *runs, lists);
    }
  }

  // One source of a list's words: the commands that give them (an array's
  // lists one after another) and the first of each one's words that the
  // list takes.
  struct Part {
    std::size_t text;
    std::size_t command;
    std::size_t first;
  };
  struct Source {
    std::vector<Part> parts;
  };
  struct WordRef {
    std::size_t text;
    std::size_t command;
    std::size_t word;
  };

  std::vector<WordRef> wordsOf(const Source& source) const {
    std::vector<WordRef> words;
    for (const Part& part : source.parts) {
      const std::size_t size = texts_[part.text].scan.commands[part.command].words.size();
      for (std::size_t k = part.first; k < size; ++k) words.push_back({part.text, part.command, k});
    }
    return words;
  }

  // The words a list's expansion `list` gives of `source`, written out; none
  // where the form computes which.
  std::optional<std::string> given(const Source& source, const ListWord& list) {
    if (!list.span) return std::nullopt;
    const std::vector<WordRef> words = wordsOf(source);
    std::size_t from = list.span->from;
    std::size_t to = words.size();
    if (list.span->only) {
      from = *list.span->only;
      to = std::min(to, from + 1);
    }
    std::string code;
    for (std::size_t k = from; k < to; ++k) {
      if (!code.empty()) code += ' ';
      code += writer_.word(words[k].text, words[k].command, words[k].word, list.split);
    }
    return code;
  }

  // The line the command `c` runs with each list word given by `source`.
  std::optional<std::string> lineWith(std::size_t t, std::size_t c, std::size_t start,
                                      const std::vector<ListWord>& lists, const ListWord& runs, const Source& source) {
    const FlowShellCommand& command = texts_[t].scan.commands[c];
    std::string code;
    for (std::size_t w = start; w < command.words.size(); ++w) {
      std::string piece;
      // The words of the same list stand where its other expansions do.
      const auto list = std::find_if(lists.begin(), lists.end(), [&](const ListWord& l) {
        return l.word == w && (runs.positional ? l.positional : l.name == runs.name);
      });
      if (list != lists.end()) {
        const auto words = given(source, *list);
        if (!words) return std::nullopt;
        piece = *words;
      } else {
        piece = writer_.word(t, c, w, false);
      }
      if (piece.empty()) continue;
      if (!code.empty()) code += ' ';
      code += piece;
    }
    return code;
  }

  void add(std::size_t t, std::size_t c, std::string code, std::size_t line, const FlowShellCarrier& carrier) {
    FlowShellBuiltLine built{
        .code = std::move(code), .text = t, .command = c, .word = listWord_, .line = line, .carrier = carrier};
    if (std::find(lines_.begin(), lines_.end(), built) == lines_.end()) lines_.push_back(std::move(built));
  }

  // Values that reach the list but no line writes out: a line whose
  // program is not known, with the command's other words.
  // `unknown`: the list may hold words no line writes out, so the line is
  // written with the command's own words even where no value reaches the list.
  void addStrict(std::size_t t, std::size_t c, std::size_t start, const std::vector<ListWord>& lists,
                 const FlowShellValues& values, const FlowShellCarrier& carrier, bool unknown) {
    if (values.empty() && !unknown) return;
    std::string code(computedWord);
    code += ' ' + Writer::placeholders(values);
    const FlowShellCommand& command = texts_[t].scan.commands[c];
    for (std::size_t w = start; w < command.words.size(); ++w) {
      if (std::none_of(lists.begin(), lists.end(), [&](const ListWord& l) { return l.word == w; }))
        code += ' ' + writer_.word(t, c, w, false);
    }
    add(t, c, std::move(code), flow_.lineOf(t, command.source), carrier);
  }

  void fromSources(std::size_t t, std::size_t c, std::size_t start, const ListWord& runs,
                   const std::vector<ListWord>& lists, const std::vector<Source>& sources, const FlowShellValues& held,
                   const FlowShellCarrier& carrier, bool unknown = false) {
    std::set<std::string> written;
    FlowShellValues strict;
    for (const Source& source : sources) {
      // The list the script or function began with, where no `set` surely
      // ran: the line the command's own words make.
      const Part last = source.parts.empty() ? Part{t, c, 0} : source.parts.back();
      const std::size_t line = flow_.lineOf(last.text, texts_[last.text].scan.commands[last.command].source);
      FlowShellValues given;
      for (const WordRef& word : wordsOf(source)) given.add(flow_.wordValues(word.text, word.command, word.word));
      // A source in a line built before, or one whose words the form
      // computes: its values are read strictly.
      std::optional<std::string> code;
      if (std::all_of(source.parts.begin(), source.parts.end(), [&](const Part& part) { return part.text < own_; }))
        code = lineWith(t, c, start, lists, runs, source);
      if (!code) {
        strict.add(given);
        continue;
      }
      for (const FlowShellCarried& carried : given.items()) written.insert(carried.expression);
      FlowShellCarrier named = carrier;
      named.line = line;
      add(t, c, std::move(*code), line, named);
    }
    for (const FlowShellCarried& carried : held.items()) {
      if (!written.contains(carried.expression)) strict.add(carried);
    }
    addStrict(t, c, start, lists, strict, carrier, unknown);
  }

  // Whether the commands `a` and `b` of `text` stand in one loop, where
  // either may run after the other.
  static bool inOneLoop(const FlowShellText& text, std::size_t a, std::size_t b) {
    return std::any_of(text.scan.loops.begin(), text.scan.loops.end(),
                       [&](const auto& loop) { return loop.first <= std::min(a, b) && std::max(a, b) <= loop.second; });
  }

  void positionalLines(std::size_t t, std::size_t c, std::size_t start, const ListWord& runs,
                       const std::vector<ListWord>& lists) {
    const FlowShellText& text = texts_[t];
    const bool zsh = text.places->family() == FlowShellFamily::zsh;
    const std::optional<std::size_t> function = flow_.innermostFunctionOf(t, c);
    std::vector<Source> sources;
    // `shift` before the command in its function, or in the script.
    std::size_t shifted = 0;
    bool listKnown = true;
    // Every list that may be in force at the command: each `set` (and zsh's
    // argv assigned) before it, in a branch or not, and after it in a loop
    // around both; and the list it began with, unless a `set` surely ran.
    bool surelySet = false;
    bool argvWritten = false;
    const std::size_t firstOfScope = function ? text.scan.functions[*function].first : 0;
    const std::size_t endOfScope = function ? text.scan.functions[*function].last + 1 : text.scan.commands.size();
    for (std::size_t k = firstOfScope; k < endOfScope; ++k) {
      if (k == c || flow_.innermostFunctionOf(t, k) != function) continue;
      const bool before = k < c;
      if (!before && !inOneLoop(text, c, k)) continue;
      const FlowShellCommand& command = text.scan.commands[k];
      const auto& words = command.words;
      if (zsh && command.arrayLiteral == "argv") {
        sources.push_back({{{t, k, 0}}});
        argvWritten = true;
        continue;
      }
      if (command.arrayLiteral || words.empty()) continue;
      // Any other word that names zsh's argv ("argv[1]=eval", "read -A
      // argv") changes the list in a way no line writes out.
      const FlowShellPlaces::Command& running = text.running[k];
      if (zsh && changesArgv(words, setsList(text, running.name))) listKnown = false;
      if (running.name == "shift") {
        const auto n =
            running.arguments < words.size() ? number(words[running.arguments]) : std::optional<std::size_t>(1);
        if (n && before) shifted += *n;
        else listKnown = false;
      }
      if (!setsList(text, running.name)) continue;
      if (const auto first = setOperands(words, running.arguments)) {
        sources.push_back({{{t, k, *first}}});
        surelySet = surelySet ||
                    (before && !function && command.surelyRunBefore != FlowShellCommand::notSure && command.part == 0);
      }
      for (std::size_t w = running.arguments; zsh && w + 1 < words.size(); ++w) {
        if ((words[w] == "-A" || words[w] == "+A") && words[w + 1] == "argv") {
          sources.push_back({{{t, k, w + 2}}});
          argvWritten = true;
        }
      }
    }
    // "argv+=( … )" appends to the list in force.
    if (argvWritten && sources.size() > 1) {
      Source joined;
      for (const Source& source : sources) joined.parts.push_back(source.parts.front());
      sources.push_back(std::move(joined));
    }
    if (!function && !surelySet && !sources.empty()) sources.push_back({});
    FlowShellCarrier carrier{.kind = CarrierKind::runAsList, .name = "set --", .line = 0};
    if (function && !text.scan.functions[*function].name.empty()) {
      const std::string& name = text.scan.functions[*function].name;
      carrier = {.kind = CarrierKind::runByFunction, .name = name, .line = 0};
      for (std::size_t u = 0; u < texts_.size(); ++u) {
        const auto& commands = texts_[u].scan.commands;
        for (std::size_t k = 0; k < commands.size(); ++k) {
          if (commands[k].arrayLiteral || commands[k].words.empty()) continue;
          const FlowShellPlaces::Command& running = texts_[u].running[k];
          if (running.name == name && !running.unsure) sources.push_back({{{u, k, running.arguments}}});
        }
      }
    }
    if (!listKnown) sources.clear();
    for (Source& source : sources) {
      if (!source.parts.empty()) source.parts.front().first += shifted;
    }
    FlowShellValues held = flow_.positionalValues(t, c);
    held.add(flow_.assignedArgv());
    fromSources(t, c, start, runs, lists, sources, held, carrier, !listKnown);
  }

  void arrayLines(std::size_t t, std::size_t c, std::size_t start, const ListWord& runs,
                  const std::vector<ListWord>& lists) {
    std::vector<Source> sources;
    for (std::size_t u = 0; u < texts_.size(); ++u) {
      const auto& commands = texts_[u].scan.commands;
      for (std::size_t k = 0; k < commands.size(); ++k) {
        const auto& words = commands[k].words;
        if (commands[k].arrayLiteral == runs.name) {
          sources.push_back({{{u, k, 0}}});
          continue;
        }
        if (words.empty() || commands[k].arrayLiteral) continue;
        // set -A name words …
        const FlowShellPlaces::Command& running = texts_[u].running[k];
        if (!setsList(texts_[u], running.name)) continue;
        for (std::size_t w = running.arguments; w + 1 < words.size(); ++w) {
          if ((words[w] == "-A" || words[w] == "+A") && words[w + 1] == runs.name) sources.push_back({{{u, k, w + 2}}});
        }
      }
    }
    // "+=" appends to what the array held: its lists one after another are
    // one more way it may run.
    if (sources.size() > 1) {
      Source joined;
      for (const Source& source : sources) joined.parts.push_back(source.parts.front());
      sources.push_back(std::move(joined));
    }
    const FlowShellCarrier carrier{.kind = CarrierKind::runAsArray, .name = runs.name, .line = 0};
    fromSources(t, c, start, runs, lists, sources, flow_.variable(runs.name), carrier);
  }

  // Whether a command names zsh's argv other than as `set -A argv`.
  static bool changesArgv(const std::vector<std::string>& words, bool isSet) {
    for (std::size_t k = 0; k < words.size(); ++k) {
      // "argv=( … )" is read as its list, a source of its own; the word
      // shows what it assigns as "argv=(".
      if (words[k].starts_with("argv=(") || words[k].starts_with("argv+=(")) continue;
      const FlowShellWordShape shape = flowShellShapeOf(words[k]);
      if ((shape.assignment || shape.openSubscript) && shape.name == "argv") return true;
      const bool setA = isSet && k > 0 && (words[k - 1] == "-A" || words[k - 1] == "+A");
      if (words[k] == "argv" && !setA) return true;
    }
    return false;
  }

  static bool setsList(const FlowShellText& text, const std::string& name) {
    const FlowShellCommandWord* row = flowShellCommandWord(text.places->family(), name);
    return row && row->optionWords == FlowShellOptionWords::letters;
  }

  // The first operand of `set`, which the positional parameters become; none
  // where it sets none ("set -e") or the words may be read otherwise.
  static std::optional<std::size_t> setOperands(const std::vector<std::string>& words, std::size_t from) {
    for (std::size_t k = from; k < words.size(); ++k) {
      const std::string& word = words[k];
      if (word == "--") return k + 1;
      if (word.find(flowShellExpansionMark) != std::string::npos) return std::nullopt;
      if (word == "-A" || word == "+A") return std::nullopt;
      if (word == "-o" || word == "+o") {
        ++k;
        continue;
      }
      if (word.size() > 1 && (word.front() == '-' || word.front() == '+')) continue;
      return k;
    }
    return std::nullopt;
  }

  const std::deque<FlowShellText>& texts_;
  std::size_t own_;
  const FlowShellFlow& flow_;
  Writer writer_;
  std::vector<FlowShellBuiltLine> lines_;
  std::size_t listWord_ = 0;
};

}  // namespace

std::vector<FlowShellBuiltLine> flowShellBuiltLines(const std::deque<FlowShellText>& texts, std::size_t own,
                                                    const FlowShellFlow& flow) {
  return Builder(texts, own, flow).lines();
}

}  // namespace zivuzove
