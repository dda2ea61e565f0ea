/*
 * Checks the conversion of hex values to colours and the table of product palettes: their names,
 * JSON form, ground stops and accents. The stops exist twice, as QColor and as plain numbers, and
 * the last test holds both forms together for each palette.
 */
#include "Platform/Json/Json.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnProductPalette.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarnkit {
namespace {

void expectChannels(const QColor& color, int r, int g, int b, double opacity = 1.0) {
  // r / 255 equals r * 257 / 65535, so QColor holds these channels exactly and equality can be
  // tested. The cast matches the float that redF returns. An opacity of 0.5 would need step
  // 32767.5 and is rounded, hence the tolerance below.
  EXPECT_DOUBLE_EQ(color.redF(), float(r / 255.0));
  EXPECT_DOUBLE_EQ(color.greenF(), float(g / 255.0));
  EXPECT_DOUBLE_EQ(color.blueF(), float(b / 255.0));
  EXPECT_NEAR(color.alphaF(), opacity, 1.0 / 65535);  // QColor keeps 16 bits a channel
}

TEST(TarnColor, TopByteIsIgnoredAndOpacityPassedThrough) {
  for (std::uint32_t top : {0x00u, 0x01u, 0x7Fu, 0xFFu}) {
    // The low three bytes are 0x38, 0xE8 and 0xFF, that is 56, 232 and 255.
    const QColor color = tarnColor((top << 24) | 0x38E8FF, 0.5);
    expectChannels(color, 56, 232, 255, 0.5);
    EXPECT_EQ(color, tarnColor(0x38E8FF, 0.5));
  }
}

TEST(TarnProductPalette, RawValuesAreTheCaseNamesInDeclarationOrder) {
  const auto all = platform::allCases<TarnProductPalette>();
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all.front(), TarnProductPalette::deepViolet);
  EXPECT_EQ(all.back(), TarnProductPalette::deepCyan);
  EXPECT_EQ(platform::fromRawValue<TarnProductPalette>("deepCyan"), TarnProductPalette::deepCyan);
  // Matching is exact: neither different capitals nor a trailing space is forgiven.
  for (std::string_view bad : {"DeepCyan", "", "deepcyan", "deepCyan "})
    EXPECT_FALSE(platform::fromRawValue<TarnProductPalette>(bad)) << bad;
}

TEST(TarnProductPalette, JsonIsTheRawValueString) {
  EXPECT_EQ(platform::decodeJson<TarnProductPalette>(platform::Json("deepAbyss")), TarnProductPalette::deepAbyss);
  EXPECT_EQ(platform::encodeJson(TarnProductPalette::deepCoral), platform::Json("deepCoral"));
  // An unknown name and a value that is no string fail with the same error type.
  EXPECT_THROW(platform::decodeJson<TarnProductPalette>(platform::Json("deepOcean")), platform::JsonDecodeError);
  EXPECT_THROW(platform::decodeJson<TarnProductPalette>(platform::Json(3)), platform::JsonDecodeError);
}

TEST(TarnProductPalette, StopsAndAccentsFromTheTable) {
  const TarnGroundStops cobalt = groundStops(TarnProductPalette::deepCobalt);
  expectChannels(cobalt.topLeft, 29, 78, 137);
  expectChannels(cobalt.middle, 22, 51, 94);
  expectChannels(cobalt.bottomRight, 13, 28, 56);
  expectChannels(accentColor(TarnProductPalette::deepCrimson), 255, 107, 157);
  EXPECT_EQ(accentColor(TarnProductPalette::deepViolet), TarnGlassTokens::accentViolet());
  EXPECT_EQ(accentColor(TarnProductPalette::deepCyan), TarnGlassTokens::accentCyan());
  // The plain numbers are the channels rounded to three decimals: 22 / 255 = 0.0863 becomes 0.086.
  EXPECT_EQ(rgbStops(TarnProductPalette::deepCobalt)[1], (TarnRGB{0.086, 0.2, 0.369}));
}

TEST(TarnProductPalette, RgbStopsAgreeWithTheGroundStops) {
  for (TarnProductPalette palette : platform::allCases<TarnProductPalette>()) {
    const TarnGroundStops stops = groundStops(palette);
    const QColor colors[] = {stops.topLeft, stops.middle, stops.bottomRight};
    const auto& rgb = rgbStops(palette);
    ASSERT_EQ(rgb.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      // Rounding to three decimals is off by at most 0.0005, so 0.0006 accepts that and little
      // more. A channel that is wrong by one step of 255, about 0.0039, fails.
      EXPECT_NEAR(rgb[i].r, colors[i].redF(), 0.0006) << platform::rawValue(palette) << i;
      EXPECT_NEAR(rgb[i].g, colors[i].greenF(), 0.0006) << platform::rawValue(palette) << i;
      EXPECT_NEAR(rgb[i].b, colors[i].blueF(), 0.0006) << platform::rawValue(palette) << i;
      EXPECT_EQ(colors[i].alphaF(), 1.0f);
    }
  }
}

}  // namespace
}  // namespace tarnkit
