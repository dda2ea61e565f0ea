/*
 * Decodes PNG and JPEG bytes into one layout, 8-bit RGBA rows without padding, and derives grey
 * pixels from it. The format is told by the leading bytes, not by a file name. Each decoder reads
 * the size from the raw header and checks it before handing the data to its library, then checks
 * the size the library reports before the output buffer is allocated.
 */
#include "TarnKit/Vision/TarnBitmapImage.hpp"

#include "TarnKit/Vision/TarnVisionError.hpp"

#include "Platform/Files/BoundedFileRead.hpp"

#include <leptonica/allheaders.h>
#include <png.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tarnkit {

namespace {

// Lets unique_ptr free a Pix on each way out, including a throw; pixDestroy takes the address of
// the pointer because it also clears it.
struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct Size {
  std::uint32_t width = 0, height = 0;
};

// Refuses a size that is empty or larger than we decode, before anything is allocated.
void checkSize(Size size) {
  if (size.width == 0 || size.height == 0) throw TarnVisionError(TarnVisionError::UnreadableImage{});
  // The product is formed in 64 bits, as two 32-bit sides could wrap around and pass the limit.
  if (size.width > TarnBitmapImage::maximumSide || size.height > TarnBitmapImage::maximumSide ||
      std::uint64_t{size.width} * size.height > TarnBitmapImage::maximumPixelCount)
    throw TarnVisionError(TarnVisionError::ImageTooLarge{size.width, size.height});
}

bool isPNG(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return data.size() >= sizeof signature && std::equal(std::begin(signature), std::end(signature), data.begin());
}

bool isJPEG(std::span<const std::uint8_t> data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The size in the header chunk, which must come first after the signature.
Size pngSize(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t header[] = {'I', 'H', 'D', 'R'};
  // The 8-byte signature is followed by a 4-byte chunk length, so the chunk type sits at 12, the
  // width at 16 and the height at 20; 24 bytes cover them all.
  if (data.size() < 24 || !std::equal(std::begin(header), std::end(header), data.begin() + 12))
    throw TarnVisionError(TarnVisionError::UnreadableImage{});
  return {bigEndian32(&data[16]), bigEndian32(&data[20])};
}

// libpng's simplified reader keeps its messages to itself and converts every
// PNG kind to 8-bit RGBA.
TarnBitmapImage decodePNG(std::span<const std::uint8_t> data) {
  checkSize(pngSize(data));
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.data(), data.size()))
    throw TarnVisionError(TarnVisionError::UnreadableImage{});
  // Frees libpng's read state on return and on throw alike. It is declared only after a successful
  // begin.
  struct Finish {
    png_image& png;
    ~Finish() { png_image_free(&png); }
  } finish{png};
  checkSize({png.width, png.height});
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means rows packed without gaps, which the constructor's size check relies
  // on. Without a background colour the alpha channel is kept.
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr))
    throw TarnVisionError(TarnVisionError::UnreadableImage{});
  return TarnBitmapImage(png.width, png.height, std::move(rgba));
}

// The frame size from a JPEG's start-of-frame segment, found by walking the
// segments that precede it.
Size jpegSize(std::span<const std::uint8_t> data) {
  // Starts after the two-byte start-of-image marker. Each step below moves forward by at least one
  // byte, so the walk ends on malformed data too.
  std::size_t at = 2;
  while (at + 4 <= data.size()) {
    if (data[at] != 0xFF) break;
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan: no frame seen
    const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
    // The length counts its own two bytes, so a smaller value is malformed.
    if (length < 2) break;
    // C4, C8 and CC lie within the start-of-frame range but do not begin a frame.
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      if (length < 7 || at + 9 > data.size()) break;
      // After the marker (2 bytes), length (2) and sample precision (1) come the height at offset
      // 5 and the width at 7. Size takes the width first, so the two are read in reverse order.
      return {std::uint32_t(data[at + 7]) << 8 | data[at + 8], std::uint32_t(data[at + 5]) << 8 | data[at + 6]};
    }
    at += 2 + length;
  }
  throw TarnVisionError(TarnVisionError::UnreadableImage{});
}

TarnBitmapImage decodeJPEG(std::span<const std::uint8_t> data) {
  // Leptonica reports every refused file on standard error; our callers get a
  // TarnVisionError instead, so its messages are only noise.
  static const bool silenced = (setMsgSeverity(L_SEVERITY_NONE), true);
  (void)silenced;

  checkSize(jpegSize(data));
  PixPtr decoded(pixReadMem(data.data(), data.size()));
  if (!decoded) throw TarnVisionError(TarnVisionError::UnreadableImage{});
  // Converting to 32 bits gives grey and colour images the same pixel form, so a single copy loop
  // serves both.
  PixPtr pix(pixConvertTo32(decoded.get()));
  if (!pix || pixGetWidth(pix.get()) <= 0 || pixGetHeight(pix.get()) <= 0)
    throw TarnVisionError(TarnVisionError::UnreadableImage{});
  const auto width = static_cast<std::uint32_t>(pixGetWidth(pix.get()));
  const auto height = static_cast<std::uint32_t>(pixGetHeight(pix.get()));
  checkSize({width, height});
  const l_uint32* words = pixGetData(pix.get());
  const l_int32 wordsPerLine = pixGetWpl(pix.get());
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  std::uint8_t* out = rgba.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    // Lines are stepped by Leptonica's own words-per-line count, not by the width.
    const l_uint32* line = words + std::size_t(y) * wordsPerLine;
    for (std::uint32_t x = 0; x < width; ++x, out += 4) {
      l_int32 r, g, b;
      extractRGBValues(line[x], &r, &g, &b);
      out[0] = static_cast<std::uint8_t>(r);
      out[1] = static_cast<std::uint8_t>(g);
      out[2] = static_cast<std::uint8_t>(b);
      out[3] = 255;
    }
  }
  return TarnBitmapImage(width, height, std::move(rgba));
}

}  // namespace

TarnBitmapImage::TarnBitmapImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {
  // greyPixels() walks the buffer by the stated size without bounds checks, so a mismatch must be
  // refused here.
  if (rgba_.size() != std::size_t{width} * height * 4)
    throw std::invalid_argument("TarnBitmapImage: pixel buffer does not match width × height × 4");
}

TarnBitmapImage TarnBitmapImage::decode(std::span<const std::uint8_t> data) {
  if (isPNG(data)) return decodePNG(data);
  if (isJPEG(data)) return decodeJPEG(data);
  throw TarnVisionError(TarnVisionError::UnreadableImage{});
}

TarnBitmapImage TarnBitmapImage::read(const std::filesystem::path& path) {
  const auto bytes = platform::readBoundedFile(path, {.maxBytes = maximumFileBytes, .followLinks = true});
  if (!bytes) throw TarnVisionError(TarnVisionError::UnreadableImage{});
  return decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

// Computes a rounded luma from weights that add up to 1000, then blends it over white by alpha.
// Pure red (255, 0, 0) gives 76 when opaque and 165 at alpha 128; a fully transparent pixel
// becomes 255 whatever its colour.
std::vector<std::uint8_t> TarnBitmapImage::greyPixels() const {
  std::vector<std::uint8_t> grey(std::size_t{width_} * height_);
  const std::uint8_t* p = rgba_.data();
  for (std::uint8_t& out : grey) {
    const unsigned luma = (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u;
    const unsigned alpha = p[3];
    out = static_cast<std::uint8_t>((luma * alpha + 255u * (255u - alpha) + 127u) / 255u);
    p += 4;
  }
  return grey;
}

}  // namespace tarnkit
