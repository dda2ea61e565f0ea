/*
 * Runs the launcher's real event loop and checks what it leaves behind. A delegate quits the loop
 * from its launch notice, so each `run` call returns and the stored delegate and menu controller
 * can be inspected afterwards.
 */
#include "TarnKit/Design/TarnAppKitLauncher.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tarnkit {
namespace {

// Ends the loop from the launch notice, so `run` returns its status.
class QuittingDelegate : public TarnApplicationDelegate {
 public:
  int launches = 0;
  void applicationDidFinishLaunching() override {
    ++launches;
    // Qt ignores exit() while no loop is running, so getting 7 back also shows that the notice
    // arrives inside the loop.
    QCoreApplication::exit(7);
  }
};

TEST(TarnAppKitLauncher, KeepsDelegateAndMenuAndRunsTheLoop) {
  auto delegate = std::make_shared<QuittingDelegate>();
  const int status = TarnAppKitLauncher::run(delegate, {.appName = "Studio"});
  EXPECT_EQ(status, 7);
  EXPECT_EQ(delegate->launches, 1);
  EXPECT_EQ(TarnAppKitLauncher::delegate(), delegate.get());
  ASSERT_NE(TarnAppKitLauncher::menuController(), nullptr);
  EXPECT_EQ(TarnAppKitLauncher::menuController()->mainMenu()->actions().at(0)->text(), "Studio");
  EXPECT_EQ(TarnAppKitLauncher::menuController()->windowsMenu(),
            TarnAppKitLauncher::menuController()->mainMenu()->actions().back()->menu());

  // A second run replaces both.
  auto second = std::make_shared<QuittingDelegate>();
  // The stored objects are swapped by the call itself; nothing has to be reset between runs.
  TarnAppKitLauncher::run(second, {.appName = "Other"});
  EXPECT_EQ(TarnAppKitLauncher::delegate(), second.get());
  EXPECT_EQ(TarnAppKitLauncher::menuController()->mainMenu()->actions().at(0)->text(), "Other");
}

}  // namespace
}  // namespace tarnkit
