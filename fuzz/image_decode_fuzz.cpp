// libFuzzer entry for image decoding: the header checks of our own and libpng's
// and leptonica's decoders behind them. Any input must either decode into an
// image within the size limits or raise TarnVisionError; a crash, a sanitizer
// report, another exception or a hang is a fault. Run from a build configured
// with clang and ZIVUZOVE_BUILD_FUZZ=ON:
//   image_decode_fuzz -max_total_time=300 -max_len=65536 corpus/ TarnKit/Tests/Fixtures/
#include "TarnKit/Vision/TarnBitmapImage.hpp"
#include "TarnKit/Vision/TarnVisionError.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const tarnkit::TarnBitmapImage image = tarnkit::TarnBitmapImage::decode({data, size});
    if (image.isEmpty() || image.width() > tarnkit::TarnBitmapImage::maximumSide ||
        image.height() > tarnkit::TarnBitmapImage::maximumSide)
      std::abort();
  } catch (const tarnkit::TarnVisionError&) {
  }
  return 0;
}
