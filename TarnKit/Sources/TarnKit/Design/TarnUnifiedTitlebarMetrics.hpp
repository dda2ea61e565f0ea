// Where a window's own buttons sit and how much room a header or a sidebar must
// leave for them: the figures, their calculation from measured button frames,
// and the chrome settings of the two title-bar modes. Plain values; the widgets
// in TarnUnifiedTitlebar read them. Lengths in points; vertical figures run
// downwards from the top edge of the window frame.
#pragma once

#include <QRectF>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

enum class TarnUnifiedTitlebarMode { unifiedHeader, fullHeightSidebar };

struct TarnUnifiedTitlebarMetrics {
  double leadingClearance = 93;
  double trafficLightCenterY = 26;
  double trafficLightBottomY = 33;
  double sidebarTopClearance = 37;
  bool isFullScreen = false;

  static constexpr double standardHeight = 52;
  static constexpr double fallbackLeadingClearance = 93;
  static constexpr double fullscreenLeadingMargin = 16;
  static constexpr double trafficLightGap = 14;
  static constexpr double sidebarTrafficLightVerticalGap = 14;

  static TarnUnifiedTitlebarMetrics calculate(double trafficLightMaxX, double trafficLightCenterY,
                                              double trafficLightBottomY, bool isFullScreen, double fullscreenLeading,
                                              double gap, double sidebarVerticalGap);

  friend bool operator==(const TarnUnifiedTitlebarMetrics&, const TarnUnifiedTitlebarMetrics&) = default;
};

// One window button as measured: present, hidden, and its frame in window
// coordinates with the origin at the bottom left. The window's own buttons in
// the order close, minimise, zoom.
struct TarnWindowButtonFrame {
  bool isHidden = false;
  bool hasSuperview = true;
  QRectF frame{};
};

// The metrics of a window `windowHeight` tall with these buttons now.
TarnUnifiedTitlebarMetrics tarnMeasureTitlebarMetrics(double windowHeight, bool isFullScreen,
                                                      const std::vector<std::optional<TarnWindowButtonFrame>>& buttons,
                                                      double fullscreenLeading, double gap);

inline constexpr std::string_view tarnUnifiedTitlebarToolbarIdentifier = "com.tarnhouse.unifiedTitlebar";

// The title-bar settings of a window that the unified look changes.
struct TarnWindowChrome {
  struct Toolbar {
    std::string identifier{};
    bool allowsUserCustomization = true;
    bool autosavesConfiguration = true;
    bool iconOnly = false;
  };
  bool fullSizeContentView = false;
  bool titleHidden = false;
  bool titlebarAppearsTransparent = false;
  bool titlebarSeparatorNone = false;
  bool unifiedToolbarStyle = false;
  std::optional<Toolbar> toolbar{};
};

void tarnConfigureUnifiedTitlebar(TarnWindowChrome& chrome, TarnUnifiedTitlebarMode mode);

// What a press on the header's empty part does.
enum class TarnTitlebarClickAction { drag, miniaturize, zoom, none };
// `doubleClickPreference` is the system's "AppleActionOnDoubleClick" value.
TarnTitlebarClickAction tarnTitlebarClickAction(int clickCount,
                                                const std::optional<std::string>& doubleClickPreference);

}  // namespace tarnkit
