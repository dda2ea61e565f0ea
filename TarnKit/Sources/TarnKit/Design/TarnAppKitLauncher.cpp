#include "TarnKit/Design/TarnAppKitLauncher.hpp"

#include <QApplication>
#include <QTimer>

namespace tarnkit {

namespace {
// Process-wide by design: the app holds its delegate only weakly elsewhere.
std::shared_ptr<TarnApplicationDelegate> strongDelegate;
std::unique_ptr<TarnAppMenuController> strongMenuController;
}  // namespace

void TarnAppKitLauncher::install(std::shared_ptr<TarnApplicationDelegate> delegate,
                                 TarnAppMenuOptions options) {
  strongDelegate = std::move(delegate);
  strongMenuController = std::make_unique<TarnAppMenuController>(std::move(options));
}

int TarnAppKitLauncher::run(std::shared_ptr<TarnApplicationDelegate> delegate, TarnAppMenuOptions options) {
  static int argc = 1;
  static char name[] = "tarnkit-app";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> ownApp;
  if (QCoreApplication::instance() == nullptr) ownApp = std::make_unique<QApplication>(argc, argv);

  install(std::move(delegate), std::move(options));
  QTimer::singleShot(0, [] {
    if (strongDelegate) strongDelegate->applicationDidFinishLaunching();
  });
  return QApplication::exec();
}

TarnApplicationDelegate* TarnAppKitLauncher::delegate() { return strongDelegate.get(); }
TarnAppMenuController* TarnAppKitLauncher::menuController() { return strongMenuController.get(); }

}  // namespace tarnkit
