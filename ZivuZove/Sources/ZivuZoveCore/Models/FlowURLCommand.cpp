/*
 * Turns the text of a URL into one of the app's commands, or into none. The text is first split
 * into scheme, host, path parts and query items; the host then picks the command, and the first
 * path part or a query item names the workflow. Scheme and host are compared without regard to
 * case. Nothing is kept between calls, and text that does not fit ends in an empty optional.
 */
#include "ZivuZoveCore/Models/FlowURLCommand.hpp"

#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Text/Text.hpp"

#include <vector>

namespace zivuzove {

namespace {

// ---- URL splitting -------------------------------------------------------------

struct QueryItem {
  std::string name;
  // None for "?enabled", an empty string for "?enabled=".
  std::optional<std::string> value;
};

struct URLParts {
  std::string scheme;
  std::optional<std::string> host;  // none without "//"
  std::vector<std::string> pathParts;
  std::vector<QueryItem> queryItems;
};

// Strict: none when a "%" is not followed by two hex digits or the bytes are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
  auto out = platform::percentDecoded(text);
  if (!out || !platform::text::isValidUTF8(*out)) return std::nullopt;
  return out;
}

// How a URL component reads once decoded: a stray "%" or an escape that is not UTF-8
// stays as written, as it would in a URL that encodes what it cannot carry.
std::string componentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 1 < text.size() ? platform::text::hexDigitValue(text[i + 1]) : -1;
    const int low = high >= 0 && i + 2 < text.size() ? platform::text::hexDigitValue(text[i + 2]) : -1;
    // Ordinary characters come this way too, since both digits are -1 unless a full escape starts
    // here. For a stray "%" only that one character is copied and the next is looked at afresh, so
    // "100%" stays "100%".
    if (low < 0) {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // The fallback covers the whole component: "%41%FF" comes back as written, its "%41" undecoded
  // too, because the byte FF cannot occur in UTF-8.
  return platform::text::isValidUTF8(out) ? out : std::string(text);
}

bool isSchemeCharacter(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Keeps empty pieces: "a//b" gives "a", "" and "b", and an empty text gives one empty piece.
// Callers drop those they do not want.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::string hostOf(std::string_view authority) {
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const auto colon = authority.rfind(':');
  // A "]" after the last colon means that the colon belongs to a bracketed IPv6 address and not to
  // a port: "[::1]" stays whole, while "[::1]:80" loses ":80".
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos)
    authority = authority.substr(0, colon);
  return componentDecoded(authority);
}

std::optional<URLParts> splitURL(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (!isSchemeCharacter(url[i], i == 0)) return std::nullopt;

  URLParts parts;
  parts.scheme = std::string(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  // The fragment goes before the query is looked for, so a "?" behind the "#" does not start a
  // query.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::optional<std::string_view> query;
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    parts.host = hostOf(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  // Splitting comes before decoding, so an escaped slash stays inside its part: "a%2Fb" is one
  // part, "a/b".
  for (const auto& piece : split(rest, '/'))
    if (!piece.empty()) parts.pathParts.push_back(componentDecoded(piece));
  if (query && !query->empty()) {
    for (const auto& item : split(*query, '&')) {
      // Only the first "=" separates, so "id=a=b" has the value "a=b".
      const auto equals = item.find('=');
      if (equals == std::string::npos) {
        parts.queryItems.push_back({componentDecoded(item), std::nullopt});
      } else {
        parts.queryItems.push_back({componentDecoded(std::string_view(item).substr(0, equals)),
                                    componentDecoded(std::string_view(item).substr(equals + 1))});
      }
    }
  }
  return parts;
}

// ---- commands ------------------------------------------------------------------

std::optional<std::string> extractIdentifier(const URLParts& url) {
  if (!url.pathParts.empty()) {
    // Path parts are decoded once more, so an escaped "%" in a name still decodes.
    const std::string& raw = url.pathParts.front();
    // "My%2520Flow" arrives here as "My%20Flow" and becomes "My Flow". "50%25" arrives as "50%",
    // which the strict decoder refuses, so it is used as it stands.
    const std::string part = percentDecoded(raw).value_or(raw);
    std::string trimmed = platform::text::trimmed(part);
    if (!trimmed.empty()) return trimmed;
  }
  // Reached when there is no path part or the first one is blank. The first item with one of the
  // three names decides: if its value is blank the result is none, even when a later item has one.
  for (const auto& item : url.queryItems) {
    if (item.name != "id" && item.name != "name" && item.name != "workflow") continue;
    std::string trimmed = platform::text::trimmed(item.value.value_or(""));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
  }
  return std::nullopt;
}

// The first "enabled" item decides. An unknown word such as "maybe" gives none, just as a missing
// item does, so the toggle then carries no wanted state.
std::optional<bool> enabledFlag(const URLParts& url) {
  for (const auto& item : url.queryItems) {
    if (item.name != "enabled") continue;
    if (!item.value) return std::nullopt;
    const std::string value = platform::text::lowercased(*item.value);
    if (value == "1" || value == "true" || value == "yes" || value == "on") return true;
    if (value == "0" || value == "false" || value == "no" || value == "off") return false;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FlowURLCommand> FlowURLCommand::parse(std::string_view text) {
  const auto url = splitURL(text);
  if (!url || platform::text::lowercased(url->scheme) != "zivuzove") return std::nullopt;

  const std::string command = platform::text::lowercased(url->host.value_or(""));
  if (command == "open" || command.empty()) return FlowURLCommand(Open{});
  if (command == "pause") return FlowURLCommand(PauseAll{});
  if (command == "resume") return FlowURLCommand(ResumeAll{});
  if (command == "run" || command == "dryrun" || command == "dry-run" || command == "toggle") {
    auto identifier = extractIdentifier(*url);
    // These commands need a workflow; without an identifier the whole URL is refused.
    if (!identifier) return std::nullopt;
    if (command == "run") return FlowURLCommand(Run{*identifier});
    if (command == "toggle") return FlowURLCommand(Toggle{*identifier, enabledFlag(*url)});
    return FlowURLCommand(DryRun{*identifier});
  }
  return std::nullopt;
}

}  // namespace zivuzove
