// The main of the test programs: the command's identity first, then the tests.
#include "TestSupport/TestBundle.hpp"

#include <gmock/gmock.h>

int main(int argc, char** argv) {
  testsupport::useTestBundle();
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
