// A decoded bitmap: 8-bit RGBA pixels, rows top to bottom. The image-analysis
// services take it as their input. `decode` and `read` accept PNG (libpng) and
// JPEG (leptonica) data and refuse, from the header alone, an image larger than
// the limits below, so a hostile header never makes us allocate for it. Values; safe to share across
// threads once made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tarnkit {

class TarnBitmapImage {
 public:
  static constexpr std::uint32_t maximumSide = 32768;
  static constexpr std::uint64_t maximumPixelCount = std::uint64_t{1} << 26;  // 256 MiB of RGBA
  // An image file no larger than the largest image stored raw, with room to spare.
  static constexpr std::size_t maximumFileBytes = std::size_t{512} << 20;
  // Comparing two images costs more than decoding them: see
  // TarnImageRegistration::maximumPaddingGrowth for what a pair may cost.

  TarnBitmapImage() = default;  // the empty 0×0 image
  // `rgba` holds width × height × 4 bytes; anything else is a programming error
  // and throws std::invalid_argument.
  TarnBitmapImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);

  // PNG or JPEG data. Throws TarnVisionError (UnreadableImage, ImageTooLarge).
  static TarnBitmapImage decode(std::span<const std::uint8_t> data);
  static TarnBitmapImage read(const std::filesystem::path& path);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  bool isEmpty() const { return width_ == 0 || height_ == 0; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

  // One luminance byte per pixel, row by row, with transparent parts seen over
  // white (as text on a transparent background is usually meant).
  std::vector<std::uint8_t> greyPixels() const;

  friend bool operator==(const TarnBitmapImage&, const TarnBitmapImage&) = default;

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace tarnkit
