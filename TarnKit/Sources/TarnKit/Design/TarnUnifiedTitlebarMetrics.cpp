/*
 * Reduces a window's button frames to the clearances its header and sidebar need, and sets the
 * chrome flags of a title-bar mode. Measuring boils the buttons down to a right edge, a centre and
 * a bottom, with zero meaning that no button counted; windowedMetrics then replaces each missing
 * figure on its own. Full screen bypasses the frames and takes both clearances from the caller's
 * leading margin. The functions share no state, and only the chrome passed in is modified.
 */
#include "TarnKit/Design/TarnUnifiedTitlebarMetrics.hpp"

#include <algorithm>

namespace tarnkit {

namespace {

bool abovezero(double value) { return value > 0; }  // NaN is not

TarnUnifiedTitlebarMetrics fullScreenMetrics(double fullscreenLeading) {
  return {.leadingClearance = fullscreenLeading,
          .trafficLightCenterY = 26,
          .trafficLightBottomY = 0,
          .sidebarTopClearance = fullscreenLeading,
          .isFullScreen = true};
}

// The gap is added to a measured edge but not to the fallback clearance, which is used as it
// stands. Rounding up keeps content from touching the gap: a right edge of 69.5 with a gap of 14
// gives 83.5, so 84.
TarnUnifiedTitlebarMetrics windowedMetrics(double maxX, double centreY, double bottomY, double gap,
                                           double sidebarVerticalGap) {
  const double bottom = abovezero(bottomY) ? bottomY : 23;
  return {.leadingClearance =
              abovezero(maxX) ? std::ceil(maxX + gap) : TarnUnifiedTitlebarMetrics::fallbackLeadingClearance,
          .trafficLightCenterY = abovezero(centreY) ? centreY : 26,
          .trafficLightBottomY = bottom,
          .sidebarTopClearance = std::ceil(bottom + sidebarVerticalGap),
          .isFullScreen = false};
}

}  // namespace

TarnUnifiedTitlebarMetrics TarnUnifiedTitlebarMetrics::calculate(double trafficLightMaxX, double trafficLightCenterY,
                                                                 double trafficLightBottomY, bool isFullScreen,
                                                                 double fullscreenLeading, double gap,
                                                                 double sidebarVerticalGap) {
  if (isFullScreen) return fullScreenMetrics(fullscreenLeading);
  return windowedMetrics(trafficLightMaxX, trafficLightCenterY, trafficLightBottomY, gap, sidebarVerticalGap);
}

TarnUnifiedTitlebarMetrics tarnMeasureTitlebarMetrics(double windowHeight, bool isFullScreen,
                                                      const std::vector<std::optional<TarnWindowButtonFrame>>& buttons,
                                                      double fullscreenLeading, double gap) {
  if (isFullScreen) return fullScreenMetrics(fullscreenLeading);
  double maxX = 0;
  double bottom = 0;
  double centre = 0;
  for (const auto& button : buttons) {
    // An empty optional is a button the window does not have; it is skipped like a hidden or
    // detached one.
    if (!button || button->isHidden || !button->hasSuperview) continue;
    const QRectF& r = button->frame;
    // Written as a negated test so that a NaN width or height is skipped as well as a zero or
    // negative one.
    if (!(r.width() > 0 && r.height() > 0)) continue;
    maxX = std::max(maxX, r.right());
    // Frames count upwards from the bottom left, metrics downwards from the top, hence the
    // subtraction. In a window 800 tall, a button with y from 767 to 781 has its bottom at 33 and
    // its centre at (19 + 33) / 2 = 26.
    bottom = std::max(bottom, windowHeight - r.top());  // r.top() is the minimum y here
    centre = ((windowHeight - r.bottom()) + (windowHeight - r.top())) / 2;
  }
  return windowedMetrics(maxX, centre, bottom, gap, TarnUnifiedTitlebarMetrics::sidebarTrafficLightVerticalGap);
}

void tarnConfigureUnifiedTitlebar(TarnWindowChrome& chrome, TarnUnifiedTitlebarMode mode) {
  chrome.fullSizeContentView = true;
  chrome.titleHidden = true;
  chrome.titlebarAppearsTransparent = true;
  chrome.titlebarSeparatorNone = true;
  const bool hasKitToolbar = chrome.toolbar && chrome.toolbar->identifier == tarnUnifiedTitlebarToolbarIdentifier;
  if (mode == TarnUnifiedTitlebarMode::fullHeightSidebar) {
    if (hasKitToolbar) chrome.toolbar.reset();
    return;
  }
  // A kit toolbar already in place is left as it is, so repeated calls do not reset it; a toolbar
  // with another identifier is replaced.
  if (!hasKitToolbar) {
    chrome.toolbar = TarnWindowChrome::Toolbar{.identifier = std::string(tarnUnifiedTitlebarToolbarIdentifier),
                                               .allowsUserCustomization = false,
                                               .autosavesConfiguration = false,
                                               .iconOnly = true};
  }
  chrome.unifiedToolbarStyle = true;
}

TarnTitlebarClickAction tarnTitlebarClickAction(int clickCount,
                                                const std::optional<std::string>& doubleClickPreference) {
  if (clickCount != 2) return TarnTitlebarClickAction::drag;
  if (doubleClickPreference == "Minimize") return TarnTitlebarClickAction::miniaturize;
  if (doubleClickPreference == "None") return TarnTitlebarClickAction::none;
  // An unset preference compares unequal to both strings and so ends here, as does an unknown
  // value.
  return TarnTitlebarClickAction::zoom;
}

}  // namespace tarnkit
