/*
 * Hands the elements of a JSON array to a visitor one by one, so that normally just one element is
 * held in memory. A strict one-pass parser visits each element as soon as it is read and gives up
 * on whatever it does not take. visitJsonArray then lets parseJson read the whole text, either to
 * produce the error or to deliver the elements not yet visited. Both parsers must build equal
 * values, since one array may be delivered partly by each. The visitor may therefore have seen
 * elements of a text that later proves invalid.
 */
#include "Platform/Json/JsonArrayReader.hpp"

#include "Platform/Json/JsonPlainText.hpp"
#include "Platform/Text/Text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// Expects a code point up to U+10FFFF that is no surrogate; `escape` ensures this. U+00E9 takes
// the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The length of the well-formed UTF-8 sequence at p (Unicode's table 3-7: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  // Reads p[0] at once, so p must be before end.
  const unsigned char c = p[0];
  const auto left = end - p;
  // The bounds test comes first, so a sequence cut off by the end of the text gives 0 and nothing
  // past it is read.
  auto cont = [&](int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return i < left && p[i] >= low && p[i] <= high;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  // Some lead bytes narrow the range of the second byte: after E0 or F0 a lower one would be
  // overlong, after ED a higher one would be a surrogate, and F4 90 would begin U+110000.
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// One pass over the text, building one nlohmann value per element. Every reading
// returns false, without a diagnosis, on anything it does not take as it stands;
// the caller then leaves the diagnosis to parseJson. The values it builds are the
// ones parseJson builds: non-negative integers unsigned, negative ones signed,
// others double; the last of repeated keys wins.
class FastArrayParser {
 public:
  // Keeps pointers into the text, which must outlive the parser.
  explicit FastArrayParser(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  bool run(const std::function<void(Json&&)>& visit) {
    skipSpace();
    if (!consume('[')) return false;
    skipSpace();
    if (!consume(']')) {
      for (;;) {
        Json element;
        // A comma must be followed by a value: in [1,] the closing bracket ends up in `number`,
        // which finds no digit and refuses it.
        if (!value(element, 1)) return false;
        visit(std::move(element));
        skipSpace();
        if (consume(']')) break;
        if (!consume(',')) return false;
      }
    }
    skipSpace();
    // Anything but white space after the array, a NUL byte included, makes the result false
    // although all elements have been visited.
    return p_ == end_;
  }

 private:
  bool consume(char c) {
    if (p_ == end_ || *p_ != static_cast<unsigned char>(c)) return false;
    ++p_;
    return true;
  }

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  // `depth` counts the arrays and objects this value stands in, the document's
  // own array being the first.
  bool value(Json& out, std::size_t depth) {
    skipSpace();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      // The value is set before the word is checked; on false the caller drops the element, so a
      // wrong one is not delivered.
      case 't': out = true; return literal("true");
      case 'f': out = false; return literal("false");
      case 'n': out = nullptr; return literal("null");
      default: return number(out);
    }
  }

  bool array(Json& out, std::size_t depth) {
    // The same limit as in parseJson, tested before going deeper, which bounds the recursion. The
    // refusal makes the caller turn to parseJson, whose message names the byte.
    if (depth > maxJsonDepth) return false;
    ++p_;
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    skipSpace();
    if (consume(']')) return true;
    for (;;) {
      elements.emplace_back();
      // Parses straight into the new last element. The reference stays valid, because the vector
      // does not grow until this call has returned.
      if (!value(elements.back(), depth)) return false;
      skipSpace();
      if (consume(']')) return true;
      if (!consume(',')) return false;
    }
  }

  bool object(Json& out, std::size_t depth) {
    if (depth > maxJsonDepth) return false;
    ++p_;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    skipSpace();
    if (consume('}')) return true;
    std::string key;
    for (;;) {
      skipSpace();
      key.clear();
      // `string` steps over its first byte without looking at it, so the quote must be checked
      // here.
      if (p_ == end_ || *p_ != '"' || !string(key)) return false;
      skipSpace();
      if (!consume(':')) return false;
      // Stored keys come sorted, so the end is nearly always the right place.
      auto at = members.insert_or_assign(members.end(), key, Json());
      // For a repeated key the entry was just reset to null and is now filled again, which is how
      // the last value wins.
      if (!value(at->second, depth)) return false;
      skipSpace();
      if (consume('}')) return true;
      if (!consume(',')) return false;
    }
  }

  bool string(std::string& out) {
    ++p_;  // the opening quote
    for (;;) {
      const unsigned char* run = p_;
      // Relies on skipPlain stopping no later than the first quote, backslash, control or
      // non-ASCII byte. The loop after it goes on bytewise from there, and the whole run is then
      // copied in one append.
      p_ = jsontext::skipPlain<false>(p_, end_);
      while (p_ != end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
      // The text ended before the closing quote.
      if (p_ == end_) return false;
      const unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c >= 0x80) {
        const std::size_t length = utf8SequenceLength(p_, end_);
        if (length == 0) return false;
        out.append(reinterpret_cast<const char*>(p_), length);
        p_ += length;
      } else if (c == '\\') {
        if (!escape(out)) return false;
      } else {
        return false;  // a control character
      }
    }
  }

  bool escape(std::string& out) {
    if (end_ - p_ < 2) return false;
    const unsigned char c = p_[1];
    p_ += 2;
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    char32_t first = 0;
    if (!hex4(first)) return false;
    if (first >= 0xDC00 && first <= 0xDFFF) return false;  // a low surrogate alone
    if (first >= 0xD800 && first <= 0xDBFF) {
      char32_t second = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(second) || second < 0xDC00 || second > 0xDFFF) return false;
      // Each half supplies ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      first = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
    appendUTF8(out, first);
    return true;
  }

  bool hex4(char32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = text::hexDigitValue(static_cast<char>(p_[i]));
      if (digit < 0) return false;
      out = out * 16 + static_cast<char32_t>(digit);
    }
    // Moves on only after all four digits have been accepted.
    p_ += 4;
    return true;
  }

  static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

  // Checks JSON's grammar by hand before converting, because from_chars by itself would also take
  // forms such as 01 or "1." that JSON forbids.
  bool number(Json& out) {
    const unsigned char* start = p_;
    const bool negative = consume('-');
    const unsigned char* digits = p_;
    while (p_ != end_ && isDigit(*p_)) ++p_;
    // Refuses a lone minus sign and leading zeros; 0 and 0.5 pass.
    if (p_ == digits || (*digits == '0' && p_ - digits > 1)) return false;
    // The notation decides the type, not the value: 2.0 and 1e3 become doubles, 2 an unsigned
    // integer.
    bool whole = true;
    if (p_ != end_ && *p_ == '.') {
      whole = false;
      const unsigned char* fraction = ++p_;
      while (p_ != end_ && isDigit(*p_)) ++p_;
      if (p_ == fraction) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      const unsigned char* exponent = p_;
      while (p_ != end_ && isDigit(*p_)) ++p_;
      if (p_ == exponent) return false;
    }
    const char* first = reinterpret_cast<const char*>(start);
    const char* last = reinterpret_cast<const char*>(p_);
    if (whole && negative) {
      std::int64_t v = 0;
      const auto [stop, error] = std::from_chars(first, last, v);
      if (error != std::errc() || stop != last) return false;  // out of range: parseJson decides
      out = v;
      return true;
    }
    if (whole) {
      std::uint64_t v = 0;
      const auto [stop, error] = std::from_chars(first, last, v);
      // An integer beyond 64 bits, such as 18446744073709551616, fails here and is left to
      // parseJson, which reads it as a double.
      if (error != std::errc() || stop != last) return false;
      out = v;
      return true;
    }
    double v = 0;
    const auto [stop, error] = std::from_chars(first, last, v);
    if (error != std::errc() || stop != last || !std::isfinite(v)) return false;
    out = v;
    return true;
  }

  const unsigned char* p_;
  const unsigned char* const end_;
};

}  // namespace

namespace detail {

bool visitJsonArrayFast(std::string_view text, const std::function<void(Json&&)>& visit) {
  return FastArrayParser(text).run(visit);
}

}  // namespace detail

void visitJsonArray(std::string_view text, const std::function<void(const Json&)>& visit) {
  // Counts the elements whose visit has returned, so it is also the index of the one that throws.
  std::size_t index = 0;
  bool complete = false;
  try {
    complete = detail::visitJsonArrayFast(text, [&](Json&& element) {
      visit(element);
      ++index;
    });
  } catch (const JsonDecodeError& e) {
    // An element that does not decode. A text that is not JSON at all is reported
    // as such first; telling needs the rest of the text read, not kept.
    if (!detail::visitJsonArrayFast(text, [](Json&&) {})) (void)parseJson(text);
    // Reached when the rest of the text is valid too, so the visitor's error is the one to report,
    // now with the element's index. Exceptions of other types pass through without an index.
    throw detail::elementDecodeError(index, e);
  }
  if (complete) return;

  const Json document = parseJson(text);
  // The text may be valid JSON and still not an array, for instance an object; parseJson does not
  // object to that.
  if (!document.is_array()) detail::throwTypeMismatch("Array", document);
  // Continues where the fast pass stopped, so no element is visited twice. In
  // [1,2,18446744073709551616] the first two were delivered before, index is 2, and only the third
  // comes from the document.
  for (; index < document.size(); ++index) {
    try {
      visit(document[index]);
    } catch (const JsonDecodeError& e) {
      throw detail::elementDecodeError(index, e);
    }
  }
}

}  // namespace platform
