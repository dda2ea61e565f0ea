/*
 * Starts the application as a single instance and keeps its delegate and menu controller alive for
 * the whole process. run first claims the bundle identifier, then makes sure a QApplication
 * exists, installs the delegate and menu, and enters the event loop. Launch and reopen both reach
 * the delegate through the static pointer, so they do nothing while none is installed.
 */
#include "TarnKit/Design/TarnAppKitLauncher.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Runtime/ApplicationBusName.hpp"
#include "Platform/Runtime/RunningApplications.hpp"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

namespace tarnkit {

namespace {
// Process-wide by design: the app holds its delegate only weakly elsewhere.
std::shared_ptr<TarnApplicationDelegate> strongDelegate;
// Made only by install, so menuController returns null before that; another install replaces it.
std::unique_ptr<TarnAppMenuController> strongMenuController;

bool hasVisibleWindows() {
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    // Popups, tooltips and the like do not count, so a reopen with only those on screen is
    // reported as having no visible window.
    if (widget->isWindow() && widget->isVisible() && !tarnIsTransientWindow(*widget)) return true;
  }
  return false;
}
}  // namespace

bool tarnIsTransientWindow(const QWidget& window) {
  const Qt::WindowType type = window.windowType();
  // A menu bar without a parent is a top-level widget of ordinary window type, so it has to be
  // recognised by its class.
  return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop ||
         type == Qt::SubWindow || qobject_cast<const QMenuBar*>(&window) != nullptr;
}

void TarnAppKitLauncher::install(std::shared_ptr<TarnApplicationDelegate> delegate, TarnAppMenuOptions options) {
  strongDelegate = std::move(delegate);
  strongMenuController = std::make_unique<TarnAppMenuController>(std::move(options));
}

int TarnAppKitLauncher::run(std::shared_ptr<TarnApplicationDelegate> delegate, TarnAppMenuOptions options) {
  std::unique_ptr<platform::ApplicationBusName> busName;
  if (const auto& identifier = platform::Bundle::main().info().identifier) {
    // The claim comes before any QApplication is made, so a second start activates the running
    // instance and returns 0 without building an interface. A bundle without an identifier skips
    // this check.
    busName = std::make_unique<platform::ApplicationBusName>(*identifier, [] { reopen(); });
    if (busName->claim() == platform::ApplicationBusName::Claim::alreadyRunning) {
      platform::RunningApplications::activate(*identifier);
      return 0;
    }
  }

  // QApplication keeps references to argc and argv for its whole life, hence the statics; argv
  // ends with a null pointer, as in main.
  static int argc = 1;
  static char name[] = "tarnkit-app";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> ownApp;
  // An application object that the host already made is used as it is and not owned here.
  if (QCoreApplication::instance() == nullptr) ownApp = std::make_unique<QApplication>(argc, argv);

  install(std::move(delegate), std::move(options));
  // A zero timer fires once the event loop runs, so the delegate's launch code starts after
  // install and inside exec.
  QTimer::singleShot(0, [] {
    if (strongDelegate) strongDelegate->applicationDidFinishLaunching();
  });
  return QApplication::exec();
}

void TarnAppKitLauncher::reopen() {
  if (strongDelegate) strongDelegate->applicationShouldHandleReopen(hasVisibleWindows());
}

TarnApplicationDelegate* TarnAppKitLauncher::delegate() { return strongDelegate.get(); }
TarnAppMenuController* TarnAppKitLauncher::menuController() { return strongMenuController.get(); }

}  // namespace tarnkit
