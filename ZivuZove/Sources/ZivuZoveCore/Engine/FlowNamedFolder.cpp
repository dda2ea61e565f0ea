#include "ZivuZoveCore/Engine/FlowNamedFolder.hpp"

#include "Platform/Files/Paths.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Workspace/Workspace.hpp"
#include "ZivuZoveCore/Engine/FlowEnvironment.hpp"
#include "ZivuZoveCore/Engine/FlowFileActionError.hpp"
#include "ZivuZoveCore/Engine/FlowSystemText.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <optional>

namespace zivuzove {
namespace fs = std::filesystem;
namespace {

using Traced = FlowTemplateEngine::Traced;

// A path component-wise within `folder` (or `folder` itself); both standardized.
bool textWithin(const fs::path& path, const fs::path& folder) {
  auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

void require(const std::string& templateText, const std::optional<fs::path>& named, const fs::path& finished,
             const fs::path& followed, bool valueMadeDotSegment, FlowEnvironment& environment) {
  if (valueMadeDotSegment || (named && !textWithin(finished, *named))) {
    throw FlowFileActionError::pathClimbsOut(templateText);
  }
  if (!named) return;
  if (auto link = environment.linkLeavingFolder(*named, followed)) {
    throw FlowFileActionError::linkLeadsOut(link->string());
  }
}

std::optional<fs::path> folderNamedByPath(std::string_view pathTemplate) {
  const auto named = FlowTemplateEngine::namedFolder(pathTemplate);
  if (!named) return std::nullopt;
  return platform::paths::standardized(FlowTemplateEngine::expandTilde(*named));
}

// Without the blanks at its ends, as the rendered target is trimmed.
Traced trimmed(const Traced& traced) {
  std::string text = platform::text::trimmed(traced.text);
  // Trimming takes blanks from the ends only, so the text stands where it is first found.
  const auto start = static_cast<std::ptrdiff_t>(traced.text.find(text));
  std::vector<bool> fromValue(traced.fromValue.begin() + start,
                              traced.fromValue.begin() + start + static_cast<std::ptrdiff_t>(text.size()));
  return {std::move(text), std::move(fromValue)};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The path of a "file:" URL as the desktop's opener reads it: after "file:", a
// "/" that begins the path, or "//", a host name (which names no other machine to
// the opener) and then the path; up to a "#", whose fragment the opener drops;
// percent-decoded. A "?" is part of the path there, not the start of a query, and
// the opener then folds "." and ".." segments without looking at the disk, as
// standardized() does. None for a URL the opener takes for no local path: no "/"
// after the scheme, a host part holding a user name or an escape, no path after
// the host, a malformed escape or an escaped NUL. An escaped "/", which the opener
// also refuses, is decoded to a separator: read that way the checks only refuse
// more. A byte decoded from an escape that a value wrote, wholly or in part, is
// the value's.
std::optional<Traced> fileURLPath(const Traced& url) {
  const std::string_view text = url.text;
  std::size_t at = 5;  // after "file:"
  if (text.substr(at, 1) != "/") return std::nullopt;
  if (text.substr(at, 2) == "//") {
    const std::size_t hostEnd = text.find('/', at + 2);
    if (hostEnd == std::string_view::npos) return std::nullopt;
    if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at + 2),
                     text.begin() + static_cast<std::ptrdiff_t>(hostEnd), isHostCharacter)) {
      return std::nullopt;
    }
    at = hostEnd;
  }
  const std::size_t end = std::min(text.find('#', at), text.size());
  Traced path;
  for (std::size_t i = at; i < end; ++i) {
    char c = text[i];
    bool fromValue = url.fromValue[i];
    if (c == '%') {
      if (i + 2 >= end || hexDigit(text[i + 1]) < 0 || hexDigit(text[i + 2]) < 0) return std::nullopt;
      c = static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      if (c == '\0') return std::nullopt;
      fromValue = fromValue || url.fromValue[i + 1] || url.fromValue[i + 2];
      i += 2;
    }
    path.text += c;
    path.fromValue.push_back(fromValue);
  }
  return path;
}

bool hasFileScheme(std::string_view text) {
  constexpr std::string_view scheme = "file:";
  if (text.size() < scheme.size()) return false;
  return std::equal(scheme.begin(), scheme.end(), text.begin(), [](char expected, char c) {
    return expected == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  });
}

// The part of a "file:" URL template where its path begins: after "file:" and,
// where "//" follows, the host name that the template's own text writes there.
// None when the template's own text does not begin with "file:".
std::optional<std::string> pathPartOfFileURLTemplate(std::string_view urlTemplate) {
  const std::string written = platform::text::trimmed(urlTemplate);
  if (!hasFileScheme(written)) return std::nullopt;
  std::size_t at = 5;  // after "file:"
  if (written.compare(at, 2, "//") == 0) {
    at += 2;
    while (at < written.size() && isHostCharacter(written[at])) ++at;
  }
  return written.substr(at);
}

// A path template (or the path part of one, `shownTemplate` being the whole)
// whose beginning placeholders render blank, leaving its own text to begin the
// path, fails with blankValueBeginsPath.
void requirePathBeginning(std::string_view pathTemplate, const std::string& shownTemplate,
                          const FlowRenderer& renderer) {
  if (renderer.blankValuesBeginPath(pathTemplate)) throw FlowFileActionError::blankValueBeginsPath(shownTemplate);
}

// The folder that a "file:" URL template's own text names: the decoded path of
// its text before the first placeholder, up to the last "/".
std::optional<fs::path> folderNamedByFileURL(std::string_view urlTemplate) {
  const auto found = FlowTemplateEngine::placeholders(urlTemplate);
  if (found.empty()) return std::nullopt;
  const std::string_view before = urlTemplate.substr(0, found.front().begin);
  const Traced written = trimmed({std::string(before), std::vector<bool>(before.size(), false)});
  if (!hasFileScheme(written.text)) return std::nullopt;
  const auto decoded = fileURLPath(written);
  if (!decoded) return std::nullopt;
  const std::string& path = decoded->text;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return platform::paths::standardized(path.substr(0, slash + 1));
}

}  // namespace

void FlowNamedFolder::requireInside(const std::string& pathTemplate, const fs::path& finished, const fs::path& followed,
                                    const FlowRenderer& renderer, FlowEnvironment& environment) {
  require(pathTemplate, folderNamedByPath(pathTemplate), finished, followed,
          renderer.valueMakesDotSegment(pathTemplate), environment);
}

std::string FlowNamedFolder::resolvedPath(const std::string& pathTemplate, const FlowRenderer& renderer,
                                          std::string_view field) {
  requirePathBeginning(pathTemplate, pathTemplate, renderer);
  return systemText(renderer.resolvePath(pathTemplate), field);
}

std::optional<fs::path> FlowNamedFolder::namedBy(const std::string& pathTemplate) {
  return folderNamedByPath(pathTemplate);
}

std::optional<std::string> FlowNamedFolder::requireOpenTargetInside(const std::string& targetTemplate,
                                                                    const std::string& target,
                                                                    const FlowRenderer& renderer,
                                                                    FlowEnvironment& environment) {
  if (target.empty()) return target;
  const auto scheme = platform::Workspace::urlScheme(target);
  if (!scheme || scheme->size() < 2) {
    requirePathBeginning(targetTemplate, targetTemplate, renderer);
    const fs::path finished = platform::paths::standardized(FlowTemplateEngine::expandTilde(target));
    require(targetTemplate, folderNamedByPath(targetTemplate), finished, finished,
            renderer.valueMakesDotSegment(targetTemplate), environment);
    return target;
  }
  if (!hasFileScheme(target)) return target;
  if (const auto pathPart = pathPartOfFileURLTemplate(targetTemplate)) {
    requirePathBeginning(*pathPart, targetTemplate, renderer);
  }
  const std::optional<Traced> path = fileURLPath(trimmed(renderer.renderTraced(targetTemplate)));
  if (!path) return std::nullopt;
  const fs::path finished = platform::paths::standardized(path->text);
  require(targetTemplate, folderNamedByFileURL(targetTemplate), finished, finished,
          FlowTemplateEngine::valueMakesDotSegment(*path), environment);
  return finished.string();
}

}  // namespace zivuzove
