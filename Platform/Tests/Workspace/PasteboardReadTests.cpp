/*
 * Puts data on the clipboard with xclip and reads it back through Pasteboard, covering complete
 * transfers, the size limit and a missing display. The tests that use the clipboard hold
 * ClipboardTestLock throughout, as each round replaces its contents.
 */
#include "Platform/Workspace/Pasteboard.hpp"

#include "TestSupport/ClipboardTestLock.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using testsupport::copyWithXclip;

std::string randomBytes(std::size_t size) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

TEST(PasteboardReadDesktop, SmallAndPiecewiseTransfersArriveWhole) {
  testsupport::ClipboardTestLock lock;
  // The largest size is 3,145,728 bytes, below the 4,194,304 allowed in the read.
  for (std::size_t size : {std::size_t{0}, std::size_t{17}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const std::string data = randomBytes(size);
    // With the size in its name, each round's type differs from the last, so leftover contents
    // cannot pass for the new data.
    const std::string type = "application/x-zz-test-" + std::to_string(size);
    copyWithXclip(data, type);
    const auto types = platform::Pasteboard::availableTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), type), types.end());
    const auto read = platform::Pasteboard::readData(type, 4 << 20);
    // Zero bytes must still arrive as a present, empty value.
    ASSERT_TRUE(read.has_value());
    // Comparing inside EXPECT_TRUE keeps megabytes of binary data out of a failure message.
    EXPECT_TRUE(*read == data) << "read " << read->size() << " bytes of " << data.size();
  }
}

TEST(PasteboardReadDesktop, DataOverTheLimitIsRefused) {
  testsupport::ClipboardTestLock lock;
  for (std::size_t size : {std::size_t{4096}, std::size_t{3} << 20}) {  // whole, and in pieces
    SCOPED_TRACE(size);
    const std::string type = "application/x-zz-big-" + std::to_string(size);
    copyWithXclip(randomBytes(size), type);
    EXPECT_THROW(platform::Pasteboard::readData(type, 1000), platform::Pasteboard::PasteboardTooLarge);
  }
}

TEST(PasteboardRead, NoDisplayFailsClearly) {
  testsupport::ScopedEnv display("DISPLAY", std::nullopt);
  EXPECT_THROW(platform::Pasteboard::availableTypes(), platform::Pasteboard::PasteboardError);
  EXPECT_THROW(platform::Pasteboard::readData("image/png", 10), platform::Pasteboard::PasteboardError);
}

}  // namespace
