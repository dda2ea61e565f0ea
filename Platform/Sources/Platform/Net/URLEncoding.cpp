/*
 * Turns text into percent-escaped URL parts and back, and builds and reads query strings on top of
 * that. Encoding checks each byte against the set its URL part allows, so UTF-8 text is escaped
 * byte by byte. Decoding gives up on the first malformed escape, and the query reader passes that
 * failure on instead of returning partial items.
 */
#include "Platform/Net/URLEncoding.hpp"

#include "Platform/Text/Text.hpp"

namespace platform {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool isAllowed(unsigned char c, URLPart part) {
  if (isUnreserved(c)) return true;
  switch (part) {
    case URLPart::pathSegment:
      return std::string_view("!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
    case URLPart::queryValue:
      // "&" and "=" are left out because decodedQuery splits on them; unescaped, they would break
      // up a value.
      return std::string_view("!$'()*,;:@/?").find(static_cast<char>(c)) != std::string_view::npos;
    case URLPart::userInfo: return c == ':';
    case URLPart::dataOnly: return false;
  }
  return false;
}

}  // namespace

std::string percentEncoded(std::string_view text, URLPart part) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that a byte above 0x7F gives table indexes from 0 to 15: 0xC3 becomes "%C3".
    auto c = static_cast<unsigned char>(ch);
    if (isAllowed(c, part)) {
      out += ch;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" fails here, while "%41" gives 4 * 16 + 1 = 65,
    // "A".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = text::hexDigitValue(text[i + 1]);
    int low = text::hexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string encodedQuery(const std::vector<URLQueryItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += '&';
    out += percentEncoded(item.name, URLPart::queryValue);
    if (item.value) out += "=" + percentEncoded(*item.value, URLPart::queryValue);
  }
  return out;
}

std::optional<std::vector<URLQueryItem>> decodedQuery(std::string_view query) {
  std::vector<URLQueryItem> items;
  while (!query.empty()) {
    // Split before decoding, so an escaped "%26" stays inside its value.
    std::size_t end = query.find('&');
    std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    std::size_t equals = piece.find('=');
    auto name = percentDecoded(piece.substr(0, equals));
    if (!name) return std::nullopt;
    URLQueryItem item{.name = std::move(*name), .value = std::nullopt};
    // "a=" gets an empty value, "a" none; "a=b=c" splits at the first "=".
    if (equals != std::string_view::npos) {
      auto value = percentDecoded(piece.substr(equals + 1));
      if (!value) return std::nullopt;
      item.value = std::move(*value);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The result points into the caller's text, which must outlive it; nothing but slashes gives an
// empty view.
std::string_view strippedSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace platform
