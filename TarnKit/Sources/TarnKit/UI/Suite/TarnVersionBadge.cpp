/*
 * Formats the version text while the capsule label is being built, and keeps the version and the
 * flag only so that callers can read them back.
 */
#include "TarnKit/UI/Suite/TarnVersionBadge.hpp"

#include "TarnKit/Design/TarnGlassTokens.hpp"

namespace tarnkit {

std::string tarnVersionBadgeText(const TarnAppVersion& version, bool showBuild) {
  std::string text = "v" + version.shortVersion;
  if (showBuild) text += " (" + version.buildNumber + ")";
  return text;
}

// The base label is initialised before the members, so the text is made from `version` while it is
// still whole; only then is it moved into `version_`.
TarnVersionBadge::TarnVersionBadge(TarnAppVersion version, bool showBuild, QWidget* parent)
    : TarnSuiteCapsuleLabel(
          {
              .title = tarnQString(tarnVersionBadgeText(version, showBuild)),
              .font = tarnMonospacedFont(10, QFont::DemiBold),
              .foreground = TarnGlassTokens::textSecondary(),
              .horizontalPadding = 7,
              .verticalPadding = 2.5,
              .background = TarnShapeStyle::capsule(TarnGlassTokens::surface2(), TarnGlassTokens::borderSubtle()),
          },
          parent),
      version_(std::move(version)),
      showBuild_(showBuild) {
  setObjectName("versionBadge");
}

}  // namespace tarnkit
