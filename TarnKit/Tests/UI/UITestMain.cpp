// The UI tests' main: the command's identity, a QApplication on the offscreen
// platform (unless the caller chose another, such as xcb on the desktop session's
// Xvfb display), then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include "TestSupport/TestBundle.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
  testsupport::useTestBundle();
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  // Qt wants a private runtime folder; the test's own temporary one does.
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    static testsupport::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
