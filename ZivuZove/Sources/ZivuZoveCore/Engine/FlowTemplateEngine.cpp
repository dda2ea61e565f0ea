/*
 * Renders a template by finding its placeholders, evaluating each as a variable followed by
 * filters, and handing the author's text and the values in order to a sink. Plain rendering,
 * tracing and the checks on what begins a path share that one walk, so they agree on what each
 * placeholder yields. Path resolving trims and expands a tilde only after rendering. Unknown
 * variables give empty text and unknown filters leave the value as it is. No state is kept between
 * calls.
 */
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include "Platform/Files/Paths.hpp"
#include "Platform/Text/Text.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace zivuzove {
namespace {

// Splits at every "|", keeping empty pieces.
std::vector<std::string_view> splitPipes(std::string_view expression) {
  // The pieces are views into `expression` and live no longer than its text. There is at least
  // one, even for empty text, so callers take front() unchecked; "a||b" gives "a", "" and "b".
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = expression.find('|', start);
    if (bar == std::string_view::npos) {
      pieces.push_back(expression.substr(start));
      return pieces;
    }
    pieces.push_back(expression.substr(start, bar - start));
    start = bar + 1;
  }
}

std::string lookupStepOutput(std::string_view key, const FlowExecutionContext& context) {
  // An exact match wins over one that differs in case: with outputs "Build" and "build", the key
  // "build" gets its own.
  auto exact = context.stepOutputs.find(std::string(key));
  if (exact != context.stepOutputs.end()) return exact->second;
  // Several keys may differ only in case; the map's order makes the pick stable.
  for (const auto& [name, output] : context.stepOutputs) {
    if (platform::text::equalsIgnoringCase(name, key)) return output;
  }
  return {};
}

// Slug of a text that is pure ASCII, without any Unicode machinery: the common
// case, and the one the workflow list runs thousands of times.
void appendSlugScalar(std::string& slug, char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    slug.push_back(static_cast<char>(c));
  } else if (!slug.empty() && slug.back() != '-') {
    // A run of other characters becomes one hyphen, and none at the start: "--a & b" gives "a-b".
    // A hyphen left at the end is for slugify to remove.
    slug.push_back('-');
  }
}

bool isASCII(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Diacritics and width variants folded away, dotless i mapped, then lower-cased,
// one scalar at a time.
char32_t foldedScalar(UChar32 c) {
  if (c == 0x0131) return U'i';                 // ı: no decomposition to fold
  // The full-width forms lie at a fixed distance from ASCII: 0xFF21 less 0xFEE0 is 0x41, "A",
  // which is then lower-cased to "a".
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII forms
  if (c == 0x3000) c = U' ';                    // ideographic space
  return static_cast<char32_t>(u_tolower(c));
}

bool isFileVariable(const FlowTemplateEngine::Placeholder& placeholder) {
  // Only the part before the first "|" names the variable, so " file.stem | upper " counts as a
  // file value. The test is on the prefix alone; an unknown "file." name counts too.
  return platform::text::trimmed(splitPipes(placeholder.expression).front()).starts_with("file.");
}

// What begins a rendered path: the first piece that leaves something after
// trimming. The pieces before it are blank, and a placeholder among them was to
// begin the path in its stead.
struct FlowPathBeginning {
  bool blankValue = false;      // a placeholder before it rendered blank
  bool blankFileValue = false;  // one of them is a value of the run's file
  bool begunByOwnText = false;  // it is the template's own text
};

FlowPathBeginning pathBeginningOf(std::string_view templateText, const FlowExecutionContext& context,
                                  const FlowTimeZone& timeZone) {
  FlowPathBeginning beginning;
  bool found = false;
  FlowTemplateEngine::renderPieces(
      templateText, context, timeZone, [&](std::string_view text, const FlowTemplateEngine::Placeholder* placeholder) {
        // The walk has no early stop, so the pieces after the beginning are still rendered and
        // merely ignored here.
        if (found) return;
        if (platform::text::trimmed(text).empty()) {
          // Blank text of the author's own decides nothing, since trimming removes it from the
          // path's start. In "{{file.ext}} {{date}}" without a file, the space is passed over and
          // the date begins the path, with both blank flags set.
          if (!placeholder) return;
          beginning.blankValue = true;
          beginning.blankFileValue = beginning.blankFileValue || isFileVariable(*placeholder);
          return;
        }
        found = true;
        beginning.begunByOwnText = placeholder == nullptr;
      });
  return beginning;
}

}  // namespace

// The expressions are views into `text`, which must outlive the result.
std::vector<FlowTemplateEngine::Placeholder> FlowTemplateEngine::placeholders(std::string_view text) {
  // The same matches as the pattern \{\{([^{}]+)\}\} searched left to right.
  std::vector<Placeholder> found;
  std::size_t i = text.find("{{");
  while (i != std::string_view::npos) {
    std::size_t j = i + 2;
    while (j < text.size() && text[j] != '{' && text[j] != '}') ++j;
    // At the end of the text, substr yields an empty view rather than throwing, so an unclosed
    // "{{x" simply fails the comparison. The first condition rejects the empty "{{}}".
    if (j > i + 2 && text.substr(j, 2) == "}}") {
      found.push_back({i, j + 2, text.substr(i + 2, j - i - 2)});
      i = text.find("{{", j + 2);
    } else {
      // Moving on by one byte, not two, finds a placeholder inside extra braces: in "{{{x}}}" the
      // try at 0 fails, the one at 1 matches, and the outer braces stay as text.
      i = text.find("{{", i + 1);
    }
  }
  return found;
}

void FlowTemplateEngine::renderPieces(std::string_view templateText, const FlowExecutionContext& context,
                                      const FlowTimeZone& timeZone, const PieceSink& sink) {
  std::size_t copied = 0;
  for (const auto& m : placeholders(templateText)) {
    // Empty stretches of the author's text are not reported, whereas an empty value is: the checks
    // on path beginnings depend on seeing blank placeholders.
    if (m.begin > copied) sink(templateText.substr(copied, m.begin - copied), nullptr);
    // The value is a temporary and `m` belongs to this loop's list, so a sink must copy whatever
    // it keeps beyond its call.
    sink(evaluateExpression(m.expression, context, timeZone), &m);
    copied = m.end;
  }
  if (copied < templateText.size()) sink(templateText.substr(copied), nullptr);
}

std::string FlowTemplateEngine::render(std::string_view templateText, const FlowExecutionContext& context,
                                       const FlowTimeZone& timeZone) {
  if (templateText.find("{{") == std::string_view::npos) return std::string(templateText);
  std::string out;
  out.reserve(templateText.size());
  renderPieces(templateText, context, timeZone, [&out](std::string_view text, const Placeholder*) { out += text; });
  return out;
}

std::string FlowTemplateEngine::resolvePath(std::string_view templateText, const FlowExecutionContext& context,
                                            const FlowTimeZone& timeZone) {
  // Trimming and expanding come after rendering, so blanks that a value brings to the ends go too,
  // and a "~" at the start counts even when a value supplied it.
  return expandTilde(platform::text::trimmed(render(templateText, context, timeZone)));
}

FlowTemplateEngine::Traced FlowTemplateEngine::renderTraced(std::string_view templateText,
                                                            const FlowExecutionContext& context,
                                                            const FlowTimeZone& timeZone) {
  Traced traced;
  renderPieces(templateText, context, timeZone, [&](std::string_view piece, const Placeholder* placeholder) {
    traced.text.append(piece);
    // One flag per byte keeps `fromValue` as long as `text`, which valueMakesDotSegment relies on
    // for its iterators. "a{{x}}" with x = "bc" gives "abc" flagged false, true, true.
    traced.fromValue.insert(traced.fromValue.end(), piece.size(), placeholder != nullptr);
  });
  return traced;
}

bool FlowTemplateEngine::valueMakesDotSegment(std::string_view pathTemplate, const FlowExecutionContext& context,
                                              const FlowTimeZone& timeZone) {
  return valueMakesDotSegment(renderTraced(pathTemplate, context, timeZone));
}

bool FlowTemplateEngine::valueMakesDotSegment(const Traced& path) {
  const std::string_view text = path.text;
  const std::vector<bool>& fromValue = path.fromValue;
  // Each segment is judged with the blanks around it trimmed as the whole path's
  // ends are: a segment that is a dot name only once trimmed is refused too.
  for (std::size_t start = 0; start <= text.size();) {
    // Without a further "/" the segment runs to the end of the text; `start` then passes the size
    // and ends the loop. In "out/{{x}}" with x = ".. ", the second segment is bytes 4 to 7 and
    // trims to "..".
    std::size_t end = std::min(text.find('/', start), text.size());
    const std::string name = platform::text::trimmed(text.substr(start, end - start));
    // One flagged byte is enough, so ".{{x}}" with x = "." is caught, while a ".." written wholly
    // by the author is let through. An empty segment has no flagged byte.
    const bool madeByValue = std::find(fromValue.begin() + static_cast<std::ptrdiff_t>(start),
                                       fromValue.begin() + static_cast<std::ptrdiff_t>(end),
                                       true) != fromValue.begin() + static_cast<std::ptrdiff_t>(end);
    if (madeByValue && (name == "." || name == "..")) return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> FlowTemplateEngine::namedFolder(std::string_view pathTemplate) {
  const auto found = placeholders(pathTemplate);
  if (found.empty()) return std::nullopt;
  const std::string_view written = pathTemplate.substr(0, found.front().begin);
  const std::size_t slash = written.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // The part after the last slash is only the start of a name that the placeholder completes:
  // "/data/in-{{x}}" gives "/data/".
  return std::string(written.substr(0, slash + 1));
}

bool FlowTemplateEngine::beginsWithAbsentFile(std::string_view templateText, const FlowExecutionContext& context,
                                              const FlowTimeZone& timeZone) {
  // With a file present, a blank value such as an empty extension is not reported here. Nor is
  // "{{file.size}}" without a file, because it renders "0" and so is not blank.
  return !context.file && pathBeginningOf(templateText, context, timeZone).blankFileValue;
}

bool FlowTemplateEngine::blankValuesBeginPath(std::string_view templateText, const FlowExecutionContext& context,
                                              const FlowTimeZone& timeZone) {
  const FlowPathBeginning beginning = pathBeginningOf(templateText, context, timeZone);
  // Both conditions are needed: "/data/{{x}}" begins with its own text but has no blank value
  // before it, and "{{prev.output}}{{date}}" may have a blank value but is begun by another value.
  return beginning.blankValue && beginning.begunByOwnText;
}

std::string FlowTemplateEngine::evaluateExpression(std::string_view expression, const FlowExecutionContext& context,
                                                   const FlowTimeZone& timeZone) {
  auto pieces = splitPipes(expression);
  std::string variable = platform::text::trimmed(pieces.front());
  if (variable.empty()) return {};
  std::string value = resolveVariable(variable, context, timeZone);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    std::string filter = platform::text::trimmed(pieces[i]);
    // A blank filter is skipped, so "date||upper" works like "date|upper".
    if (filter.empty()) continue;
    // Filters apply left to right, each to the result of the one before.
    value = applyFilter(filter, std::move(value));
  }
  return value;
}

std::string FlowTemplateEngine::resolveVariable(std::string_view name, const FlowExecutionContext& context,
                                                const FlowTimeZone& timeZone) {
  // Names match exactly, case included, unlike filter names; one that matches nothing below falls
  // through to empty text.
  const auto& file = context.file;
  if (name == "file.name") return file ? file->name : std::string();
  if (name == "file.stem") return file ? file->stem : std::string();
  if (name == "file.ext") return file ? file->ext : std::string();
  if (name == "file.path") return file ? file->path : std::string();
  if (name == "file.parent") return file ? file->parentPath : std::string();
  if (name == "file.size") return file ? std::to_string(file->sizeBytes) : std::string("0");
  // The date and time variables all read context.now, not the clock, so placeholders rendered from
  // the same context agree with one another.
  if (name == "date") return formatDate(context.now, "yyyy-MM-dd", timeZone);
  if (name == "time") return formatDate(context.now, "HH-mm-ss", timeZone);
  if (name == "datetime") return formatDate(context.now, "yyyy-MM-dd_HH-mm-ss", timeZone);
  if (name == "year") return formatDate(context.now, "yyyy", timeZone);
  if (name == "month") return formatDate(context.now, "MM", timeZone);
  if (name == "day") return formatDate(context.now, "dd", timeZone);
  if (name == "uuid") return context.runUUID;
  if (name == "counter") return std::to_string(context.counter);
  if (name == "clipboard") return context.clipboardText;
  if (name == "prev.output") return context.previousOutput;
  if (name == "ai.output") return context.aiOutput;
  if (name == "workflow.name") return context.workflowName;
  if (name == "workflow.id") return context.workflowID.string();
  if (name == "activeApp") return context.activeAppName;
  if (name.starts_with("env.")) {
    // An unset variable and one set to nothing render alike, as empty text.
    auto it = context.environment.find(std::string(name.substr(4)));
    return it == context.environment.end() ? std::string() : it->second;
  }
  if (name.starts_with("step.") && name.ends_with(".output")) {
    // "step.output" is too short to hold a key: its ends overlap.
    if (name.size() < 5 + 7 + 1) return {};
    // The 12 characters taken off are "step." and ".output". The key may hold dots itself:
    // "step.a.b.output" has 15 characters, which leaves the 3 of "a.b".
    return lookupStepOutput(name.substr(5, name.size() - 12), context);
  }
  return {};
}

std::string FlowTemplateEngine::applyFilter(std::string_view name, std::string value) {
  std::string filter = platform::text::lowercased(name);
  if (filter == "lower") return platform::text::lowercased(value);
  if (filter == "upper") return platform::text::uppercased(value);
  if (filter == "trim") return platform::text::trimmed(value);
  if (filter == "slug") return slugify(value);
  return value;
}

std::string FlowTemplateEngine::slugify(std::string_view text) {
  std::string slug;
  slug.reserve(text.size());
  if (isASCII(text)) {
    for (unsigned char c : text) {
      // Lower-casing by hand is enough for ASCII and gives the same slug as the Unicode branch
      // would.
      char32_t lower = (c >= 'A' && c <= 'Z') ? static_cast<char32_t>(c - 'A' + 'a') : c;
      appendSlugScalar(slug, lower);
    }
  } else {
    // Decomposing splits an accented letter into its base and its marks, so that the marks can be
    // dropped: "Çalışma Raporu" becomes "calisma-raporu".
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    // If normalizing fails, the slug is made from the undecomposed text; accented letters then
    // turn into hyphens.
    if (U_FAILURE(status)) decomposed = source;
    for (int32_t i = 0; i < decomposed.length();) {
      UChar32 c = decomposed.char32At(i);
      i += U16_LENGTH(c);
      // Marks must be skipped before the append, which would turn each into a hyphen and make "éa"
      // into "e-a".
      if (u_charType(c) == U_NON_SPACING_MARK) continue;
      appendSlugScalar(slug, foldedScalar(c));
    }
  }
  // One pop is enough, since appendSlugScalar never puts two hyphens in a row: "report!" is
  // "report-" here. Text with no letter or digit that folds to ASCII gives an empty slug.
  if (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

std::string FlowTemplateEngine::expandTilde(std::string_view path) {
  std::string trimmed = platform::text::trimmed(path);
  if (trimmed.empty()) return trimmed;
  // Only a leading "~" is expanded, but the text comes back trimmed in either case.
  if (trimmed[0] != '~') return trimmed;

  std::string_view rest(trimmed);
  rest.remove_prefix(1);
  std::size_t slash = rest.find('/');
  // Without a slash the whole rest is the user name. "~www/logs" splits into "www" and "/logs";
  // "~/logs" leaves the name empty, which means the current user's home.
  std::string user(rest.substr(0, slash));
  std::string_view tail = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

  std::string home;
  if (user.empty()) {
    home = platform::paths::home().string();
  } else {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr) {
      return trimmed;  // no such user: the text stays as written
    }
    // `pw_dir` points into `buffer`, so the folder is copied before this block ends.
    home = result->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  while (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
  while (!tail.empty() && tail.back() == '/') tail.remove_suffix(1);
  // "~" and "~/" both give the home folder with no slash at its end.
  if (tail.empty()) return home;
  // The slashes around the joint are already stripped, so "/home/www/" and "/logs/" make
  // "/home/www/logs". A home of "/" is joined on its own, or the path would begin with "//".
  return home == "/" ? "/" + std::string(tail) : home + "/" + std::string(tail);
}

std::string FlowTemplateEngine::formatDate(platform::Date date, std::string_view pattern,
                                           const icu::TimeZone& timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  // The fixed locale keeps the result independent of the user's language and region settings.
  icu::SimpleDateFormat formatter(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) return {};
  formatter.setTimeZone(timeZone);
  // ICU counts a UDate in milliseconds since 1970, so the date is converted to that unit and any
  // finer part is dropped.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString formatted;
  formatter.format(static_cast<UDate>(ms), formatted);
  std::string out;
  formatted.toUTF8String(out);
  return out;
}

}  // namespace zivuzove
