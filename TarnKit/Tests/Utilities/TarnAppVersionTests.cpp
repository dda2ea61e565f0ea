/*
 * Checks that version and build number are read from a bundle with a fallback for each, and that
 * the display forms and the semantic version follow from them.
 */
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;

namespace {

// nullopt stands for a value the bundle lacks, which is a different input from an empty string.
platform::Bundle bundle(std::optional<std::string> shortVersion, std::optional<std::string> build) {
  platform::BundleInfo info;
  info.name = "Test";
  info.shortVersion = std::move(shortVersion);
  info.build = std::move(build);
  return platform::Bundle(info, std::nullopt);
}

}  // namespace

// Values are trimmed first and count as missing if nothing is left, so " \t\n" gives 1.0.0. The
// two fall back separately: an empty version with build 7 gives 1.0.0 and 7.
TEST(TarnAppVersionTest, ReadsBundleWithFallbacks) {
  struct Case {
    std::optional<std::string> shortVersion, build;
    TarnAppVersion expected;
  } const cases[] = {
      {" 2.1.0\n", "42", {"2.1.0", "42"}}, {"2.1.0", std::nullopt, {"2.1.0", "100"}},      {"", "7", {"1.0.0", "7"}},
      {" \t\n", " \n", {"1.0.0", "100"}},  {std::nullopt, std::nullopt, {"1.0.0", "100"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TarnAppVersion::current(bundle(c.shortVersion, c.build)), c.expected);
  }
  // Fallbacks are used exactly as passed, untrimmed.
  EXPECT_EQ(TarnAppVersion::current(bundle(std::nullopt, ""), " 0.9 ", " 1 "), (TarnAppVersion{" 0.9 ", " 1 "}));
}

TEST(TarnAppVersionTest, DisplayForms) {
  TarnAppVersion v{"1.4.2", "57"};
  EXPECT_EQ(v.tag(), "v1.4.2");
  EXPECT_EQ(v.detailedDisplay(), "v1.4.2 (57)");
  EXPECT_EQ(v.semVer(), TarnSemVer(1, 4, 2));
  // Two parts do not make a semantic version, and the missing one is not filled in with zero.
  EXPECT_EQ((TarnAppVersion{"1.4", "57"}.semVer()), std::nullopt);
}

TEST(TarnAppVersionTest, MainBundleCarriesBuildTimeVersion) {
  auto v = TarnAppVersion::current();
  EXPECT_FALSE(v.shortVersion.empty());
  EXPECT_FALSE(v.buildNumber.empty());
}
