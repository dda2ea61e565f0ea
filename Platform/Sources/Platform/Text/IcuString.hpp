// Conversions between the UTF-8 text used throughout Platform and ICU's UTF-16
// UnicodeString. Only the ICU-backed sources of Platform/Text include this, so ICU
// stays out of every public header. Invalid UTF-8 becomes U+FFFD, as ICU converts it.
#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text::icu_string {

inline icu::UnicodeString toUnicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

inline std::string toUTF8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace platform::text::icu_string
