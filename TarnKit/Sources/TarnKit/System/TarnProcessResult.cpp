#include "TarnKit/System/TarnProcessResult.hpp"

#include "Platform/Text/Text.hpp"

namespace tarnkit {

// Each maximal invalid subsequence becomes one U+FFFD, the rule every decoder of
// the platform follows, so the text never fails to form; valid output is copied.
std::string TarnProcessResult::stdoutString() const { return platform::text::replacingInvalidUTF8(stdout); }
std::string TarnProcessResult::stderrString() const { return platform::text::replacingInvalidUTF8(stderr); }

}  // namespace tarnkit
