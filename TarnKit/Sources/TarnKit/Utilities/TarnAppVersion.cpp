/*
 * Builds a version from a bundle's info, with fallbacks for absent or blank fields, and derives
 * the display forms and the semantic version from the stored strings.
 */
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include "Platform/Text/Text.hpp"

namespace tarnkit {
namespace {

std::string valueOr(const std::optional<std::string>& value, const std::string& fallback) {
  if (!value) return fallback;
  // Trimming comes before the empty test, so "  " counts as missing and " 1.4.2 " gives "1.4.2".
  std::string trimmed = platform::text::trimmed(*value);
  return trimmed.empty() ? fallback : trimmed;
}

}  // namespace

TarnAppVersion TarnAppVersion::current(const platform::Bundle& bundle, const std::string& fallbackVersion,
                                       const std::string& fallbackBuild) {
  const auto& info = bundle.info();
  return TarnAppVersion{valueOr(info.shortVersion, fallbackVersion), valueOr(info.build, fallbackBuild)};
}

std::string TarnAppVersion::tag() const { return "v" + shortVersion; }

std::string TarnAppVersion::detailedDisplay() const { return "v" + shortVersion + " (" + buildNumber + ")"; }

std::optional<TarnSemVer> TarnAppVersion::semVer() const { return TarnSemVer::parsing(shortVersion); }

}  // namespace tarnkit
