// Text operations on ICU. Grapheme breaking runs over a UTF-8 UText, whose native
// indexes are byte offsets, so cuts land between clusters without any index
// conversion. Case-insensitive comparisons fold case and then compose (NFC), so a
// precomposed and a decomposed "é" compare equal, as a reader would expect.
#include "Platform/Text/Text.hpp"

#include "Platform/Text/IcuString.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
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
  icu::UnicodeString u = toUnicode(s);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return toUTF8(composed(u));
}

bool isWhiteSpaceOrLineBreak(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

std::size_t graphemeCount(std::string_view s) {
  if (s.empty()) return 0;
  Graphemes g(s);
  auto& it = g.iterator();
  std::size_t count = 0;
  for (it.first(); it.next() != icu::BreakIterator::DONE;) ++count;
  return count;
}

std::string prefixGraphemes(std::string_view s, std::size_t count) {
  if (s.empty() || count == 0) return {};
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

std::string suffixGraphemes(std::string_view s, std::size_t count) {
  if (s.empty() || count == 0) return {};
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

std::vector<std::size_t> graphemeBoundaries(std::string_view s) {
  std::vector<std::size_t> out{0};
  if (s.empty()) return out;
  Graphemes g(s);
  auto& it = g.iterator();
  it.first();
  for (int32_t next = it.next(); next != icu::BreakIterator::DONE; next = it.next())
    out.push_back(static_cast<std::size_t>(next));
  return out;
}

std::string_view prefixFittingBytes(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // The iterator finds the boundary from a safe point near the offset, so a cut
  // near the start of a long text does not walk all of it.
  Graphemes g(s);
  auto& it = g.iterator();
  if (it.isBoundary(static_cast<int32_t>(maxBytes))) return s.substr(0, maxBytes);
  const int32_t before = it.preceding(static_cast<int32_t>(maxBytes));
  return s.substr(0, before == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(before));
}

std::string lowercased(std::string_view s) {
  icu::UnicodeString u = toUnicode(s);
  return toUTF8(u.toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view s) {
  icu::UnicodeString u = toUnicode(s);
  return toUTF8(u.toUpper(icu::Locale::getRoot()));
}

std::string caseFolded(std::string_view s) {
  icu::UnicodeString u = toUnicode(s);
  return toUTF8(u.foldCase(U_FOLD_CASE_DEFAULT));
}

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code point order.
  int c = comparisonKey(a).compare(comparisonKey(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return caseInsensitiveCompare(a, b) == 0;
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
  return comparisonKey(haystack).find(comparisonKey(needle)) != std::string::npos;
}

bool hasPrefixIgnoringCase(std::string_view s, std::string_view prefix) {
  return comparisonKey(s).starts_with(comparisonKey(prefix));
}

std::string nfc(std::string_view s) { return toUTF8(composed(toUnicode(s))); }

std::string trimmed(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    UChar32 c;
    U8_NEXT(s.data(), next, s.size(), c);
    if (!isWhiteSpaceOrLineBreak(c)) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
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
  std::size_t i = 0;
  while (i < s.size()) {
    UChar32 c;
    U8_NEXT(s.data(), i, s.size(), c);
    if (c < 0) return false;
  }
  return true;
}

std::string replacingInvalidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    UChar32 c;
    U8_NEXT(s.data(), i, s.size(), c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace platform::text
