#include "ZivuZoveCore/Engine/FlowShellTemplate.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellDeclarations.hpp"
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

namespace zivuzove {
namespace {

using Frame = FlowShellFrame;
using Place = FlowExecutionError::ShellPlaceholderUnsafe::Place;
using Placeholder = FlowTemplateEngine::Placeholder;

class Binder {
 public:
  Binder(std::string_view text, const FlowExecutionContext& context, const FlowTimeZone& timeZone,
         FlowShellFamily family)
      : text_(text),
        context_(context),
        timeZone_(timeZone),
        family_(family),
        declarations_(FlowShellDeclarations::of(text)),
        places_(family, declarations_) {}

  FlowShellTemplate::Bound run() {
    FlowShellLexer lexer(
        text_, FlowShellPlaces::dialect(family_),
        [this](const Placeholder& p, const FlowShellPlace& place) { return bindPlaceholder(p, place); },
        [](const Placeholder& p, const std::string& delimiter) {
          throw FlowExecutionError::shellPlaceholderUnsafe(std::string(p.expression), Place::hereDocument, delimiter);
        });
    bound_.script = lexer.run();
    return std::move(bound_);
  }

 private:
  std::string variableFor(const Placeholder& p, std::string& value) {
    std::string expression(p.expression);
    if (auto known = names_.find(expression); known != names_.end()) {
      value = bound_.variables.at(known->second);
      return known->second;
    }
    value = FlowTemplateEngine::evaluateExpression(p.expression, context_, timeZone_);
    std::string name = std::string(FlowShellTemplate::variablePrefix) + std::to_string(names_.size() + 1);
    names_.emplace(expression, name);
    bound_.variables.emplace(name, value);
    return name;
  }

  std::string bindPlaceholder(const Placeholder& p, const FlowShellPlace& place) {
    std::string value;
    const std::string ref = "${" + variableFor(p, value) + "}";
    if (place.comment) return '"' + ref + '"';
    const FlowShellSlot slot = places_.slotOf(place);
    if (!FlowShellPlaces::inert(slot, value)) {
      throw FlowExecutionError::shellPlaceholderUnsafe(std::string(p.expression), refusal(slot));
    }
    if (place.literal) return value;  // nothing expands in a quoted here-document
    return escape(place) + reference(place, slot, ref);
  }

  static Place refusal(FlowShellSlot slot) {
    switch (slot) {
      case FlowShellSlot::name: return Place::variableName;
      case FlowShellSlot::code: return Place::command;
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

  static std::string reference(const FlowShellPlace& place, FlowShellSlot slot, const std::string& ref) {
    switch (place.innermost) {
      case Frame::command:
      case Frame::paren:
      case Frame::backtick: return '"' + ref + '"';
      case Frame::doubleQuote:
      case Frame::hereBody: return ref;
      case Frame::singleQuote: return "'\"" + ref + "\"'";
      case Frame::ansiQuote: return "'\"" + ref + "\"$'";
      case Frame::arithmetic: return ref;  // a plain number: quotes are not allowed here everywhere
      case Frame::parameter:
        if (slot == FlowShellSlot::arithmetic) return ref;
        return place.quotedParameter && place.parameterPart == FlowShellParameterPart::word ? ref : '"' + ref + '"';
    }
    return ref;
  }

  std::string_view text_;
  const FlowExecutionContext& context_;
  const FlowTimeZone& timeZone_;
  FlowShellFamily family_;
  FlowShellDeclarations declarations_;
  FlowShellPlaces places_;
  std::map<std::string, std::string> names_;  // expression -> variable
  FlowShellTemplate::Bound bound_;
};

}  // namespace

FlowShellTemplate::Bound FlowShellTemplate::bind(std::string_view scriptTemplate, const FlowExecutionContext& context,
                                                 const FlowTimeZone& timeZone, FlowShellFamily shell) {
  return Binder(scriptTemplate, context, timeZone, shell).run();
}

}  // namespace zivuzove
