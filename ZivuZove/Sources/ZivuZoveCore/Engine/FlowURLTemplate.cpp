#include "ZivuZoveCore/Engine/FlowURLTemplate.hpp"

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Text/Text.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <string>

namespace zivuzove {
namespace {

constexpr std::string_view authorityEnds = "/?#";

// Whether the template's own text goes on with the authority after the
// placeholder at `after`: some of its text stands there before the path,
// query or fragment begins.
bool authorityContinuesAfter(std::string_view urlTemplate, std::size_t after,
                             const std::vector<FlowTemplateEngine::Placeholder>& found) {
  std::size_t at = after;
  for (const auto& placeholder : found) {
    if (placeholder.begin < after) continue;
    std::string_view written = urlTemplate.substr(at, placeholder.begin - at);
    const std::size_t end = written.find_first_of(authorityEnds);
    if (end != 0 && !written.empty()) return true;
    if (end != std::string_view::npos) return false;
    at = placeholder.end;
  }
  std::string_view written = urlTemplate.substr(at);
  return !written.empty() && written.find_first_of(authorityEnds) != 0;
}

}  // namespace

bool valueChangesURLAuthority(std::string_view urlTemplate, std::string_view rendered) {
  const auto found = FlowTemplateEngine::placeholders(urlTemplate);
  if (found.empty()) return false;
  const std::string written = platform::text::trimmed(urlTemplate.substr(0, found.front().begin));
  const std::size_t separator = written.find("://");
  if (separator == std::string::npos) return false;
  std::string authority = written.substr(separator + 3);
  const std::size_t end = authority.find_first_of(authorityEnds);
  const bool ended = end != std::string::npos;
  if (ended) authority.resize(end);
  if (authority.empty()) return false;
  if (!ended && authorityContinuesAfter(urlTemplate, found.front().end, found)) return false;

  const bool portLeftOpen = !ended && authority.back() == ':';
  if (portLeftOpen) authority.pop_back();
  const auto expected = platform::urlAuthority(written.substr(0, separator + 3) + authority);
  if (!expected) return false;
  const auto actual = platform::urlAuthority(rendered);
  if (!actual) return true;
  return actual->scheme != expected->scheme || actual->user != expected->user ||
         actual->password != expected->password || actual->host != expected->host ||
         (!portLeftOpen && actual->port != expected->port);
}

}  // namespace zivuzove
