// The main of the test programs: the command's identity first, then the tests (or
// the one child entry point this copy was started for).
#include "TestSupport/ChildEntryPoint.hpp"
#include "TestSupport/TestBundle.hpp"

#include <gmock/gmock.h>

#include <cstdio>

int main(int argc, char** argv) {
  testsupport::useTestBundle();
  ::testing::InitGoogleMock(&argc, argv);
  if (!testsupport::registerRequestedChildEntryPoint(argc, argv)) {
    std::fprintf(stderr, "unknown child entry point\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
