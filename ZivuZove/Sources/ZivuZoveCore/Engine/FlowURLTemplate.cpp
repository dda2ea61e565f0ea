#include "ZivuZoveCore/Engine/FlowURLTemplate.hpp"

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Text/Text.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowSystemText.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zivuzove {
namespace {

constexpr std::string_view authorityEnds = "/?#";

// One piece of a template: the author's text, or a placeholder's value (empty
// where the template is read as written).
struct URLTemplatePiece {
  std::string text;
  bool isValue = false;
};

// The template's own text after piece `index`, its values left out: what the
// author wrote to follow that point.
std::string ownTextAfter(const std::vector<URLTemplatePiece>& pieces, std::size_t index) {
  std::string text;
  for (std::size_t i = index + 1; i < pieces.size(); ++i) {
    if (!pieces[i].isValue) text += pieces[i].text;
  }
  return text;
}

// A template as written: its own text, and an empty piece for each placeholder.
std::vector<URLTemplatePiece> urlTemplateAsWritten(std::string_view urlTemplate) {
  std::vector<URLTemplatePiece> pieces;
  std::size_t copied = 0;
  for (const auto& placeholder : FlowTemplateEngine::placeholders(urlTemplate)) {
    if (placeholder.begin > copied) {
      pieces.push_back({std::string(urlTemplate.substr(copied, placeholder.begin - copied)), false});
    }
    pieces.push_back({{}, true});
    copied = placeholder.end;
  }
  if (copied < urlTemplate.size()) pieces.push_back({std::string(urlTemplate.substr(copied)), false});
  return pieces;
}

bool isPortDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the values that fill a port the template leaves open render digits
// and nothing more: `rendered` is the template's own text up to the port
// (`prefix`), digits, and then the template's own text that follows the
// placeholders from `first` on, or its end.
bool openPortHoldsDigitsOnly(const std::vector<URLTemplatePiece>& pieces, std::size_t first, std::string_view prefix,
                             std::string_view rendered) {
  if (!rendered.starts_with(prefix)) return false;
  std::size_t next = first;
  while (next < pieces.size() && pieces[next].isValue) ++next;
  const std::string_view after = next < pieces.size() ? std::string_view(pieces[next].text) : std::string_view();
  const std::string_view port = rendered.substr(prefix.size());
  for (std::size_t digits = 0;; ++digits) {
    const std::string_view rest = port.substr(digits);
    if (after.empty() ? rest.empty() : rest.starts_with(after)) return true;
    if (digits == port.size() || !isPortDigit(port[digits])) return false;
  }
}

// Where in a URL a byte stands, as the text before it decides.
enum class URLPlace { scheme, afterColon, afterSlash, authority, path, query, fragment };

// Bytes that no URL holds as they are; a value's bytes past the host that are
// such are escaped even where the value is URL text.
bool urlCannotHold(unsigned char c) { return c <= 0x20 || c == 0x7F || c >= 0x80; }

bool fitsURLScheme(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Whether a segment of a URL's path is "." or "..", each dot written as it is or
// escaped ("%2E"): a server decodes the segment before it climbs.
bool isDotSegmentOfURLPath(std::string_view segment) {
  std::string dots;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const std::string_view escape = segment.substr(i, 3);
    if (escape == "%2E" || escape == "%2e") {
      dots += '.';
      i += 2;
    } else {
      dots += segment[i];
    }
  }
  return dots == "." || dots == "..";
}

// Writes the URL byte by byte, following the place each byte of URL text moves
// it to, and remembers which bytes of the path a value made.
class URLTemplateWriter {
 public:
  URLTemplateWriter(const std::vector<URLTemplatePiece>& pieces, std::string_view urlTemplate)
      : pieces_(pieces), urlTemplate_(urlTemplate) {}

  std::string write() {
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const URLTemplatePiece& piece = pieces_[i];
      if (!piece.isValue) {
        for (char c : piece.text) append(c);
      } else if (const auto part = partFor(i)) {
        // The escaped text holds nothing that moves the place.
        for (char c : platform::percentEncoded(piece.text, *part)) put(c, true);
        if (part == platform::URLPart::userInfo && piece.text.find(':') != std::string::npos) userColon_ = true;
      } else {
        writeURLText(i);
      }
    }
    if (valueMakesDotSegment()) throw FlowExecutionError::urlValueMakesDotSegment(std::string(urlTemplate_));
    return std::move(out_);
  }

 private:
  // How a value at piece `index` is escaped: none for one that is URL text.
  std::optional<platform::URLPart> partFor(std::size_t index) const {
    if (place_ >= URLPlace::path) return platform::URLPart::dataOnly;
    if (place_ != URLPlace::authority || userEnded_) return std::nullopt;
    // In a user part that the author's own "@" closes, the first ":" ends the
    // user's name: a value may give it only where neither the author's text
    // there nor a value before has.
    const std::string after = ownTextAfter(pieces_, index);
    const std::size_t end = after.find_first_of("@/?#");
    if (end == std::string::npos || after[end] != '@') return std::nullopt;
    if (userColon_ || after.find(':') < end) return platform::URLPart::dataOnly;
    return platform::URLPart::userInfo;
  }

  // A value that is URL text: it moves the place as its text says, but where
  // the author's text follows, it may not move that text: a value in a scheme
  // that the author's "://" ends is a scheme, and one where the host or port go
  // holds no "/", "?", "#", "@", "\" or non-ASCII byte. Of the bytes that no URL
  // holds, those past the host are escaped and those before it refused.
  void writeURLText(std::size_t index) {
    const std::string after = ownTextAfter(pieces_, index);
    const std::size_t schemeEnd = after.find_first_of(":/?#");
    const bool inScheme =
        place_ == URLPlace::scheme && schemeEnd != std::string::npos && after.compare(schemeEnd, 3, "://") == 0;
    const bool inAuthority = place_ > URLPlace::scheme && place_ < URLPlace::path && !after.empty();
    for (char c : pieces_[index].text) {
      const auto byte = static_cast<unsigned char>(c);
      if (place_ >= URLPlace::path) {
        if (!urlCannotHold(byte)) {
          append(c);
          continue;
        }
        for (char e : platform::percentEncoded(std::string_view(&c, 1), platform::URLPart::dataOnly)) put(e, false);
        continue;
      }
      const bool outOfPlace =
          byte <= 0x20 || byte == 0x7F || (inScheme && !fitsURLScheme(c)) ||
          (inAuthority && (byte >= 0x80 || std::string_view("/?#@\\").find(c) != std::string::npos));
      if (outOfPlace) throw FlowExecutionError::urlValueOutOfPlace(std::string(urlTemplate_));
      append(c);
    }
  }

  // A byte of URL text: it moves the place as the URL's grammar says.
  void append(char c) {
    switch (place_) {
      case URLPlace::scheme:
        if (c == ':') place_ = URLPlace::afterColon;
        else enterFrom(c, URLPlace::scheme);
        break;
      case URLPlace::afterColon:
        if (c == '/') place_ = URLPlace::afterSlash;
        else enterFrom(c, URLPlace::path);
        break;
      case URLPlace::afterSlash:
        if (c == '/') {
          place_ = URLPlace::authority;
          userEnded_ = false;
          userColon_ = false;
        } else {
          enterFrom(c, URLPlace::path);
        }
        break;
      case URLPlace::authority:
        if (c == '@') userEnded_ = true;
        else if (c == ':' && !userEnded_) userColon_ = true;
        else enterFrom(c, URLPlace::authority);
        break;
      case URLPlace::path:
      case URLPlace::query: enterFrom(c, place_); break;
      case URLPlace::fragment: break;
    }
    put(c, false);
  }

  // The place that `c` begins: "/" a path (from the authority or the scheme), "?"
  // a query, "#" a fragment; otherwise `stay`.
  void enterFrom(char c, URLPlace stay) {
    if (c == '#') place_ = URLPlace::fragment;
    else if (c == '?' && stay != URLPlace::query) place_ = URLPlace::query;
    else if (c == '/' && stay < URLPlace::path) place_ = URLPlace::path;
    else place_ = stay;
  }

  void put(char c, bool fromValue) {
    out_ += c;
    inPath_.push_back(place_ == URLPlace::path);
    pathValue_.push_back(fromValue && place_ == URLPlace::path);
  }

  // Whether a segment of the path that a value made, wholly or in part, is "."
  // or "..".
  bool valueMakesDotSegment() const {
    std::size_t start = 0;
    bool byValue = false;
    for (std::size_t i = 0; i <= out_.size(); ++i) {
      const bool ends = i == out_.size() || !inPath_[i] || out_[i] == '/';
      if (!ends) {
        byValue = byValue || pathValue_[i];
        continue;
      }
      if (byValue && isDotSegmentOfURLPath(std::string_view(out_).substr(start, i - start))) return true;
      start = i + 1;
      byValue = false;
    }
    return false;
  }

  const std::vector<URLTemplatePiece>& pieces_;
  std::string_view urlTemplate_;
  URLPlace place_ = URLPlace::scheme;
  bool userEnded_ = false;  // an "@" ended the user part of this authority
  bool userColon_ = false;  // a ":" in this user part ended the user's name
  std::string out_;
  std::vector<bool> inPath_;
  std::vector<bool> pathValue_;
};

}  // namespace

bool valueChangesURLAuthority(std::string_view urlTemplate, std::string_view rendered) {
  // Trimmed as the rendered URL is: blanks after a placeholder continue no host.
  const std::string trimmedTemplate = platform::text::trimmed(urlTemplate);
  const auto pieces = urlTemplateAsWritten(trimmedTemplate);
  std::size_t first = 0;
  while (first < pieces.size() && !pieces[first].isValue) ++first;
  if (first == pieces.size() || first == 0) return false;
  const std::string_view prefix = pieces.front().text;
  const std::string written = platform::text::trimmed(prefix);
  const std::size_t separator = written.find("://");
  if (separator == std::string::npos) return false;
  std::string authority = written.substr(separator + 3);
  const std::size_t end = authority.find_first_of(authorityEnds);
  const bool ended = end != std::string::npos;
  if (ended) authority.resize(end);
  if (authority.empty()) return false;
  if (!ended) {
    // The author's text after the placeholder goes on with the host: the
    // author builds the host from a value.
    const std::string after = ownTextAfter(pieces, first);
    if (!after.empty() && after.find_first_of(authorityEnds) != 0) return false;
  }

  const bool portLeftOpen = !ended && authority.back() == ':';
  if (portLeftOpen) authority.pop_back();
  const auto expected = platform::urlAuthority(written.substr(0, separator + 3) + authority);
  if (!expected) return false;
  const auto actual = platform::urlAuthority(rendered);
  if (!actual) return true;
  if (portLeftOpen && !openPortHoldsDigitsOnly(pieces, first, prefix, rendered)) return true;
  return actual->scheme != expected->scheme || actual->user != expected->user ||
         actual->password != expected->password || actual->host != expected->host ||
         (!portLeftOpen && actual->port != expected->port);
}

void requireURLAuthorityKept(std::string_view urlTemplate, std::string_view rendered) {
  if (valueChangesURLAuthority(urlTemplate, rendered)) {
    throw FlowExecutionError::urlAuthorityChanged(std::string(urlTemplate));
  }
}

std::string renderURLTemplate(std::string_view urlTemplate, const FlowRenderer& renderer) {
  std::vector<URLTemplatePiece> pieces;
  std::string whole;
  renderer.renderPieces(urlTemplate, [&](std::string_view text, const FlowTemplateEngine::Placeholder* placeholder) {
    pieces.push_back({std::string(text), placeholder != nullptr});
    whole += text;
  });
  requireSystemText(whole, "urlTemplate");
  // Trimmed as a whole, as a URL typed with blanks around it would be: a value
  // ending the URL with a line break loses it.
  const std::string trimmed = platform::text::trimmed(whole);
  std::size_t skip = trimmed.empty() ? whole.size() : whole.find(trimmed);
  std::size_t keep = trimmed.size();
  std::vector<URLTemplatePiece> kept;
  for (auto& piece : pieces) {
    const std::size_t dropped = std::min(skip, piece.text.size());
    skip -= dropped;
    std::string text = piece.text.substr(dropped, keep);
    keep -= text.size();
    kept.push_back({std::move(text), piece.isValue});
  }
  return URLTemplateWriter(kept, urlTemplate).write();
}

}  // namespace zivuzove
