#include "Platform/Graphics/PngConversion.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

void putLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An uncompressed 24-bit BMP of `width` × `height` pixels; `pixels` false gives
// only the headers, announcing a picture whose pixels never come.
std::string bmp(std::uint32_t width, std::uint32_t height, bool pixels = true) {
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  std::string out = "BM";
  putLE(out, 54 + row * height, 4);
  putLE(out, 0, 4);
  putLE(out, 54, 4);
  putLE(out, 40, 4);
  putLE(out, width, 4);
  putLE(out, height, 4);
  putLE(out, 1, 2);
  putLE(out, 24, 2);
  putLE(out, 0, 4);
  putLE(out, row * height, 4);
  putLE(out, 2835, 4);
  putLE(out, 2835, 4);
  putLE(out, 0, 4);
  putLE(out, 0, 4);
  if (pixels) out += std::string(row * height, '\x7f');
  return out;
}

const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);

TEST(PngConversion, ConvertsABitmapAndKeepsItsSize) {
  auto png = platform::pngFromImageData(bmp(3, 2), "image/bmp");
  ASSERT_TRUE(png.has_value());
  ASSERT_TRUE(png->starts_with(pngSignature));
  // Width and height of the IHDR chunk, big-endian, right after its type.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t((*png)[at])) << 24) | (std::uint32_t(std::uint8_t((*png)[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t((*png)[at + 2])) << 8) | std::uint32_t(std::uint8_t((*png)[at + 3]));
  };
  EXPECT_EQ(png->substr(12, 4), "IHDR");
  EXPECT_EQ(be32(16), 3u);
  EXPECT_EQ(be32(20), 2u);
  // A PNG converts to a PNG of the same picture.
  EXPECT_TRUE(platform::pngFromImageData(*png, "image/png").has_value());
}

TEST(PngConversion, RefusesWhatItCannotOrShouldNotDecode) {
  EXPECT_EQ(platform::pngFromImageData("not an image at all", "image/bmp"), std::nullopt);
  EXPECT_EQ(platform::pngFromImageData(bmp(3, 2), "image/x-unknown-kind"), std::nullopt);
  EXPECT_EQ(platform::pngFromImageData("", "image/bmp"), std::nullopt);
  // 54 bytes announcing 40000 × 40000 pixels: refused before pixels are allocated.
  EXPECT_EQ(platform::pngFromImageData(bmp(40000, 40000, false), "image/bmp"), std::nullopt);
}

}  // namespace
