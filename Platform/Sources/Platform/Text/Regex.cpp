// Regular expressions on ICU's engine. ICU matches UTF-16, so each call converts
// the UTF-8 subject once and keeps, for every UTF-16 unit, the byte offset where
// its character starts; match ranges are mapped back through that table. Invalid
// UTF-8 becomes U+FFFD, one replacement per bad sequence, as ICU converts it.
#include "Platform/Text/Regex.hpp"

#include "Platform/Text/IcuString.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

namespace platform {
namespace {

using text::icu_string::toUnicode;
using text::icu_string::toUTF8;

// A subject in UTF-16 with the UTF-8 byte offset of every UTF-16 index.
struct Subject {
  icu::UnicodeString text;
  std::vector<std::size_t> byteOffset;  // size text.length() + 1

  // A UTF-8 subject never has more UTF-16 units than bytes (a bad sequence is at
  // least a byte and becomes one unit), so both are written in place in one pass
  // and trimmed once.
  explicit Subject(std::string_view utf8) {
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) throw RegexError("regular expression subject is too long");
    UChar* units = text.getBuffer(std::max<int32_t>(static_cast<int32_t>(utf8.size()), 1));
    if (units == nullptr) throw std::bad_alloc();
    byteOffset.resize(utf8.size() + 1);
    int32_t length = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
      const std::size_t start = i;
      UChar32 c;
      U8_NEXT(utf8.data(), i, utf8.size(), c);
      if (c < 0) c = 0xFFFD;
      const int32_t first = length;
      U16_APPEND_UNSAFE(units, length, c);
      for (int32_t unit = first; unit < length; ++unit) byteOffset[static_cast<std::size_t>(unit)] = start;
    }
    text.releaseBuffer(length);
    byteOffset.resize(static_cast<std::size_t>(length) + 1);
    byteOffset.back() = utf8.size();
  }

  std::size_t bytes(int64_t utf16Index) const { return byteOffset[static_cast<std::size_t>(utf16Index)]; }
};

uint32_t icuFlags(const RegexOptions& o) {
  uint32_t flags = 0;
  if (o.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (o.multiline) flags |= UREGEX_MULTILINE;
  if (o.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  if (o.ignoreWhitespace) flags |= UREGEX_COMMENTS;
  return flags;
}

void check(UErrorCode status, const char* what) {
  if (status == U_REGEX_TIME_OUT)
    throw RegexSearchAbandoned(RegexSearchAbandoned::Reason::timeLimit,
                               std::string(what) + ": ran past its time limit");
  if (status == U_REGEX_STACK_OVERFLOW)
    throw RegexSearchAbandoned(RegexSearchAbandoned::Reason::memory, std::string(what) + ": ran out of stack");
  if (U_FAILURE(status)) throw RegexError(std::string(what) + ": " + u_errorName(status));
}

RegexMatch currentMatch(const icu::RegexMatcher& m, const Subject& subject) {
  RegexMatch match;
  const int32_t groups = m.groupCount();
  match.groups.reserve(static_cast<std::size_t>(groups) + 1);
  for (int32_t g = 0; g <= groups; ++g) {
    UErrorCode status = U_ZERO_ERROR;
    const int64_t begin = m.start64(g, status);
    const int64_t end = m.end64(g, status);
    check(status, "regular expression group");
    if (begin < 0) {
      match.groups.push_back(std::nullopt);
    } else {
      match.groups.push_back(RegexMatch::Range{subject.bytes(begin), subject.bytes(end)});
    }
  }
  return match;
}

}  // namespace

std::string RegexMatch::group(std::string_view subject, std::size_t index) const {
  if (index >= groups.size() || !groups[index]) return {};
  const auto& r = *groups[index];
  if (r.begin > r.end || r.end > subject.size()) return {};
  return std::string(subject.substr(r.begin, r.end - r.begin));
}

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
  int timeLimit = 0;

  // A matcher per call: the compiled pattern is shareable between threads, a
  // matcher is not.
  std::unique_ptr<icu::RegexMatcher> matcher(const Subject& subject) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(subject.text, status));
    check(status, "regular expression matcher");
    if (timeLimit > 0) {
      m->setTimeLimit(timeLimit, status);
      check(status, "regular expression time limit");
    }
    return m;
  }
};

Regex::Regex(std::string_view pattern, RegexOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->timeLimit = options.timeLimit;
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  impl_->pattern.reset(icu::RegexPattern::compile(toUnicode(pattern), icuFlags(options), where, status));
  if (U_FAILURE(status) || !impl_->pattern) {
    throw RegexError("invalid regular expression \"" + std::string(pattern) + "\" (" + u_errorName(status) +
                     " at offset " + std::to_string(where.offset) + ")");
  }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view subject) const {
  Subject s(subject);
  auto m = impl_->matcher(s);
  UErrorCode status = U_ZERO_ERROR;
  const bool found = m->find(0, status);
  check(status, "regular expression search");
  return found;
}

bool Regex::matchesWhole(std::string_view subject) const {
  Subject s(subject);
  auto m = impl_->matcher(s);
  UErrorCode status = U_ZERO_ERROR;
  const bool matched = m->matches(status);
  check(status, "regular expression match");
  return matched;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view subject) const {
  Subject s(subject);
  auto m = impl_->matcher(s);
  UErrorCode status = U_ZERO_ERROR;
  const bool found = m->find(0, status);
  check(status, "regular expression search");
  if (!found) return std::nullopt;
  return currentMatch(*m, s);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view subject) const {
  Subject s(subject);
  auto m = impl_->matcher(s);
  std::vector<RegexMatch> out;
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->find(status);
    check(status, "regular expression search");
    if (!found) break;
    out.push_back(currentMatch(*m, s));
  }
  return out;
}

// ICU's own replaceAll drops an error of its searches (a backtracking stack that
// overflows on a long subject) and hands back the subject as if nothing matched,
// so the loop is spelled out here and every failure is raised.
std::string Regex::replaceAll(std::string_view subject, std::string_view replacement) const {
  Subject s(subject);
  auto m = impl_->matcher(s);
  const icu::UnicodeString replacementText = toUnicode(replacement);
  icu::UnicodeString result;
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->find(status);
    check(status, "regular expression search");
    if (!found) break;
    m->appendReplacement(result, replacementText, status);
    check(status, "regular expression replacement");
  }
  m->appendTail(result);
  return toUTF8(result);
}

}  // namespace platform
