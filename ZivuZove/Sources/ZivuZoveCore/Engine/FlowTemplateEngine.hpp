// Turns the template fields of action steps into plain text for one run:
// "{{variable|filter|…}}" placeholders take their values from the run's execution
// context. Also makes the slugs that the command line lists and matches
// workflows by, and expands a leading "~" in paths.
//
// A namespace of pure functions: any thread may call them at any time. Every
// caller passes the time zone explicitly (normally a FlowTimeZone of the run).
#pragma once

#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"

#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include <unicode/timezone.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zivuzove {

class FlowTemplateEngine {
 public:
  // One "{{…}}" in a template: byte offsets of the whole placeholder and its
  // expression (the text between the braces).
  struct Placeholder {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view expression;
  };

  // The template with every placeholder replaced by its value, in one pass (a
  // value is never scanned again). Never fails.
  static std::string render(std::string_view templateText, const FlowExecutionContext& context,
                            const FlowTimeZone& timeZone);

  // Renders, trims and expands a leading "~".
  static std::string resolvePath(std::string_view templateText, const FlowExecutionContext& context,
                                 const FlowTimeZone& timeZone);

  static std::string expandTilde(std::string_view path);

  // Whether the rendered path has a component ".." that a placeholder's value
  // made, wholly or in part: such a value climbs out of the folder the template
  // names. A ".." the author wrote is not counted.
  static bool valueClimbsOut(std::string_view pathTemplate, const FlowExecutionContext& context,
                             const FlowTimeZone& timeZone);

  // Whether a placeholder of the template names one of the run file's variables
  // ("file.…"), which render empty when the run has no file.
  static bool refersToFile(std::string_view templateText);

  // "lower", "upper", "trim", "slug" (any case); any other name leaves the value.
  static std::string applyFilter(std::string_view name, std::string value);

  // A lower-case ASCII slug ("calisma-raporu-final-pdf"); may be empty.
  static std::string slugify(std::string_view text);

  // The placeholders of a template, left to right, as render replaces them.
  static std::vector<Placeholder> placeholders(std::string_view templateText);

  // The value of one expression ("file.stem | upper").
  static std::string evaluateExpression(std::string_view expression, const FlowExecutionContext& context,
                                        const FlowTimeZone& timeZone);

  static std::string resolveVariable(std::string_view name, const FlowExecutionContext& context,
                                     const FlowTimeZone& timeZone);

  // `date` formatted with a Unicode date pattern in the POSIX English locale.
  static std::string formatDate(platform::Date date, std::string_view pattern, const icu::TimeZone& timeZone);
};

// The renderer of one run: the run's live context and its time zone, read once
// (when first needed), so that every template of the run is rendered the same way
// and the engine hands only rendered values on. It refers to the context, which
// the run keeps up to date between steps; it lives no longer than the run.
class FlowRenderer {
 public:
  FlowRenderer(const FlowExecutionContext& context, std::shared_ptr<const FlowTimeZone> timeZone)
      : context_(&context), timeZone_(std::move(timeZone)) {}

  std::string render(std::string_view templateText) const {
    return FlowTemplateEngine::render(templateText, *context_, *timeZone_);
  }
  std::string resolvePath(std::string_view templateText) const {
    return FlowTemplateEngine::resolvePath(templateText, *context_, *timeZone_);
  }
  bool valueClimbsOut(std::string_view pathTemplate) const {
    return FlowTemplateEngine::valueClimbsOut(pathTemplate, *context_, *timeZone_);
  }

  // The same time zone over another context (a numbered candidate's, say).
  FlowRenderer over(const FlowExecutionContext& context) const { return FlowRenderer(context, timeZone_); }

  const FlowExecutionContext& context() const { return *context_; }
  const FlowTimeZone& timeZone() const { return *timeZone_; }

 private:
  const FlowExecutionContext* context_;
  std::shared_ptr<const FlowTimeZone> timeZone_;
};

}  // namespace zivuzove
