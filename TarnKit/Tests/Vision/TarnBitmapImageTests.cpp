// Decoding PNG and JPEG data into bitmaps, and refusing bad or oversized files
// with an error rather than a crash or a huge allocation.
#include "TarnKit/Vision/TarnBitmapImage.hpp"

#include "../KitTestSupport.hpp"
#include "TarnKit/Vision/TarnVisionError.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

using namespace tarnkit;

namespace {

using tarnkit::kittest::kFixtures;

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector instead of an error, so a wrong fixture
  // name shows only in what the caller does with the bytes.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The CRC-32 that PNG stores after each chunk: the register starts as all ones, takes the bits of
// each byte lowest first, and is inverted at the end. The made-up header needs a correct one, or a
// decoder could reject it for its checksum before looking at the size.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // `0u - (crc & 1u)` is all ones when the lowest bit is set and zero otherwise, so the
    // polynomial is applied only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // The cast keeps the lowest byte of each shifted value: 30000, which is 0x7530, is appended as
  // 00 00 75 30.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A PNG signature and a well-formed header chunk claiming the given size; no pixels.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Type and data are built together because the checksum covers both; the length written before
  // them does not count the type.
  std::vector<std::uint8_t> chunk{'I', 'H', 'D', 'R'};
  appendBigEndian(chunk, width);
  appendBigEndian(chunk, height);
  chunk.insert(chunk.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  // The length of the data alone: 4 bytes of width, 4 of height and the 5 bytes that follow them.
  appendBigEndian(png, 13);
  png.insert(png.end(), chunk.begin(), chunk.end());
  appendBigEndian(png, crc32(chunk.data(), chunk.size()));
  return png;
}

// A JPEG start and a frame header claiming the given size; no scan.
std::vector<std::uint8_t> jpegHeaderOnly(std::uint16_t width, std::uint16_t height) {
  // Each segment length counts its own two bytes: 4 for the application segment with its two
  // letters, 11 for the frame header with one component. The frame header gives the height before
  // the width, each with its high byte first.
  return {0xFF,
          0xD8,
          0xFF,
          0xE0,
          0x00,
          0x04,
          'J',
          'F',  // a short application segment first
          0xFF,
          0xC0,
          0x00,
          0x0B,
          8,
          std::uint8_t(height >> 8),
          std::uint8_t(height),
          std::uint8_t(width >> 8),
          std::uint8_t(width),
          1,
          1,
          0x11,
          0};
}

const std::uint8_t* pixelAt(const TarnBitmapImage& image, std::uint32_t x, std::uint32_t y) {
  // Rows follow one another without padding, four bytes to a pixel: (20, 15) in an image 40 wide
  // starts at byte (15 * 40 + 20) * 4 = 2480. The index is widened first so that the product is
  // not computed in 32 bits. The pointer is used after the return, so it relies on rgba() exposing
  // storage that the image keeps.
  return &image.rgba()[(std::size_t(y) * image.width() + x) * 4];
}

}  // namespace

TEST(TarnBitmapImageTest, DecodesPNGAndJPEG) {
  const TarnBitmapImage text = TarnBitmapImage::read(kFixtures / "vision-text.png");
  EXPECT_EQ(text.width(), 760u);
  EXPECT_EQ(text.height(), 170u);
  const std::uint8_t* corner = pixelAt(text, 0, 0);
  // Widened to int so that a failure prints numbers rather than characters.
  EXPECT_EQ((std::array<int, 4>{corner[0], corner[1], corner[2], corner[3]}), (std::array<int, 4>{255, 255, 255, 255}));

  const TarnBitmapImage red = TarnBitmapImage::decode(fileBytes(kFixtures / "vision-red.jpg"));
  EXPECT_EQ(red.width(), 40u);
  EXPECT_EQ(red.height(), 30u);
  const std::uint8_t* centre = pixelAt(red, 20, 15);
  // JPEG is lossy, so the colours may be off by a few steps; alpha is not stored in the file and
  // must be exactly opaque.
  EXPECT_NEAR(centre[0], 200, 6);
  EXPECT_NEAR(centre[1], 40, 6);
  EXPECT_NEAR(centre[2], 40, 6);
  EXPECT_EQ(centre[3], 255);
}

TEST(TarnBitmapImageTest, RefusesBadDataWithItsError) {
  std::vector<std::uint8_t> truncated = fileBytes(kFixtures / "vision-text.png");
  // The front half still starts like a proper PNG, so it is the missing rest that has to be
  // noticed.
  truncated.resize(truncated.size() / 2);
  std::vector<std::uint8_t> noPixels = pngHeaderOnly(64, 64);
  const std::string text = "this is not an image";

  // The size cases separate two limits. 30000×30000 would need 3.6 GB as RGBA, while 40000×10 is
  // only 400,000 pixels and must be refused for its long side alone. A zero size counts as
  // unreadable, not as too large.
  struct Case {
    std::string name;
    std::vector<std::uint8_t> data;
    TarnVisionError expected;
  } const cases[] = {
      {"truncated PNG", truncated, TarnVisionError::UnreadableImage{}},
      {"header without pixels", noPixels, TarnVisionError::UnreadableImage{}},
      {"0×0 header", pngHeaderOnly(0, 0), TarnVisionError::UnreadableImage{}},
      {"30000×30000 header", pngHeaderOnly(30000, 30000), TarnVisionError::ImageTooLarge{30000, 30000}},
      {"one side too long", pngHeaderOnly(40000, 10), TarnVisionError::ImageTooLarge{40000, 10}},
      {"JPEG frame of 30000×30000", jpegHeaderOnly(30000, 30000), TarnVisionError::ImageTooLarge{30000, 30000}},
      {"JPEG frame of 0×0", jpegHeaderOnly(0, 0), TarnVisionError::UnreadableImage{}},
      {"JPEG frame without scan", jpegHeaderOnly(16, 16), TarnVisionError::UnreadableImage{}},
      {"text", {text.begin(), text.end()}, TarnVisionError::UnreadableImage{}},
      {"nothing", {}, TarnVisionError::UnreadableImage{}},
  };
  for (const auto& c : cases) {
    try {
      TarnBitmapImage::decode(c.data);
      // Reached only when decode returns. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const TarnVisionError& error) {
      // Compares the whole error, so for an oversized image the reported width and height must
      // match too.
      EXPECT_EQ(error, c.expected) << c.name << ": " << error.localizedDescription(TarnLanguage::en);
    }
  }
}

TEST(TarnBitmapImageTest, AMissingFileIsUnreadable) {
  testsupport::TempDir dir;
  EXPECT_THROW(TarnBitmapImage::read(dir / "missing.png"), TarnVisionError);
}

TEST(TarnBitmapImageTest, GreySeesTransparentPartsOverWhite) {
  // Four pixels: opaque black, fully transparent black, opaque white and black at alpha 128.
  const TarnBitmapImage image(4, 1, {0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128});
  // Over white, black at alpha 128 leaves 255 - 128 = 127, and the fully transparent pixel turns
  // white although its stored colour is black.
  EXPECT_EQ(image.greyPixels(), (std::vector<std::uint8_t>{0, 255, 255, 127}));
  // Four pixels need 16 bytes. A buffer one byte short is the caller's mistake and raises
  // std::invalid_argument, not a TarnVisionError.
  EXPECT_THROW(TarnBitmapImage(2, 2, std::vector<std::uint8_t>(15)), std::invalid_argument);
}
