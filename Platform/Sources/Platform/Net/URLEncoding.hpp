// Percent-encoding of URL parts and the query items of a URL, the stand-in for
// the system's URL components. The credits sign-in builds its connect page and
// reads its loopback callback with it; the feedback service builds its web page
// address; the gateway calls put an app name into a path; the webhook step puts
// each value of its URL template into its place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class URLPart {
  pathSegment,  // one segment: "/", "?" and "#" are encoded
  queryValue,   // a query name or value: "&", "=", "+" and "#" are encoded
  userInfo,     // a user name and password: all but letters, digits, "-._~" and ":" are encoded
  dataOnly,     // data wherever it stands: all but letters, digits and "-._~" are encoded
};

// The UTF-8 bytes of `text`, each byte not allowed in `part` written as "%XX".
std::string percentEncoded(std::string_view text, URLPart part);

// Decodes "%XX" sequences; nothing when a "%" is not followed by two hex digits.
// "+" stays "+".
std::optional<std::string> percentDecoded(std::string_view text);

struct URLQueryItem {
  std::string name;
  std::optional<std::string> value;  // absent for an item without "="
  friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

// "name=value&..." with each name and value percent-encoded; an item without a
// value is written as its name alone.
std::string encodedQuery(const std::vector<URLQueryItem>& items);

// The items of a query (the text after "?", without it), decoded, in order;
// empty pieces between "&" are skipped. Nothing when an escape is malformed.
std::optional<std::vector<URLQueryItem>> decodedQuery(std::string_view query);

// `text` without the slashes at either end: a base URL to which a path is added.
std::string_view strippedSlashes(std::string_view text);

}  // namespace platform
