// Text operations on ICU. Grapheme breaking runs over a UTF-8 UText, whose native
// indexes are byte offsets, so cuts land between clusters without any index
// conversion. Case-insensitive comparisons fold case and then compose (NFC), so a
// precomposed and a decomposed "é" compare equal, as a reader would expect.
//
// Nearly every text the command handles (command words, names, ids, shell output)
// is plain ASCII, while the first call into ICU sets up its default locale, data and
// break iterator, a good share of a short run's work. So each operation
// first answers ASCII by itself, with exactly the result ICU gives for it: case
// maps A-Z and a-z onto each other and leaves every other byte alone, ASCII is
// already NFC, and every ASCII byte is a cluster of its own except that CR LF is
// one cluster. Anything else goes to ICU.
#include "Platform/Text/Text.hpp"

#include "Platform/Text/IcuString.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform::text {
namespace {

using icu_string::toUnicode;
using icu_string::toUTF8;

// A character break iterator for this thread, pointed at `s` (which must outlive
// its use). Creating one is costly, so each thread keeps its own.
class Graphemes {
 public:
  explicit Graphemes(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    text_ = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    iterator().setText(text_, status);
    if (U_FAILURE(status)) {
      utext_close(text_);
      throw std::runtime_error(std::string("grapheme breaking failed: ") + u_errorName(status));
    }
  }
  ~Graphemes() { utext_close(text_); }
  Graphemes(const Graphemes&) = delete;
  Graphemes& operator=(const Graphemes&) = delete;

  icu::BreakIterator& iterator() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::BreakIterator> created(
          icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
      if (U_FAILURE(status) || !created) {
        throw std::runtime_error(std::string("no grapheme break iterator: ") + u_errorName(status));
      }
      return created;
    }();
    return *it;
  }

 private:
  UText* text_ = nullptr;
};

// ---- ASCII

// The length of the leading run of ASCII bytes, a word at a time.
std::size_t asciiPrefixLength(std::string_view s) {
  constexpr std::uint64_t highBits = 0x8080808080808080ULL;
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    if ((a | b) & highBits) break;
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) & 0x80) break;
  }
  return i;
}

bool isASCII(std::string_view s) { return asciiPrefixLength(s) == s.size(); }

bool isASCIIByte(char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

std::string asciiLowercased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

std::string asciiUppercased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

bool isCRLFAt(std::string_view s, std::size_t i) { return s[i - 1] == '\r' && s[i] == '\n'; }

// Whether a cluster boundary lies before byte `at`, when the bytes around it
// settle that alone: the ends of a text always are boundaries, and between two
// ASCII bytes there is one unless they are CR LF. Next to any other byte (a
// combining mark, a joiner, an extender...) only ICU can tell.
std::optional<bool> knownBoundary(std::string_view s, std::size_t at) {
  if (at == 0 || at >= s.size()) return true;
  if (!isASCIIByte(s[at - 1]) || !isASCIIByte(s[at])) return std::nullopt;
  return !isCRLFAt(s, at);
}

// White space among ASCII: tab, line feed, vertical tab, form feed, carriage
// return and space (not the separators 0x1C-0x1F).
bool isASCIIWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const icu::Normalizer2& nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || n == nullptr) {
    throw std::runtime_error(std::string("no NFC normaliser: ") + u_errorName(status));
  }
  return *n;
}

icu::UnicodeString composed(const icu::UnicodeString& u) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfcNormalizer().normalize(u, status);
  return U_FAILURE(status) ? u : out;
}

// The form compared by the case-insensitive operations.
std::string comparisonKey(std::string_view s) {
  if (isASCII(s)) return asciiLowercased(s);
  icu::UnicodeString u = toUnicode(s);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return toUTF8(composed(u));
}

bool isWhiteSpaceOrLineBreak(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// The same operations on ICU, for texts the bytes alone do not settle.

std::size_t icuGraphemeCount(std::string_view s) {
  Graphemes g(s);
  auto& it = g.iterator();
  std::size_t count = 0;
  for (it.first(); it.next() != icu::BreakIterator::DONE;) ++count;
  return count;
}

std::string icuPrefixGraphemes(std::string_view s, std::size_t count) {
  Graphemes g(s);
  auto& it = g.iterator();
  int32_t end = it.first();
  for (std::size_t i = 0; i < count; ++i) {
    int32_t next = it.next();
    if (next == icu::BreakIterator::DONE) break;
    end = next;
  }
  return std::string(s.substr(0, static_cast<std::size_t>(end)));
}

std::string icuSuffixGraphemes(std::string_view s, std::size_t count) {
  Graphemes g(s);
  auto& it = g.iterator();
  int32_t begin = it.last();
  for (std::size_t i = 0; i < count; ++i) {
    int32_t previous = it.previous();
    if (previous == icu::BreakIterator::DONE) break;
    begin = previous;
  }
  return std::string(s.substr(static_cast<std::size_t>(begin)));
}

std::vector<std::size_t> icuGraphemeBoundaries(std::string_view s) {
  std::vector<std::size_t> out{0};
  Graphemes g(s);
  auto& it = g.iterator();
  it.first();
  for (int32_t next = it.next(); next != icu::BreakIterator::DONE; next = it.next())
    out.push_back(static_cast<std::size_t>(next));
  return out;
}

std::string_view icuPrefixFittingBytes(std::string_view s, std::size_t maxBytes) {
  // The iterator finds the boundary from a safe point near the offset, so a cut
  // near the start of a long text does not walk all of it. When the offset is no
  // boundary, isBoundary leaves the iterator on the next one, so one step back is
  // the last boundary at or before the offset. (preceding() would first move an
  // offset inside a character back to that character's start and then step back
  // once more, losing a whole cluster that fits.)
  Graphemes g(s);
  auto& it = g.iterator();
  if (it.isBoundary(static_cast<int32_t>(maxBytes))) return s.substr(0, maxBytes);
  const int32_t before = it.previous();
  return s.substr(0, before == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(before));
}

// The nearest boundary after `from`, and the nearest before `from` (which must be
// above 0), when the bytes on the way settle every cut there; else nothing.
std::optional<std::size_t> knownBoundaryAfter(std::string_view s, std::size_t from) {
  for (std::size_t at = from + 1;; ++at) {
    const std::optional<bool> boundary = knownBoundary(s, at);
    if (!boundary) return std::nullopt;
    if (*boundary) return at;
  }
}

std::optional<std::size_t> knownBoundaryBefore(std::string_view s, std::size_t from) {
  for (std::size_t at = from - 1;; --at) {
    const std::optional<bool> boundary = knownBoundary(s, at);
    if (!boundary) return std::nullopt;
    if (*boundary) return at;
  }
}

}  // namespace

std::size_t graphemeCount(std::string_view s) {
  if (s.empty()) return 0;
  if (!isASCII(s)) return icuGraphemeCount(s);
  std::size_t count = s.size();
  for (std::size_t i = 1; i < s.size(); ++i) count -= isCRLFAt(s, i) ? 1 : 0;
  return count;
}

std::string prefixGraphemes(std::string_view s, std::size_t count) {
  if (s.empty() || count == 0) return {};
  // Only the clusters up to the cut matter, so the text after it may be anything.
  std::size_t end = 0;
  for (std::size_t i = 0; i < count && end < s.size(); ++i) {
    const std::optional<std::size_t> next = knownBoundaryAfter(s, end);
    if (!next) return icuPrefixGraphemes(s, count);
    end = *next;
  }
  return std::string(s.substr(0, end));
}

std::string suffixGraphemes(std::string_view s, std::size_t count) {
  if (s.empty() || count == 0) return {};
  std::size_t begin = s.size();
  for (std::size_t i = 0; i < count && begin > 0; ++i) {
    const std::optional<std::size_t> previous = knownBoundaryBefore(s, begin);
    if (!previous) return icuSuffixGraphemes(s, count);
    begin = *previous;
  }
  return std::string(s.substr(begin));
}

std::vector<std::size_t> graphemeBoundaries(std::string_view s) {
  if (s.empty()) return {0};
  if (!isASCII(s)) return icuGraphemeBoundaries(s);
  std::vector<std::size_t> out;
  out.reserve(s.size() + 1);
  out.push_back(0);
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (!isCRLFAt(s, i)) out.push_back(i);
  }
  out.push_back(s.size());
  return out;
}

std::string_view prefixFittingBytes(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  if (const std::optional<bool> boundary = knownBoundary(s, maxBytes)) {
    if (*boundary) return s.substr(0, maxBytes);
    if (const std::optional<std::size_t> before = knownBoundaryBefore(s, maxBytes)) {
      return s.substr(0, *before);
    }
  }
  return icuPrefixFittingBytes(s, maxBytes);
}

std::string fileNameFitting(std::string_view stem, std::string_view insert, std::string_view extension,
                            std::size_t maxBytes) {
  std::string kept(stem);
  if (stem.size() + insert.size() + extension.size() <= maxBytes) return kept.append(insert).append(extension);
  if (extension.size() + insert.size() >= maxBytes) {
    kept.append(extension);
    extension = {};
  }
  const std::size_t room =
      maxBytes > insert.size() + extension.size() ? maxBytes - insert.size() - extension.size() : 0;
  return std::string(prefixFittingBytes(kept, room)).append(insert).append(extension);
}

std::string lowercased(std::string_view s) {
  if (isASCII(s)) return asciiLowercased(s);
  icu::UnicodeString u = toUnicode(s);
  return toUTF8(u.toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view s) {
  if (isASCII(s)) return asciiUppercased(s);
  icu::UnicodeString u = toUnicode(s);
  return toUTF8(u.toUpper(icu::Locale::getRoot()));
}

std::string caseFolded(std::string_view s) {
  if (isASCII(s)) return asciiLowercased(s);
  icu::UnicodeString u = toUnicode(s);
  return toUTF8(u.foldCase(U_FOLD_CASE_DEFAULT));
}

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
  if (isASCII(a) && isASCII(b)) {
    // The folded texts, compared as they are folded, without building them.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
      const char x = asciiLower(a[i]);
      const char y = asciiLower(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  // UTF-8 byte order is code point order.
  int c = comparisonKey(a).compare(comparisonKey(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return caseInsensitiveCompare(a, b) == 0; }

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
  return comparisonKey(haystack).find(comparisonKey(needle)) != std::string::npos;
}

bool hasPrefixIgnoringCase(std::string_view s, std::string_view prefix) {
  return comparisonKey(s).starts_with(comparisonKey(prefix));
}

std::string nfc(std::string_view s) {
  if (isASCII(s)) return std::string(s);
  return toUTF8(composed(toUnicode(s)));
}

std::string trimmed(std::string_view s) {
  // ASCII bytes are settled by themselves; only the others are decoded and asked
  // of ICU's properties.
  std::size_t begin = 0;
  while (begin < s.size()) {
    if (isASCIIByte(s[begin])) {
      if (!isASCIIWhiteSpace(s[begin])) break;
      ++begin;
      continue;
    }
    std::size_t next = begin;
    UChar32 c;
    U8_NEXT(s.data(), next, s.size(), c);
    if (!isWhiteSpaceOrLineBreak(c)) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    if (isASCIIByte(s[end - 1])) {
      if (!isASCIIWhiteSpace(s[end - 1])) break;
      --end;
      continue;
    }
    // Step back over continuation bytes to the character's first byte, then decode
    // forward; a sequence that does not end exactly at `end` is not white space.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t next = start;
    UChar32 c;
    U8_NEXT(s.data(), next, end, c);
    if (next != end || !isWhiteSpaceOrLineBreak(c)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

bool isValidUTF8(std::string_view s) {
  std::size_t i = asciiPrefixLength(s);
  while (i < s.size()) {
    UChar32 c;
    U8_NEXT(s.data(), i, s.size(), c);
    if (c < 0) return false;
  }
  return true;
}

std::string_view droppingCutCharacter(std::string_view s) {
  std::size_t start = s.size();
  while (start > 0 && s.size() - start < 3 && U8_IS_TRAIL(s[start - 1])) --start;
  if (start == 0) return s;
  const auto lead = static_cast<std::uint8_t>(s[start - 1]);
  if (!U8_IS_LEAD(lead)) return s;
  const std::size_t needed = 1 + U8_COUNT_TRAIL_BYTES(lead);
  return s.size() - (start - 1) < needed ? s.substr(0, start - 1) : s;
}

namespace {

// Appends s[from...] to `out`, each ill-formed sequence (its maximal subpart) as
// U+FFFD and each character as `spell` appends it, given its code point and bytes.
template <class Spell>
void appendCharacters(std::string& out, std::string_view s, std::size_t from, const Spell& spell) {
  while (from < s.size()) {
    const std::size_t start = from;
    UChar32 c;
    U8_NEXT(s.data(), from, s.size(), c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      spell(out, c, s.substr(start, from - start));
    }
  }
}

// The embeddings, overrides and isolates, and what ends them: a terminal that
// follows them shows the characters after them in another order than they are
// written. The marks (U+200E, U+200F, U+061C) only set the direction of the
// neutral characters beside them, cannot reverse a run of letters, and belong
// to right-to-left text; they are not among these.
bool isDirectionControl(UChar32 c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

std::string visibleControlCharacters(std::string_view s, bool keepTabsAndLineFeeds) {
  std::string out;
  out.reserve(s.size());
  appendCharacters(out, s, 0, [keepTabsAndLineFeeds](std::string& text, UChar32 c, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    if (isDirectionControl(c)) {
      text += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) text.push_back(hex[(c >> shift) & 0xF]);
      return;
    }
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (!control || ((c == '\t' || c == '\n') && keepTabsAndLineFeeds)) {
      text.append(bytes);
      return;
    }
    text += "\\x";
    text.push_back(hex[c >> 4]);
    text.push_back(hex[c & 0xF]);
  });
  return out;
}

std::string replacingInvalidUTF8(std::string_view s) {
  std::size_t i = asciiPrefixLength(s);
  std::string out(s.substr(0, i));
  if (i == s.size()) return out;
  out.reserve(s.size());
  appendCharacters(out, s, i, [](std::string& text, UChar32, std::string_view bytes) { text.append(bytes); });
  return out;
}

}  // namespace platform::text
