#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"
#include "ZivuZoveCore/Engine/FlowShellQuoting.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <optional>

namespace zivuzove {
namespace {

using Frame = FlowShellFrame;
using Place = FlowExecutionError::ShellPlaceholderUnsafe::Place;
using Refusal = FlowExecutionError::ShellPlaceholderUnsafe;
using Placeholder = FlowTemplateEngine::Placeholder;

// ---- how a dry run writes a value into the script ----

// A comment ends at a line break: each further line of the value goes on as
// a comment.
std::string insideComment(std::string_view value) {
  std::string out;
  for (char c : value) out += c == '\n' ? std::string("\n# ") : std::string(1, c);
  return out;
}

// A value that reads the same without quotes wherever a word is read: the
// characters of a name, and of a number.
bool wordAsItIs(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return flowShellIsNameChar(c) || c == '.' || c == '+' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
  });
}
bool nameCharacters(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), flowShellIsNameChar);
}

// How many backquotes enclose a place, and whether that is sure: the command
// frame that reads a here-document is not among the levels of a value in its
// body, so above a here-document's body it may have been a backquote.
struct BackquoteDepth {
  std::size_t depth = 0;
  bool sure = true;
};
BackquoteDepth backquotesAround(const FlowShellPlace& place) {
  BackquoteDepth around;
  for (std::size_t k = 0; k < place.levels.size(); ++k) {
    if (place.levels[k].frame == Frame::backtick) ++around.depth;
    if (place.levels[k].frame == Frame::hereBody && k + 1 < place.levels.size()) around.sure = false;
  }
  return around;
}

// ---- what a refusal names ----

// The words of the command `index` as the scan keeps them, whether its output
// is given to another command (a pipe, a coprocess), and the first command
// its output is piped into (FlowShellScan::notSure when none).
const std::vector<std::string>& scannedWords(const FlowShellScan& scan, std::size_t index) {
  static const std::vector<std::string> none;
  return index < scan.commands.size() ? scan.commands[index].words : none;
}
bool scannedOutputRead(const FlowShellScan& scan, std::size_t index) {
  return index < scan.commands.size() && (!scan.commands[index].pipedInto.empty() || scan.commands[index].coprocess);
}
std::size_t scannedPipedInto(const FlowShellScan& scan, std::size_t index) {
  return index < scan.commands.size() && !scan.commands[index].pipedInto.empty()
             ? scan.commands[index].pipedInto.front()
             : FlowShellScan::notSure;
}
FlowShellScan scanWithoutPipeFrom(FlowShellScan scan, std::size_t index) {
  if (index < scan.commands.size()) {
    scan.commands[index].pipedInto.clear();
    scan.commands[index].coprocess = false;
  }
  return scan;
}

// A word of a command as a refusal shows it: a parameter that the script
// expands by its name ("$n", "$1") as written, anything else it computes (a
// substitution, "${…}", a placeholder) as "…".
std::string shownWord(std::string_view word) {
  std::string out;
  for (std::size_t k = 0; k < word.size(); ++k) {
    const char c = word[k];
    const bool named = k + 1 < word.size() && (flowShellIsNameChar(word[k + 1]) ||
                                               std::string_view("@*#?$!-").find(word[k + 1]) != std::string_view::npos);
    if (c == flowShellExpansionMark && named) {
      out += '$';
    } else if (c == flowShellExpansionMark || c == flowShellPlaceholderMark) {
      if (!out.ends_with("\u2026")) out += "\u2026";
    } else {
      out += c;
    }
  }
  return out;
}

// Words joined by blanks; a long command keeps its name and its last words,
// which stand next to the value.
std::string shownWords(const std::vector<std::string>& words, std::size_t end) {
  end = std::min(end, words.size());
  std::string out;
  for (std::size_t k = 0; k < end; ++k) {
    if (end > 6 && k > 0 && k < end - 4) {
      if (k == 1) out += " \u2026";
      continue;
    }
    if (!out.empty()) out += ' ';
    out += shownWord(words[k]);
  }
  return out;
}

// The line of `text` that holds `at`, counted from 1, and that line trimmed, cut
// to about 100 characters around `at` (the cuts marked "…").
std::size_t lineNumberAt(std::string_view text, std::size_t at) {
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}
std::string lineAround(std::string_view text, std::size_t at) {
  const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  const std::size_t end = std::min(text.find('\n', at), text.size());
  const std::string_view line = text.substr(begin, end - begin);
  constexpr std::size_t widest = 100, before = 40;
  if (platform::text::graphemeCount(line) <= widest) return platform::text::trimmed(line);
  const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(line);
  // The first boundary at most `before` characters ahead of the placeholder.
  const auto placeholder = std::upper_bound(bounds.begin(), bounds.end(), at - begin);
  const std::size_t first =
      static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (placeholder - bounds.begin()) - 1 - before));
  const std::size_t last = std::min(bounds.size() - 1, first + widest);
  std::string excerpt = platform::text::trimmed(line.substr(bounds[first], bounds[last] - bounds[first]));
  if (first > 0) excerpt = "\u2026" + excerpt;
  if (last + 1 < bounds.size()) excerpt += "\u2026";
  return excerpt;
}

Place placeOfSlot(FlowShellSlot slot) {
  switch (slot) {
    case FlowShellSlot::name: return Place::variableName;
    case FlowShellSlot::code: return Place::command;
    case FlowShellSlot::command: return Place::commandName;
    case FlowShellSlot::limit: return Place::resourceLimit;
    default: return Place::arithmetic;
  }
}

class Binder {
 public:
  Binder(std::string_view text, const FlowExecutionContext& context, const FlowTimeZone& timeZone,
         FlowShellFamily family)
      : text_(text), context_(context), timeZone_(timeZone), family_(family) {}

  FlowShellTemplate::Bound run() {
    FlowShellLexer lexer(
        text_, FlowShellPlaces::dialect(family_), [this](const Placeholder& p) { return valueOf(p.expression); },
        [this](const Placeholder& p, const std::string& delimiter) {
          Refusal refusal = located(p, Place::hereDocument);
          refusal.hereDocumentDelimiter = delimiter;
          throw FlowExecutionError::shellPlaceholderUnsafe(std::move(refusal));
        });
    const FlowShellScan scan = lexer.scan();
    // The declarations are read from the same commands the places are judged in.
    declarations_ = FlowShellDeclarations::of(scan, family_);
    places_.emplace(family_, declarations_);
    // Every value is judged before anything is written; the first one in the
    // script that a place would not take as data fails the step.
    for (const auto& o : scan.occurrences) {
      const FlowShellSlot slot = places_->slotOf(o.place, scan);
      if (!FlowShellPlaces::inert(slot, valueOf(o.placeholder.expression))) {
        throw FlowExecutionError::shellPlaceholderUnsafe(refusal(o, scan, slot));
      }
    }
    std::size_t from = 0;
    for (const auto& o : scan.occurrences) {
      const std::string_view between = std::string_view(scan.text).substr(from, o.offset - from);
      bound_.script += between;
      bound_.shown += between;
      bound_.script += placed(o, scan);
      bound_.shown += shown(o, scan);
      from = o.offset;
    }
    bound_.script.append(scan.text, from);
    bound_.shown.append(scan.text, from);
    return std::move(bound_);
  }

 private:
  const std::string& valueOf(std::string_view expression) {
    auto known = values_.find(expression);
    if (known == values_.end()) {
      known =
          values_
              .emplace(std::string(expression), FlowTemplateEngine::evaluateExpression(expression, context_, timeZone_))
              .first;
    }
    return known->second;
  }

  // The variable that carries the value of `p`; one per expression.
  std::string variableFor(const Placeholder& p) {
    std::string expression(p.expression);
    if (auto known = names_.find(expression); known != names_.end()) return known->second;
    std::string name = std::string(FlowShellTemplate::variablePrefix) + std::to_string(names_.size() + 1);
    names_.emplace(expression, name);
    bound_.variables.emplace(name, valueOf(expression));
    return name;
  }

  std::string placed(const FlowShellScan::Occurrence& o, const FlowShellScan& scan) {
    const FlowShellPlace& place = o.place;
    const std::string ref = "${" + variableFor(o.placeholder) + "}";
    if (place.comment) return '"' + ref + '"';
    if (place.literal) return valueOf(o.placeholder.expression);  // nothing expands in a quoted here-document
    return escape(place) + reference(place, scan, ref);
  }

  // The value written in for a dry run, quoted as `placed` quotes its reference.
  std::string shown(const FlowShellScan::Occurrence& o, const FlowShellScan& scan) {
    const FlowShellPlace& place = o.place;
    const std::string& value = valueOf(o.placeholder.expression);
    if (place.literal) return value;  // as `placed` writes it
    const std::string ref = "${" + variableFor(o.placeholder) + "}";
    const BackquoteDepth backquotes = backquotesAround(place);
    if (!backquotes.sure && !FlowShellPlaces::inert(FlowShellSlot::code, value)) {
      // A here-document inside a substitution: how often its text is read
      // again is not known here, and posh reads quotes and parentheses in it
      // while it looks for the substitution's end.
      return placed(o, scan);
    }
    std::string text = place.comment ? insideComment(value) : shownValue(place, scan, value, ref);
    for (std::size_t k = 0; k < backquotes.depth; ++k) text = flowShellInsideBackquotes(text);
    // Outside quotes the author's backslash changes nothing, and is left out.
    return (inQuotes(place) ? escape(place) : "") + text;
  }

  // The value in the form `reference` gives its variable, before backquotes.
  std::string shownValue(const FlowShellPlace& place, const FlowShellScan& scan, const std::string& value,
                         const std::string& ref) const {
    // zsh keeps quotes and backslashes in a subscript's key.
    if (zshSubscript(place, scan)) return nameCharacters(value) ? value : ref;
    if (arithmeticSubscript(place, scan)) return wordAsItIs(value) ? value : ref;
    switch (place.innermost) {
      case Frame::command:
      case Frame::paren:
      case Frame::backtick:
      case Frame::group: return flowShellSingleQuoted(value);
      case Frame::doubleQuote:
        // ksh93 ends the outer quotes at the inner ones of "${x:-"…"}": the
        // value stands unquoted there.
        if ((family_ == FlowShellFamily::ksh93 || family_ == FlowShellFamily::sh) && !place.levels.empty() &&
            place.levels.front().frame == Frame::parameter && !value.empty() && !wordAsItIs(value)) {
          return ref;
        }
        return flowShellInsideDoubleQuotes(value);
      case Frame::hereBody:
        // A line of the value could be the delimiter: it would end the body here.
        return value.find('\n') == std::string::npos ? flowShellInsideHereBody(value) : ref;
      case Frame::singleQuote: return flowShellInsideSingleQuotes(value);
      case Frame::ansiQuote: return flowShellInsideAnsiQuotes(value);
      case Frame::arithmetic: return value;
      case Frame::parameter: {
        const FlowShellSlot slot = places_->levelSlot(place.levels.front(), scan);
        if (slot == FlowShellSlot::arithmetic || slot == FlowShellSlot::name) {
          // "${x:}" is no expansion; "${x:-3}" would be a default, "${x: -3}"
          // is the offset.
          if (value.empty()) return ref;
          const bool offset = place.innermostPart == FlowShellParameterPart::offset;
          return offset && value.starts_with('-') ? " " + value : value;
        }
        if (place.levels.front().parameterOperator == '/') return '"' + flowShellInsideDoubleQuotes(value) + '"';
        if (place.quotedParameter && place.innermostPart == FlowShellParameterPart::word) {
          // bash, ksh93 and yash read a single quote there as a quote, the
          // others as a character; yash expands a leading "~" there, and no
          // escape keeps it in all shells.
          if (value.find('\'') != std::string::npos || value.starts_with('~')) return ref;
          return flowShellEscaped(value, "\\$`\"}");
        }
        return '"' + flowShellInsideDoubleQuotes(value) + '"';
      }
    }
    return ref;
  }

  // Where the placeholder stands in the script as written.
  Refusal located(const Placeholder& p, Place place) const {
    Refusal refusal;
    refusal.expression = std::string(p.expression);
    refusal.place = place;
    refusal.line = lineNumberAt(text_, p.begin);
    refusal.lineText = lineAround(text_, p.begin);
    return refusal;
  }

  // What refuses the value of `o`, whose place is `slot`: the innermost level
  // whose own reading is that strict, and the command there.
  Refusal refusal(const FlowShellScan::Occurrence& o, const FlowShellScan& scan, FlowShellSlot slot) const {
    using Source = Refusal::Source;
    Refusal refusal = located(o.placeholder, placeOfSlot(slot));
    if (o.place.uncertain) {
      refusal.source = Source::unsureReading;
      return refusal;
    }
    const auto deciding = std::find_if(o.place.levels.begin(), o.place.levels.end(), [&](const FlowShellLevel& level) {
      return places_->levelSlot(level, scan) == slot;
    });
    // No level is as strict: an alias or a shell option before it changed
    // the reading.
    if (deciding == o.place.levels.end()) {
      refusal.source = o.offset >= declarations_.optionsChangeReadingFrom ? Source::shellOption : Source::alias;
      return refusal;
    }
    const FlowShellLevel& level = *deciding;
    switch (level.frame) {
      case Frame::arithmetic: refusal.source = Source::arithmetic; return refusal;
      case Frame::parameter:
        refusal.source = Source::parameterExpansion;
        refusal.command = "${" + level.parameterName + "\u2026}";
        return refusal;
      case Frame::group:
        refusal.source = Source::globQualifier;
        refusal.command = "(" + shownWord(level.group) + "\u2026)";
        return refusal;
      default: break;
    }
    const std::vector<std::string>& words = scannedWords(scan, level.command);
    if (std::any_of(words.begin(), words.end(),
                    [&](const std::string& word) { return declarations_.opaqueAliases.contains(word); })) {
      refusal.source = Source::alias;
      return refusal;
    }
    // The commands its output is piped into, when they decide.
    if (scannedOutputRead(scan, level.command) &&
        places_->levelSlot(level, scanWithoutPipeFrom(scan, level.command)) < slot) {
      refusal.source = Source::pipeline;
      refusal.command = shownWords(words, level.frame == Frame::hereBody ? words.size() : level.word + 1);
      std::size_t next = level.command;
      for (std::size_t k = 0; k < scan.commands.size(); ++k) {
        next = scannedPipedInto(scan, next);
        if (next == FlowShellScan::notSure) break;
        const std::vector<std::string>& stage = scannedWords(scan, next);
        refusal.command += " | " + shownWords(stage, stage.size());
      }
      return refusal;
    }
    if (level.frame == Frame::hereBody) {
      refusal.source = Source::hereDocumentReader;
      refusal.command = shownWords(words, words.size());
      return refusal;
    }
    const std::size_t before = std::min(level.word, words.size());
    // A name the reading cannot be sure of makes every word of its command strict.
    std::size_t name = 0;
    while (name < before && flowShellShapeOf(words[name]).assignment) ++name;
    const bool maySplit = level.command >= scan.commands.size() || name >= scan.commands[level.command].splits.size() ||
                          scan.commands[level.command].splits[name];
    if (name < before && !flowShellCommandName(words[name], maySplit)) {
      refusal.source = Source::unsureCommandName;
      return refusal;
    }
    const bool assignments = std::all_of(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(before),
                                         [](const std::string& word) { return flowShellShapeOf(word).assignment; });
    const FlowShellWordShape shape = flowShellShapeOf(level.prefix);
    if (slot == FlowShellSlot::command && assignments && !shape.assignment && !shape.openSubscript) {
      refusal.source = Source::commandName;
      return refusal;
    }
    if (assignments && (shape.assignment || shape.openSubscript)) {
      refusal.source = Source::assignment;
      refusal.command = shownWord(level.prefix) + (shape.assignment ? "" : "\u2026]=");
      return refusal;
    }
    refusal.source = Source::command;
    refusal.command = shownWords(words, before);
    return refusal;
  }

  // A backslash the author wrote before the placeholder stays what it is there:
  // a literal backslash inside quotes (read once more inside each backquote
  // around it), and outside them an escape of the value's first character,
  // which is data anyway (written as a line continuation, the one escape that
  // changes nothing).
  static std::string escape(const FlowShellPlace& place) {
    if (!place.escaped) return "";
    if (!inQuotes(place)) return "\\\n";
    std::string backslash = "\\\\";
    for (std::size_t k = 0; k < backquotesAround(place).depth; ++k) backslash = flowShellInsideBackquotes(backslash);
    return backslash;
  }
  static bool inQuotes(const FlowShellPlace& place) {
    switch (place.innermost) {
      case Frame::doubleQuote:
      case Frame::hereBody:
      case Frame::ansiQuote: return true;
      case Frame::parameter: return place.quotedParameter;
      default: return false;
    }
  }

  // zsh keeps quotes inside the subscript of an assignment or expansion as part
  // of the key (h["k"]=1 stores the key with its quotes), and splits nothing
  // there: the reference goes in unquoted.
  bool zshSubscript(const FlowShellPlace& place, const FlowShellScan& scan) const {
    if (family_ != FlowShellFamily::zsh || place.levels.empty()) return false;
    if (place.innermost == Frame::parameter) return place.innermostPart == FlowShellParameterPart::subscript;
    const FlowShellLevel& level = place.levels.front();
    if (place.innermost != level.frame || level.arrayLiteral || level.redirectTarget) return false;
    if (!flowShellShapeOf(level.prefix).openSubscript || level.command >= scan.commands.size()) return false;
    const auto& words = scan.commands[level.command].words;
    return std::all_of(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min(level.word, words.size())),
                       [](const std::string& word) { return flowShellShapeOf(word).assignment; });
  }

  // An index in the subscript of an assignment ("a[{{x}}]=1"): a plain number,
  // which mksh takes only unquoted.
  bool arithmeticSubscript(const FlowShellPlace& place, const FlowShellScan& scan) const {
    if (place.levels.empty() || place.innermost != place.levels.front().frame) return false;
    const FlowShellLevel& level = place.levels.front();
    if (level.frame != Frame::command && level.frame != Frame::paren && level.frame != Frame::backtick) return false;
    if (level.redirectTarget || level.arrayLiteral || !flowShellShapeOf(level.prefix).openSubscript) return false;
    return places_->levelSlot(level, scan) == FlowShellSlot::arithmetic;
  }

  std::string reference(const FlowShellPlace& place, const FlowShellScan& scan, const std::string& ref) const {
    if (zshSubscript(place, scan) || arithmeticSubscript(place, scan)) return ref;
    switch (place.innermost) {
      case Frame::command:
      case Frame::paren:
      case Frame::backtick:
      case Frame::group: return '"' + ref + '"';
      case Frame::doubleQuote:
      case Frame::hereBody: return ref;
      case Frame::singleQuote: return "'\"" + ref + "\"'";
      case Frame::ansiQuote: return "'\"" + ref + "\"$'";
      case Frame::arithmetic: return ref;  // a plain number: quotes are not allowed here everywhere
      case Frame::parameter: {
        // A number or a name, where quotes are not allowed everywhere.
        const FlowShellSlot slot = places_->levelSlot(place.levels.front(), scan);
        if (slot == FlowShellSlot::arithmetic || slot == FlowShellSlot::name) return ref;
        // A replacement ("${v/a/…}") takes "&" for the match in bash and "\0"
        // for it in ksh93, unless quoted there; every shell with the form
        // honours quotes inside it, within "…" too.
        if (place.levels.front().parameterOperator == '/') return '"' + ref + '"';
        return place.quotedParameter && place.innermostPart == FlowShellParameterPart::word ? ref : '"' + ref + '"';
      }
    }
    return ref;
  }

  std::string_view text_;
  const FlowExecutionContext& context_;
  const FlowTimeZone& timeZone_;
  FlowShellFamily family_;
  FlowShellDeclarations declarations_;
  std::optional<FlowShellPlaces> places_;
  std::map<std::string, std::string, std::less<>> values_;  // expression -> value
  std::map<std::string, std::string> names_;                // expression -> variable
  FlowShellTemplate::Bound bound_;
};

}  // namespace

FlowShellTemplate::Bound FlowShellTemplate::bind(std::string_view scriptTemplate, const FlowExecutionContext& context,
                                                 const FlowTimeZone& timeZone, FlowShellFamily shell) {
  return Binder(scriptTemplate, context, timeZone, shell).run();
}

}  // namespace zivuzove
