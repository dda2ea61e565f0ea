#include "TarnKit/Design/TarnFeedbackSheetThumbnail.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <chrono>
#include <cstdint>
#include <string>

using namespace tarnkit;

namespace {

std::string encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes.toStdString();
}

std::uint32_t crc32Of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// A small real PNG whose header (with a valid checksum) claims `width` by `height`.
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  std::string png = encoded(image, "PNG");
  // Signature (8), IHDR length (4), "IHDR" (4), width, height at 16 and 20; CRC after the 13 data bytes.
  putBigEndian(png, 16, width);
  putBigEndian(png, 20, height);
  putBigEndian(png, 29, crc32Of(png.substr(12, 17)));
  return png;
}

TEST(TarnFeedbackSheetThumbnail, EveryOfferedFormatFillsTheFrame) {
  QImage wide(300, 100, QImage::Format_RGB32);
  wide.fill(QColor(20, 120, 220));
  // Qt reads GIF but does not write it: a one-pixel blue GIF, by hand.
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\x14\x78\xdc\x00\x00\x00"
      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
      35);
  const std::pair<const char*, std::string> files[] = {
      {"png", encoded(wide, "PNG")}, {"jpeg", encoded(wide, "JPEG")}, {"webp", encoded(wide, "WEBP")}, {"gif", gif}};
  for (const auto& [format, data] : files) {
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains(format)) << format;
    auto thumbnail = tarnFeedbackThumbnail(data, QSize(112, 68));
    ASSERT_TRUE(thumbnail) << format;
    EXPECT_EQ(thumbnail->size(), QSize(112, 68)) << format;
    const QColor middle = thumbnail->pixelColor(56, 34);
    EXPECT_NEAR(middle.blue(), 220, 12) << format;
    EXPECT_NEAR(middle.red(), 20, 12) << format;
  }
}

TEST(TarnFeedbackSheetThumbnail, NotAnImageGivesNothing) {
  EXPECT_FALSE(tarnFeedbackThumbnail("", QSize(112, 68)));
  EXPECT_FALSE(tarnFeedbackThumbnail("plain words, not a picture", QSize(112, 68)));
  std::string truncated = pngClaiming(4, 4);
  truncated.resize(40);
  EXPECT_FALSE(tarnFeedbackThumbnail(truncated, QSize(112, 68)));
}

TEST(TarnFeedbackSheetThumbnail, AHeaderClaimingHugeDimensionsIsNotDecoded) {
  // 60000 x 60000 pixels would ask for over 13 GiB; the file itself is tiny.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(tarnFeedbackThumbnail(pngClaiming(60000, 60000), QSize(112, 68)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The same file with its true size decodes.
  EXPECT_TRUE(tarnFeedbackThumbnail(pngClaiming(4, 4), QSize(112, 68)));
}

}  // namespace
