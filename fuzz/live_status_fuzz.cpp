// libFuzzer entry for the live-status and live-tile decoders, which read files
// that any process of the user may write. Any input must either decode or be
// refused; a crash, a sanitizer report, an escaping exception or a hang is a
// fault. What decodes must encode and decode again to an equal record (a record
// read from JSON never holds a number JSON cannot write). Run from a build
// configured with clang and ZIVUZOVE_BUILD_FUZZ=ON:
//   live_status_fuzz -max_total_time=300 corpus/ fuzz/live-status-seeds/
#include "TarnKit/System/TarnFocusLiveStatus.hpp"
#include "TarnKit/System/TarnKillLiveStatus.hpp"
#include "TarnKit/System/TarnLiveActivityTile.hpp"
#include "TarnKit/System/TarnMixerLiveStatus.hpp"
#include "TarnKit/System/TarnMusicLiveStatus.hpp"
#include "TarnKit/System/TarnPulseLiveStatus.hpp"
#include "TarnKit/System/TarnRAMLiveStatus.hpp"
#include "TarnKit/System/TarnTaskLiveStatus.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

template <class Record>
void roundTrip(std::string_view input) {
  const auto record = Record::decode(input);
  if (!record) return;
  const auto again = Record::decode(record->encoded());
  if (!again || !(*again == *record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  roundTrip<tarnkit::TarnRAMLiveStatus>(input);
  roundTrip<tarnkit::TarnPulseLiveStatus>(input);
  roundTrip<tarnkit::TarnKillLiveStatus>(input);
  roundTrip<tarnkit::TarnMixerLiveStatus>(input);
  roundTrip<tarnkit::TarnMusicLiveStatus>(input);
  roundTrip<tarnkit::TarnFocusLiveStatus>(input);
  roundTrip<tarnkit::TarnTaskLiveStatus>(input);
  roundTrip<tarnkit::TarnLiveActivityTile>(input);
  return 0;
}
