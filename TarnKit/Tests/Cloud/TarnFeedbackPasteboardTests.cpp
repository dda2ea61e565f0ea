/*
 * Checks how a feedback screenshot is read from the real desktop clipboard, which the tests fill
 * through xclip. A PNG must come back byte for byte, another image format converted to PNG, plain
 * text as nothing, and an oversized image as a typed error. The clipboard is shared by the whole
 * session, so each test holds a lock from its first line to its end.
 */
#include "TarnKit/Cloud/TarnFeedbackService.hpp"

#include "Platform/Graphics/PngConversion.hpp"
#include "TestSupport/ClipboardTestLock.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace tarnkit;
using testsupport::copyWithXclip;

namespace {

// A 2 × 1 uncompressed 24-bit BMP.
std::string tinyBmp() {
  const unsigned char bytes[] = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0,   0, 40, 0, 0, 0,   2, 0, 0,
                                 0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0,   8, 0,  0, 0, 0,   0, 0, 0,
                                 0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 255, 0, 0,  0, 0, 255, 0, 0};
  // The size is passed along because the zero bytes would end a C string early.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The eight bytes with which every PNG file starts.
const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);

TEST(TarnFeedbackPasteboardDesktop, PngIsTakenAsItIsAndOtherImagesAreConverted) {
  testsupport::ClipboardTestLock lock;
  const auto png = platform::pngFromImageData(tinyBmp(), "image/bmp");
  ASSERT_TRUE(png.has_value());

  copyWithXclip(*png, "image/png");
  const auto before = std::chrono::system_clock::now();
  auto shot = TarnFeedbackService::readScreenshotFromPasteboard();
  ASSERT_TRUE(shot.has_value());
  // Equal bytes show that the image was not decoded and encoded again.
  EXPECT_EQ(shot->data, *png);
  EXPECT_EQ(shot->mimeType, "image/png");
  // The file name holds whole seconds, and the clock may tick between `before` and the read, so
  // the next second counts too.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  EXPECT_TRUE(shot->filename == "clipboard-" + std::to_string(seconds) + ".png" ||
              shot->filename == "clipboard-" + std::to_string(seconds + 1) + ".png")
      << shot->filename;

  copyWithXclip(tinyBmp(), "image/bmp");
  auto converted = TarnFeedbackService::readScreenshotFromPasteboard();
  ASSERT_TRUE(converted.has_value());
  EXPECT_TRUE(converted->data.starts_with(pngSignature));
  EXPECT_EQ(converted->mimeType, "image/png");
  EXPECT_NE(converted->id, shot->id);
}

TEST(TarnFeedbackPasteboardDesktop, NoImageIsNothingAndAHugeOneIsRefusedClearly) {
  testsupport::ClipboardTestLock lock;
  copyWithXclip("just text", "UTF8_STRING");
  EXPECT_EQ(TarnFeedbackService::readScreenshotFromPasteboard(), std::nullopt);

  // One byte over the limit. The content is no PNG at all, so the size has to be what gets it
  // refused.
  copyWithXclip(std::string(TarnFeedbackService::maxPasteboardImageBytes + 1, 'x'), "image/png");
  try {
    TarnFeedbackService::readScreenshotFromPasteboard();
    FAIL() << "an oversized clipboard image was read";
  } catch (const TarnFeedbackError& error) {
    EXPECT_EQ(error, TarnFeedbackError(TarnFeedbackError::ScreenshotTooLarge{20}));
  }
}

}  // namespace
