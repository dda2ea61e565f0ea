/*
 * Logs the launch and brings the app's main window forward, both shortly after launch and on a
 * reopen request. The choice of window and the wording are plain functions over simple values,
 * while the delegate gathers those values from the bundle and from Qt's top-level widgets. The
 * launch step needs a running event loop, since the window is raised from a timer.
 */
#include "TarnKit/Design/TarnAppActivationDelegate.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Runtime/NotificationCenter.hpp"
#include "TarnKit/Utilities/TarnAppLogger.hpp"

#include <QApplication>
#include <QSysInfo>
#include <QTimer>
#include <QWidget>

namespace tarnkit {

namespace {

// A panel here is a tool window; transient top-level widgets never become the
// main window.
TarnWindowTraits traitsOf(const QWidget& window) {
  // Windows that are set to show without activating are passed over as well, because the chosen
  // window gets activated.
  return {.canBecomeMain = !tarnIsTransientWindow(window) && !window.testAttribute(Qt::WA_ShowWithoutActivating),
          .isPanel = window.windowType() == Qt::Tool};
}

void activateApplication() {
  // Bringing a whole application forward is the window's business on this
  // desktop; the studio window's activation below does it.
}

}  // namespace

std::optional<std::size_t> tarnStudioWindowIndex(const std::vector<TarnWindowTraits>& windows) {
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].canBecomeMain && !windows[i].isPanel) return i;
  }
  return std::nullopt;
}

std::string tarnActivationAppName(const std::optional<std::string>& displayName,
                                  const std::optional<std::string>& bundleName, const std::string& processName) {
  // Presence alone decides, so an empty but present name would win. That is why the launch code
  // turns an empty bundle name into nullopt before calling this.
  if (displayName) return *displayName;
  if (bundleName) return *bundleName;
  return processName;
}

std::string tarnLaunchLogMessage(std::string_view appName, const TarnAppVersion& version, std::string_view osVersion) {
  return std::string(appName) + " " + version.detailedDisplay() + " launched (macOS " + std::string(osVersion) + ")";
}

void TarnAppActivationDelegate::applicationDidFinishLaunching() {
  const platform::BundleInfo& info = platform::Bundle::main().info();
  const std::optional<std::string> displayName =
      info.name.empty() ? std::nullopt : std::optional<std::string>(info.name);
  const std::string appName = tarnActivationAppName(displayName, std::nullopt, platform::processName());
  const TarnAppVersion version = TarnAppVersion::current(platform::Bundle::main(), "1.0.0", "100");
  TarnAppLogger::shared(appName)->log(
      TarnLogLevel::info, "lifecycle",
      tarnLaunchLogMessage(appName, version, QSysInfo::prettyProductName().toStdString()));
  // The delay lets the event loop run first, so windows made during start-up can be found. The
  // lambda captures nothing, so it does not depend on this delegate still being alive.
  QTimer::singleShot(100, [] {
    activateApplication();
    bringStudioWindowToFront();
  });
}

bool TarnAppActivationDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  activateApplication();
  // With nothing visible, no window is raised here; the notification leaves it to its observers to
  // provide one.
  if (hasVisibleWindows) {
    bringStudioWindowToFront();
  } else {
    platform::NotificationCenter::defaultCenter().post(std::string(tarnReopenStudioWindow));
  }
  return true;
}

void TarnAppActivationDelegate::bringStudioWindowToFront() {
  // Both lists are filled in step, so an index found in the traits names the same window in the
  // widget list.
  std::vector<QWidget*> windows;
  std::vector<TarnWindowTraits> traits;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isWindow()) continue;
    windows.push_back(widget);
    traits.push_back(traitsOf(*widget));
  }
  const auto index = tarnStudioWindowIndex(traits);
  // Without a suitable window, such as when only panels or popups exist, nothing is changed.
  if (!index) return;
  QWidget* window = windows[*index];
  // show alone would leave a minimised window minimised. The show below is for hidden windows,
  // which topLevelWidgets lists too.
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace tarnkit
