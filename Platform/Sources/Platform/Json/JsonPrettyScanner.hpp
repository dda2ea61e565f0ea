// Reads text that is exactly what writeJson(value, JsonStyle::pretty) writes, so
// that a caller can tell whether a stored document would be written back byte for
// byte as it stands, and copy its text instead of decoding and encoding it again.
// It accepts only that form: other spacing, an escape the writer would not use
// ("\u0041", "/" unescaped), a number with a fraction or exponent, invalid UTF-8 —
// all are refused, never guessed at. Whatever it accepts is valid JSON.
//
// A cursor over one text; each reading either consumes what it read and succeeds,
// or fails and leaves the position where it was. Not thread-safe; cheap to copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct JsonScannedString {
  std::string_view raw;      // the text between the quotes, escapes as written
  std::size_t decodedBytes;  // the length of the string it stands for
};

class JsonPrettyScanner {
 public:
  explicit JsonPrettyScanner(std::string_view text) : text_(text) {}

  std::size_t position() const { return pos_; }
  bool atEnd() const { return pos_ == text_.size(); }

  // Consumes `expected` when the text goes on with it.
  bool literal(std::string_view expected);
  // A line break and the indentation of `depth` levels (two blanks each).
  bool newline(int depth);
  // The start of an object member at `depth`: `,` unless it is the first, the
  // line break and indentation, the quoted key and " : ".
  bool memberKey(std::string_view key, int depth, bool first);

  // A string as the writer writes it: escapes only for the quote, the backslash,
  // "/", \b \f \n \r \t and, for other control characters, \u00xx in lower case.
  std::optional<JsonScannedString> string();
  // An integer as the writer writes an int64: no sign on zero, no leading zeros.
  std::optional<std::int64_t> integer();
  std::optional<bool> boolean();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace platform
