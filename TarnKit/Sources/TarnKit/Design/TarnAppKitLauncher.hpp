// Starts a suite desktop app: keeps its application delegate and its main-menu
// controller alive for the life of the process, tells the delegate when the
// event loop has started, and runs the loop. There is no desktop-wide menu bar
// here, so the host puts `menuController()->mainMenu()` into its main window.
#pragma once

#include "TarnKit/Design/TarnAppMenuController.hpp"

#include <memory>

namespace tarnkit {

// What the app tells its delegate. Both messages arrive on the main thread.
class TarnApplicationDelegate {
 public:
  virtual ~TarnApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() {}
  // The user asked a running app to come back; answer true to let the usual
  // handling go on.
  virtual bool applicationShouldHandleReopen(bool /*hasVisibleWindows*/) { return true; }
};

class TarnAppKitLauncher {
 public:
  TarnAppKitLauncher() = delete;

  // Returns when the event loop ends, with its exit status. Makes the
  // QApplication when the host has not.
  static int run(std::shared_ptr<TarnApplicationDelegate> delegate, TarnAppMenuOptions options);

  // Keeps `delegate` and builds the controller, as `run` does, without running
  // the loop; `run` is this plus the loop.
  static void install(std::shared_ptr<TarnApplicationDelegate> delegate, TarnAppMenuOptions options);

  static TarnApplicationDelegate* delegate();
  static TarnAppMenuController* menuController();
};

}  // namespace tarnkit
