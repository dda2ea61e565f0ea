#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <optional>

namespace zivuzove {
namespace {

using Frame = FlowShellFrame;
using Place = FlowExecutionError::ShellPlaceholderUnsafe::Place;
using Placeholder = FlowTemplateEngine::Placeholder;

class Binder {
 public:
  Binder(std::string_view text, const FlowExecutionContext& context, const FlowTimeZone& timeZone,
         FlowShellFamily family)
      : text_(text), context_(context), timeZone_(timeZone), family_(family) {}

  FlowShellTemplate::Bound run() {
    FlowShellLexer lexer(
        text_, FlowShellPlaces::dialect(family_), [this](const Placeholder& p) { return valueOf(p.expression); },
        [](const Placeholder& p, const std::string& delimiter) {
          throw FlowExecutionError::shellPlaceholderUnsafe(std::string(p.expression), Place::hereDocument, delimiter);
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
        throw FlowExecutionError::shellPlaceholderUnsafe(std::string(o.placeholder.expression), refusal(slot));
      }
    }
    std::size_t from = 0;
    for (const auto& o : scan.occurrences) {
      bound_.script.append(scan.text, from, o.offset - from);
      bound_.script += placed(o, scan);
      from = o.offset;
    }
    bound_.script.append(scan.text, from);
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

  static Place refusal(FlowShellSlot slot) {
    switch (slot) {
      case FlowShellSlot::name: return Place::variableName;
      case FlowShellSlot::code: return Place::command;
      case FlowShellSlot::command: return Place::commandName;
      default: return Place::arithmetic;
    }
  }

  // A backslash the author wrote before the placeholder stays what it is there:
  // a literal backslash inside quotes, and outside them an escape of the value's
  // first character, which is data anyway (written as a line continuation, the
  // one escape that changes nothing).
  static std::string escape(const FlowShellPlace& place) {
    if (!place.escaped) return "";
    switch (place.innermost) {
      case Frame::doubleQuote:
      case Frame::hereBody:
      case Frame::ansiQuote: return "\\\\";
      case Frame::parameter: return place.quotedParameter ? "\\\\" : "\\\n";
      default: return "\\\n";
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
