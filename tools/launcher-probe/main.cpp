// launcher-probe: a minimal suite app started through the kit's launcher, for
// the tests that start an app twice on one session bus.
//
//   launcher-probe IDENTIFIER
//
// It runs as the app IDENTIFIER with the stock activation delegate and prints,
// one line each, what happens to it: "launched" once its loop runs, "reopen
// visible=0|1" for each request to come back, "window" when it makes its main
// window because nothing was shown, and "reopened" when the request is handled.
// A second start with the same identifier prints nothing and exits with 0.
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Runtime/NotificationCenter.hpp"
#include "TarnKit/Design/TarnAppActivationDelegate.hpp"
#include "TarnKit/Design/TarnAppKitLauncher.hpp"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class ProbeDelegate : public tarnkit::TarnAppActivationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    TarnAppActivationDelegate::applicationDidFinishLaunching();
    say("launched");
  }
  bool applicationShouldHandleReopen(bool hasVisibleWindows) override {
    say(std::string("reopen visible=") + (hasVisibleWindows ? "1" : "0"));
    const bool answer = TarnAppActivationDelegate::applicationShouldHandleReopen(hasVisibleWindows);
    say("reopened");
    return answer;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: launcher-probe IDENTIFIER\n", stderr);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  platform::Bundle::setMain({.name = "LauncherProbe", .shortVersion = "1.0.0", .build = "1", .identifier = argv[1]});
  QApplication app(argc, argv);

  // The host's part: make the main window when asked to, as a suite app does.
  std::unique_ptr<QWidget> window;
  platform::NotificationCenter::defaultCenter().addObserver(std::string(tarnkit::tarnReopenStudioWindow),
                                                            [&](const platform::Notification&) {
                                                              if (!window) window = std::make_unique<QWidget>();
                                                              window->setWindowTitle("LauncherProbe");
                                                              window->resize(320, 200);
                                                              window->show();
                                                              say("window");
                                                            });
  const int status = tarnkit::TarnAppKitLauncher::run(std::make_shared<ProbeDelegate>(), {.appName = "LauncherProbe"});
  window.reset();
  return status;
}
