#include "ZivuZoveCore/Engine/FlowURLTemplate.hpp"

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Text/Text.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <optional>
#include <string>
#include <vector>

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

// Where in a URL a byte stands, as the text before it decides.
enum class URLPlace { scheme, afterColon, afterSlash, authority, path, query, fragment };

// One piece of a rendered template: the author's text, or a placeholder's value.
struct URLTemplatePiece {
  std::string text;
  bool isValue = false;
};

// Bytes that no URL holds as they are; a value's bytes past the host that are
// such are escaped even where the value is URL text.
bool urlCannotHold(unsigned char c) { return c <= 0x20 || c == 0x7F || c >= 0x80; }

// Writes the URL byte by byte, following the place each byte of URL text moves
// it to, and remembers which bytes of the path a value made.
class URLTemplateWriter {
 public:
  explicit URLTemplateWriter(const std::vector<URLTemplatePiece>& pieces) : pieces_(pieces) {}

  std::string write(std::string_view urlTemplate) {
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const URLTemplatePiece& piece = pieces_[i];
      if (!piece.isValue) {
        for (char c : piece.text) append(c);
        continue;
      }
      if (const auto part = partFor(i)) {
        // The escaped text holds nothing that moves the place.
        for (char c : platform::percentEncoded(piece.text, *part)) put(c, true);
        continue;
      }
      for (char c : piece.text) {
        if (place_ >= URLPlace::path && urlCannotHold(static_cast<unsigned char>(c))) {
          for (char e : platform::percentEncoded(std::string_view(&c, 1), platform::URLPart::dataOnly)) {
            put(e, false);
          }
        } else {
          append(c);
        }
      }
    }
    if (valueMakesDotSegment()) throw FlowExecutionError::urlValueMakesDotSegment(std::string(urlTemplate));
    return std::move(out_);
  }

 private:
  // How a value at piece `index` is escaped: none for one that is URL text.
  std::optional<platform::URLPart> partFor(std::size_t index) const {
    switch (place_) {
      case URLPlace::path:
      case URLPlace::query:
      case URLPlace::fragment: return platform::URLPart::dataOnly;
      case URLPlace::authority:
        if (!userEnded_ && templateEndsUserAfter(index)) return platform::URLPart::userInfo;
        return std::nullopt;
      default: return std::nullopt;
    }
  }

  // Whether the author's text after piece `index` closes the user part with an
  // "@" before it ends the authority.
  bool templateEndsUserAfter(std::size_t index) const {
    for (std::size_t i = index + 1; i < pieces_.size(); ++i) {
      if (pieces_[i].isValue) continue;
      const std::size_t at = pieces_[i].text.find_first_of("@/?#");
      if (at != std::string::npos) return pieces_[i].text[at] == '@';
    }
    return false;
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
        } else {
          enterFrom(c, URLPlace::path);
        }
        break;
      case URLPlace::authority:
        if (c == '@') userEnded_ = true;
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
      const std::string_view segment = std::string_view(out_).substr(start, i - start);
      if (byValue && (segment == "." || segment == "..")) return true;
      start = i + 1;
      byValue = false;
    }
    return false;
  }

  const std::vector<URLTemplatePiece>& pieces_;
  URLPlace place_ = URLPlace::scheme;
  bool userEnded_ = false;  // an "@" ended the user part of this authority
  std::string out_;
  std::vector<bool> inPath_;
  std::vector<bool> pathValue_;
};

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

std::string renderURLTemplate(std::string_view urlTemplate, const FlowRenderer& renderer) {
  std::vector<URLTemplatePiece> pieces;
  std::string whole;
  renderer.renderPieces(urlTemplate, [&](std::string_view text, const FlowTemplateEngine::Placeholder* placeholder) {
    pieces.push_back({std::string(text), placeholder != nullptr});
    whole += text;
  });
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
  return URLTemplateWriter(kept).write(urlTemplate);
}

}  // namespace zivuzove
