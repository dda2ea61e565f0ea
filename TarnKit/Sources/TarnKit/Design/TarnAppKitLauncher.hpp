// Starts a suite desktop app: keeps its application delegate and its main-menu
// controller alive for the life of the process, tells the delegate when the
// event loop has started, and runs the loop. There is no desktop-wide menu bar
// here, so the host puts `menuController()->mainMenu()` into its main window.
//
// An app with a bundle identifier is one running app per session: `run` takes
// the identifier as its session-bus name and answers the bus's Activate request
// with the delegate's reopen message. A second start of the same app finds the
// name taken, asks the running one to come forward and returns without showing
// anything. Main thread.
#pragma once

#include "TarnKit/Design/TarnAppMenuController.hpp"

#include <memory>

class QWidget;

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

// Popups, tool tips, splash screens and a main menu not yet placed in a window
// (a parentless menu bar is a top-level widget) are top-level widgets without
// being windows of the app.
bool tarnIsTransientWindow(const QWidget& window);

class TarnAppKitLauncher {
 public:
  TarnAppKitLauncher() = delete;

  // Returns when the event loop ends, with its exit status, or at once with 0
  // when the app already runs in this session (see above). Makes the
  // QApplication when the host has not.
  static int run(std::shared_ptr<TarnApplicationDelegate> delegate, TarnAppMenuOptions options);

  // Keeps `delegate` and builds the controller, as `run` does, without running
  // the loop; `run` is this plus the loop.
  static void install(std::shared_ptr<TarnApplicationDelegate> delegate, TarnAppMenuOptions options);

  // Hands a request to come back to the delegate, telling it whether any of the
  // app's windows is shown (a minimised one counts). What `run` does for each
  // Activate from the bus.
  static void reopen();

  static TarnApplicationDelegate* delegate();
  static TarnAppMenuController* menuController();
};

}  // namespace tarnkit
