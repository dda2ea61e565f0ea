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

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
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

  // Renders the template piece by piece, in order: each stretch of the author's
  // text as written (with no placeholder) and each placeholder's value (with its
  // placeholder). For callers that must know which text a value made.
  using PieceSink = std::function<void(std::string_view text, const Placeholder* placeholder)>;
  static void renderPieces(std::string_view templateText, const FlowExecutionContext& context,
                           const FlowTimeZone& timeZone, const PieceSink& sink);

  // A rendered text and, for each of its bytes, whether a placeholder's value
  // made it.
  struct Traced {
    std::string text;
    std::vector<bool> fromValue;
  };
  static Traced renderTraced(std::string_view templateText, const FlowExecutionContext& context,
                             const FlowTimeZone& timeZone);

  // Whether a segment of the rendered path that a placeholder's value made, wholly
  // or in part, is "." or "..", once the characters that trimming strips are taken
  // off its ends: such a value leads out of the folder the template names, or
  // would as soon as the blanks around it are trimmed away.
  static bool valueMakesDotSegment(std::string_view pathTemplate, const FlowExecutionContext& context,
                                   const FlowTimeZone& timeZone);
  // The same for a text traced otherwise (a decoded URL's path, say).
  static bool valueMakesDotSegment(const Traced& path);

  // The folder that the template's own text names: its text before the first
  // placeholder, up to and including the last "/" there. None when the template
  // has no placeholder or that text no "/".
  static std::optional<std::string> namedFolder(std::string_view pathTemplate);

  // Whether the rendered text would begin with a value of the run's file, but the
  // run has none: "{{file.parent}}/Sorted" would then start at the root, and
  // "{{file.stem}}/x" not where its author meant either.
  static bool beginsWithAbsentFile(std::string_view templateText, const FlowExecutionContext& context,
                                   const FlowTimeZone& timeZone);

  // Whether placeholders begin the template and all render blank, so that its own
  // text after them begins the rendered path in their stead: "{{env.BACKUP}}/{{date}}"
  // with BACKUP unset would name "/2026-12-16" at the root, and "{{prev.output}}x"
  // a name in the current folder. A template whose own text begins the path
  // ("/data/{{x}}", "~/{{x}}"), one that a value begins, and one that renders
  // blank throughout are not caught.
  static bool blankValuesBeginPath(std::string_view templateText, const FlowExecutionContext& context,
                                   const FlowTimeZone& timeZone);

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
  bool valueMakesDotSegment(std::string_view pathTemplate) const {
    return FlowTemplateEngine::valueMakesDotSegment(pathTemplate, *context_, *timeZone_);
  }
  FlowTemplateEngine::Traced renderTraced(std::string_view templateText) const {
    return FlowTemplateEngine::renderTraced(templateText, *context_, *timeZone_);
  }
  bool beginsWithAbsentFile(std::string_view templateText) const {
    return FlowTemplateEngine::beginsWithAbsentFile(templateText, *context_, *timeZone_);
  }
  bool blankValuesBeginPath(std::string_view templateText) const {
    return FlowTemplateEngine::blankValuesBeginPath(templateText, *context_, *timeZone_);
  }
  void renderPieces(std::string_view templateText, const FlowTemplateEngine::PieceSink& sink) const {
    FlowTemplateEngine::renderPieces(templateText, *context_, *timeZone_, sink);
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
