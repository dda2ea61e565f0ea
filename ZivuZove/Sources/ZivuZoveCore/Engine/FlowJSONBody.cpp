#include "ZivuZoveCore/Engine/FlowJSONBody.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Json/JsonStringWriter.hpp"
#include "Platform/Text/Text.hpp"

#include <map>
#include <vector>

namespace zivuzove {
namespace {

using Placeholder = FlowTemplateEngine::Placeholder;

// What a placeholder stands for in the body, read from the template's own text
// with every placeholder an opaque token: inside a string, or outside one where a
// value, an object's key or an object's members go.
enum class JSONPlace { inString, value, key, members };

// The place of each placeholder, by its offset.
std::map<std::size_t, JSONPlace> placesOf(std::string_view bodyTemplate, const std::vector<Placeholder>& found) {
  std::map<std::size_t, JSONPlace> places;
  bool inString = false, escaped = false;
  std::vector<char> open;  // the containers around, innermost last
  char last = 0;           // the last character outside strings that is not blank
  auto read = [&](std::string_view text) {
    for (char c : text) {
      if (inString) {
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          inString = false;
          last = c;
        }
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      if (c == '"') inString = true;
      if (c == '{' || c == '[') open.push_back(c);
      if ((c == '}' || c == ']') && !open.empty()) open.pop_back();
      last = c;
    }
  };
  auto nextWrittenAfter = [&](std::size_t at) {
    const std::size_t next = bodyTemplate.find_first_not_of(" \t\n\r", at);
    return next == std::string_view::npos ? '\0' : bodyTemplate[next];
  };
  std::size_t at = 0;
  for (const auto& placeholder : found) {
    read(bodyTemplate.substr(at, placeholder.begin - at));
    const bool memberPlace = !open.empty() && open.back() == '{' && (last == '{' || last == ',');
    if (inString) {
      places[placeholder.begin] = JSONPlace::inString;
    } else if (memberPlace) {
      places[placeholder.begin] = nextWrittenAfter(placeholder.end) == ':' ? JSONPlace::key : JSONPlace::members;
    } else {
      places[placeholder.begin] = JSONPlace::value;
    }
    escaped = false;            // a value stands where an escape's letter would
    if (!inString) last = '0';  // a token of its own, as a number would be
    at = placeholder.end;
  }
  return places;
}

bool headersSayJSON(const std::map<std::string, std::string>& headers) {
  for (const auto& [name, value] : headers) {
    if (platform::text::lowercased(name) != "content-type") continue;
    std::string type = platform::text::lowercased(platform::text::trimmed(value.substr(0, value.find(';'))));
    if (type == "application/json" || (type.size() > 5 && type.ends_with("+json"))) return true;
  }
  return false;
}

// The template's own text with every placeholder standing for something of its
// place: nothing inside a string, an empty key, one member, or a number.
bool writtenAsJSON(std::string_view bodyTemplate, const std::vector<Placeholder>& found,
                   const std::map<std::size_t, JSONPlace>& places) {
  std::string standIn;
  std::size_t at = 0;
  for (const auto& placeholder : found) {
    standIn.append(bodyTemplate.substr(at, placeholder.begin - at));
    switch (places.at(placeholder.begin)) {
      case JSONPlace::inString: break;
      case JSONPlace::value: standIn += '0'; break;
      case JSONPlace::key: standIn += "\"\""; break;
      case JSONPlace::members: standIn += "\"\":0"; break;
    }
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
  const std::map<std::size_t, JSONPlace> places = placesOf(bodyTemplate, found);
  if (!headersSayJSON(renderedHeaders) && !writtenAsJSON(bodyTemplate, found, places)) {
    return renderer.render(bodyTemplate);
  }
  std::string body;
  renderer.renderPieces(bodyTemplate, [&](std::string_view text, const Placeholder* placeholder) {
    const bool inString = placeholder && places.at(placeholder->begin) == JSONPlace::inString;
    body += inString ? escapedForString(text) : std::string(text);
  });
  return body;
}

}  // namespace zivuzove
