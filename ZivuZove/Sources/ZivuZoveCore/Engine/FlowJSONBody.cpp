#include "ZivuZoveCore/Engine/FlowJSONBody.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Json/JsonStringWriter.hpp"
#include "Platform/Text/Text.hpp"

#include <set>

namespace zivuzove {
namespace {

using Placeholder = FlowTemplateEngine::Placeholder;

// The offsets of the placeholders that stand inside a string of the template's
// own text, read as JSON.
std::set<std::size_t> placeholdersInStrings(std::string_view bodyTemplate, const std::vector<Placeholder>& found) {
  std::set<std::size_t> inside;
  bool inString = false, escaped = false;
  std::size_t at = 0;
  auto read = [&](std::string_view text) {
    for (char c : text) {
      if (!inString) {
        inString = c == '"';
      } else if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    }
  };
  for (const auto& placeholder : found) {
    read(bodyTemplate.substr(at, placeholder.begin - at));
    if (inString) inside.insert(placeholder.begin);
    escaped = false;  // a value stands where an escape's letter would
    at = placeholder.end;
  }
  return inside;
}

bool headersSayJSON(const std::map<std::string, std::string>& headers) {
  for (const auto& [name, value] : headers) {
    if (platform::text::lowercased(name) != "content-type") continue;
    std::string type = platform::text::lowercased(platform::text::trimmed(value.substr(0, value.find(';'))));
    if (type == "application/json" || (type.size() > 5 && type.ends_with("+json"))) return true;
  }
  return false;
}

// The template's own text with every placeholder outside a string standing for a
// number and every one inside a string for nothing.
bool writtenAsJSON(std::string_view bodyTemplate, const std::vector<Placeholder>& found,
                   const std::set<std::size_t>& inStrings) {
  std::string standIn;
  std::size_t at = 0;
  for (const auto& placeholder : found) {
    standIn.append(bodyTemplate.substr(at, placeholder.begin - at));
    if (!inStrings.contains(placeholder.begin)) standIn += '0';
    at = placeholder.end;
  }
  standIn.append(bodyTemplate.substr(at));
  try {
    platform::parseJson(standIn);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The value as the inside of a JSON string.
std::string escapedForString(std::string_view value) {
  std::string quoted;
  platform::appendJsonString(quoted, value);
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string renderWebhookBody(std::string_view bodyTemplate, const std::map<std::string, std::string>& renderedHeaders,
                              const FlowRenderer& renderer) {
  const auto found = FlowTemplateEngine::placeholders(bodyTemplate);
  const std::set<std::size_t> inStrings = placeholdersInStrings(bodyTemplate, found);
  if (!headersSayJSON(renderedHeaders) && !writtenAsJSON(bodyTemplate, found, inStrings)) {
    return renderer.render(bodyTemplate);
  }
  std::string body;
  renderer.renderPieces(bodyTemplate, [&](std::string_view text, const Placeholder* placeholder) {
    body += placeholder && inStrings.contains(placeholder->begin) ? escapedForString(text) : std::string(text);
  });
  return body;
}

}  // namespace zivuzove
