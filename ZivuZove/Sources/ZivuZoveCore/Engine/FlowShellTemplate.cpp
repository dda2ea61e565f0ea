#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellCheck.hpp"
#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"
#include "ZivuZoveCore/Engine/FlowShellQuoting.hpp"
#include "ZivuZoveCore/Engine/FlowShellRefusalSite.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <deque>
#include <optional>

namespace zivuzove {
namespace {

using Frame = FlowShellFrame;
using Place = FlowExecutionError::ShellPlaceholderUnsafe::Place;
using Refusal = FlowExecutionError::ShellPlaceholderUnsafe;
using Placeholder = FlowTemplateEngine::Placeholder;

// ---- how a dry run writes a value into the script ----

// The script's own text from `from` to `to` as a dry run shows it: a line
// break that only ends a command as " ; ", which the shell reads the same;
// every other one (in quotes or a here-document, after a comment or an
// operator) stays a line break.
std::string shownText(const FlowShellScan& scan, std::size_t from, std::size_t to) {
  std::string out;
  const std::vector<std::size_t>& ends = scan.commandEnds;
  for (auto end = std::lower_bound(ends.begin(), ends.end(), from); end != ends.end() && *end < to; ++end) {
    out.append(scan.text, from, *end - from);
    out += " ; ";
    from = *end + 1;
  }
  out.append(scan.text, from, to - from);
  return out;
}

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

class Binder {
 public:
  Binder(std::string_view text, const FlowExecutionContext& context, const FlowTimeZone& timeZone,
         FlowShellFamily family, const std::map<std::string, std::string>& stepEnvironment)
      : text_(text), context_(context), timeZone_(timeZone), family_(family), stepEnvironment_(stepEnvironment) {}

  FlowShellTemplate::Bound run() {
    FlowShellLexer lexer(
        text_, FlowShellPlaces::dialect(family_), [this](const Placeholder& p) { return valueOf(p.expression); },
        [this](const Placeholder& p, const std::string& delimiter) {
          Refusal refusal = located(p, Place::hereDocument);
          refusal.hereDocumentDelimiter = delimiter;
          throw FlowExecutionError::shellPlaceholderUnsafe(std::move(refusal));
        });
    FlowShellScan scan = lexer.scan();
    for (const auto& o : scan.occurrences) {
      if (o.isPlaceholder()) valueOf(o.placeholder.expression);
    }
    FlowShellFlow::Start start = startOfShell();
    // Every value, and every copy the script makes of it, is judged before
    // anything is written; the first one in the script that a place would not
    // take as data fails the step.
    check_.emplace(family_, values_);
    if (auto refusal = check_->run(std::move(scan), text_, std::move(start))) {
      throw FlowExecutionError::shellPlaceholderUnsafe(std::move(*refusal));
    }
    const FlowShellText& script = check_->script();
    places_ = script.places.get();
    const FlowShellScan& read = script.scan;
    std::size_t from = 0;
    for (const auto& o : read.occurrences) {
      if (!o.isPlaceholder()) continue;
      const std::string_view between = std::string_view(read.text).substr(from, o.offset - from);
      bound_.script += between;
      bound_.shown += shownText(read, from, o.offset);
      bound_.script += placed(o, read);
      bound_.shown += shown(o, read);
      from = o.offset;
    }
    bound_.script.append(read.text, from);
    bound_.shown += shownText(read, from, read.text.size());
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
    refusal.line = static_cast<std::size_t>(
                       std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(p.begin), '\n')) +
                   1;
    refusal.lineText = flowShellLineAround(text_, p.begin);
    return refusal;
  }

  // What the shell starts with: the run's own variables, which hold the same
  // values as placeholders do, and the step's variables, rendered.
  FlowShellFlow::Start startOfShell() {
    FlowShellFlow::Start start;
    auto give = [&](const std::string& name, const std::string& expression, std::string_view value,
                    FlowShellCarrier::Kind kind) {
      FlowShellCarried carried{expression, value, {{.kind = kind, .name = name, .line = 0}}};
      FlowShellValues values;
      values.add(carried);
      start.variables[name] = std::move(values);
      start.exported.insert(name);
    };
    using Kind = FlowShellCarrier::Kind;
    give("ZIVUZOVE_WORKFLOW_NAME", "workflow.name", context_.workflowName, Kind::environment);
    give("ZIVUZOVE_PREV_OUTPUT", "prev.output", context_.previousOutput, Kind::environment);
    give("ZIVUZOVE_AI_OUTPUT", "ai.output", context_.aiOutput, Kind::environment);
    give("ZIVUZOVE_CLIPBOARD", "clipboard", context_.clipboardText, Kind::environment);
    if (context_.file) {
      give("ZIVUZOVE_FILE_PATH", "file.path", context_.file->path, Kind::environment);
      give("ZIVUZOVE_FILE_NAME", "file.name", context_.file->name, Kind::environment);
      give("ZIVUZOVE_FILE_PARENT", "file.parent", context_.file->parentPath, Kind::environment);
    }
    // A step variable holds a value where its template has a placeholder.
    for (const auto& [name, templateText] : stepEnvironment_) {
      const auto placeholders = FlowTemplateEngine::placeholders(templateText);
      if (placeholders.empty()) {
        start.variables.erase(name);
        continue;
      }
      const std::string& rendered =
          rendered_.emplace_back(FlowTemplateEngine::render(templateText, context_, timeZone_));
      give(name, std::string(placeholders.front().expression), rendered, Kind::stepVariable);
    }
    return start;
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
  const std::map<std::string, std::string>& stepEnvironment_;
  std::deque<std::string> rendered_;  // the step's variables, rendered: the check refers to them
  std::optional<FlowShellCheck> check_;
  const FlowShellPlaces* places_ = nullptr;
  std::map<std::string, std::string, std::less<>> values_;  // expression -> value
  std::map<std::string, std::string> names_;                // expression -> variable
  FlowShellTemplate::Bound bound_;
};

}  // namespace

FlowShellTemplate::Bound FlowShellTemplate::bind(std::string_view scriptTemplate, const FlowExecutionContext& context,
                                                 const FlowTimeZone& timeZone, FlowShellFamily shell,
                                                 const std::map<std::string, std::string>& stepEnvironment) {
  return Binder(scriptTemplate, context, timeZone, shell, stepEnvironment).run();
}

}  // namespace zivuzove
