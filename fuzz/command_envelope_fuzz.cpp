// libFuzzer entry for the pending-command files that suite apps leave for each
// other, which any process of the user may write. Any input must decode or be
// refused; what decodes must encode and decode again to an equal envelope.
//   command_envelope_fuzz -max_total_time=300 corpus/ fuzz/envelope-seeds/
#include "TarnKit/System/TarnSuiteCommandEnvelope.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto envelope = tarnkit::TarnSuiteCommandEnvelope::decode(bytes);
  if (!envelope) return 0;
  const auto again = tarnkit::TarnSuiteCommandEnvelope::decode(envelope->encoded());
  if (!again || !(*again == *envelope)) std::abort();
  return 0;
}
