#include "TarnKit/System/TarnProcessResult.hpp"

#include <unicode/ustring.h>

#include <vector>

namespace tarnkit {
namespace {

// ICU substitutes each maximal invalid subsequence with one U+FFFD, the same rule
// the platform decoders follow, so the text never fails to form.
std::string lossyUTF8(const std::string& bytes) {
  if (bytes.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t utf16Length = 0;
  u_strFromUTF8WithSub(nullptr, 0, &utf16Length, bytes.data(), static_cast<int32_t>(bytes.size()),
                       0xFFFD, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  std::vector<UChar> utf16(static_cast<std::size_t>(utf16Length) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16Length,
                       bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};

  int32_t utf8Length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &utf8Length, utf16.data(), utf16Length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  std::string out(static_cast<std::size_t>(utf8Length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), utf8Length, &utf8Length, utf16.data(), utf16Length, &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  return out;
}

}  // namespace

std::string TarnProcessResult::stdoutString() const { return lossyUTF8(stdout); }
std::string TarnProcessResult::stderrString() const { return lossyUTF8(stderr); }

}  // namespace tarnkit
