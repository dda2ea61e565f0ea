// The suite apps' ready-made application delegate: on launch it writes the
// start-up line to the app's runtime log and, a tenth of a second later, brings
// the main window to the front; on reopen it brings that window forward or, when
// nothing is visible, posts "com.tarnhouse.reopenStudioWindow" so that the host
// can make one. Stateless; main thread only. Activation policies and the Dock
// have no counterpart on this desktop: becoming a regular app does nothing here.
#pragma once

#include "TarnKit/Design/TarnAppKitLauncher.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

inline constexpr std::string_view tarnReopenStudioWindow = "com.tarnhouse.reopenStudioWindow";

// The traits of one window that decide whether it is the studio window.
struct TarnWindowTraits {
  bool canBecomeMain = true;
  bool isPanel = false;
};

// The first window that can become main and is not a panel, in listed order.
std::optional<std::size_t> tarnStudioWindowIndex(const std::vector<TarnWindowTraits>& windows);

// The display name, else the bundle name, else the process name.
std::string tarnActivationAppName(const std::optional<std::string>& displayName,
                                  const std::optional<std::string>& bundleName, const std::string& processName);

// "<app> v<short> (<build>) launched (macOS <os version>)": the wording stays as
// the suite's log readers expect it.
std::string tarnLaunchLogMessage(std::string_view appName, const TarnAppVersion& version, std::string_view osVersion);

class TarnAppActivationDelegate : public TarnApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override;
  bool applicationShouldHandleReopen(bool hasVisibleWindows) override;

  static void bringStudioWindowToFront();
};

}  // namespace tarnkit
