/*
 * Checks text against the pretty form in place, moving one position over a view whose characters
 * the caller must keep alive. The readings are building blocks: a member key is put together from
 * literals and a line break, and a caller chains such steps with the value readings in the order
 * the document should have. Nothing is decoded or allocated for a string; its raw text and decoded
 * length are enough to copy it or measure it.
 */
#include "Platform/Json/JsonPrettyScanner.hpp"

#include "Platform/Json/JsonPlainText.hpp"
#include "Platform/Text/Text.hpp"

#include <charconv>

namespace platform {
namespace {

int lowerHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Near the end of the text substr returns a shorter view, so a longer literal compares unequal
// instead of reading past the end.
bool JsonPrettyScanner::literal(std::string_view expected) {
  if (text_.substr(pos_, expected.size()) != expected) return false;
  pos_ += expected.size();
  return true;
}

bool JsonPrettyScanner::newline(int depth) {
  const std::size_t blanks = static_cast<std::size_t>(depth) * 2;
  // The room for the line break and the blanks is checked together, before any indexing: depth 2
  // needs 1 + 4 = 5 bytes.
  if (pos_ + 1 + blanks > text_.size() || text_[pos_] != '\n') return false;
  for (std::size_t i = 1; i <= blanks; ++i)
    if (text_[pos_ + i] != ' ') return false;
  pos_ += 1 + blanks;
  return true;
}

// The key is compared as written, so one that needs escapes must be passed escaped. A step that
// matched before the mismatch has already moved pos_, hence the reset.
bool JsonPrettyScanner::memberKey(std::string_view key, int depth, bool first) {
  const std::size_t start = pos_;
  if ((first || literal(",")) && newline(depth) && literal("\"") && literal(key) && literal("\" : ")) return true;
  pos_ = start;
  return false;
}

std::optional<JsonScannedString> JsonPrettyScanner::string() {
  if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
  const char* const begin = text_.data() + pos_ + 1;
  const char* const end = text_.data() + text_.size();
  const char* p = begin;
  std::size_t escapeBytes = 0;  // written bytes beyond the ones they stand for
  for (;;) {
    // With fewer than eight bytes left this can stop at a plain byte, so the checks below also
    // step over plain bytes one by one.
    p = reinterpret_cast<const char*>(jsontext::skipPlain<true>(reinterpret_cast<const unsigned char*>(p),
                                                                reinterpret_cast<const unsigned char*>(end)));
    if (p == end) return std::nullopt;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') break;
    if (c >= 0x80) {
      // One UTF-8 sequence, checked where it stands: a long text with a single
      // non-ASCII character is not walked twice.
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (static_cast<std::size_t>(end - p) < length || !text::isValidUTF8(std::string_view(p, length)))
        return std::nullopt;
      p += length;
      continue;
    }
    if (c < 0x20 || c == '/') return std::nullopt;
    if (c != '\\') {
      ++p;
      continue;
    }
    if (end - p < 2) return std::nullopt;
    switch (p[1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        p += 2;
        escapeBytes += 1;
        continue;
      case 'u': {
        if (end - p < 6 || p[2] != '0' || p[3] != '0' || (p[4] != '0' && p[4] != '1')) return std::nullopt;
        const int low = lowerHexValue(p[5]);
        if (low < 0) return std::nullopt;
        const int code = (p[4] - '0') * 16 + low;
        // These have their short escapes, which the writer uses.
        if (code == '\b' || code == '\t' || code == '\n' || code == '\f' || code == '\r') return std::nullopt;
        p += 6;
        escapeBytes += 5;
        continue;
      }
      default: return std::nullopt;
    }
  }
  const std::string_view raw(begin, static_cast<std::size_t>(p - begin));
  pos_ = static_cast<std::size_t>(p + 1 - text_.data());
  return JsonScannedString{raw, raw.size() - escapeBytes};
}

// Reading stops at the first byte that is not a digit: "1.5" yields 1 and leaves the position at
// ".", for the caller's next reading to judge.
std::optional<std::int64_t> JsonPrettyScanner::integer() {
  std::size_t end = pos_;
  if (end < text_.size() && text_[end] == '-') ++end;
  const std::size_t digits = end;
  while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
  const std::size_t count = end - digits;
  if (count == 0) return std::nullopt;
  if (text_[digits] == '0' && (count > 1 || digits != pos_)) return std::nullopt;  // "01", "-0"
  std::int64_t value = 0;
  // A value outside int64, such as 9223372036854775808, fails here while pos_ is still unmoved.
  const auto [stop, error] = std::from_chars(text_.data() + pos_, text_.data() + end, value);
  if (error != std::errc() || stop != text_.data() + end) return std::nullopt;
  pos_ = end;
  return value;
}

std::optional<bool> JsonPrettyScanner::boolean() {
  if (literal("true")) return true;
  if (literal("false")) return false;
  return std::nullopt;
}

}  // namespace platform
