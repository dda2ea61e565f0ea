#include "TarnKit/System/TarnProcessError.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;

TEST(TarnProcessErrorTest, DescribesEachCase) {
  testsupport::IsolatedHome home;
  struct Case {
    TarnProcessError error;
    std::string description;
  } const cases[] = {
      {TarnProcessError::binaryNotFound("tarn-cli"), "Required executable 'tarn-cli' was not found."},
      {TarnProcessError::nonZeroExit(7, "  \n\t  \n"), "Process exited with code 7."},
      {TarnProcessError::nonZeroExit(-1, ""), "Process exited with code -1."},
      {TarnProcessError::nonZeroExit(2, "\n  disk full \n"), "disk full"},
      {TarnProcessError::cancelled(), "Operation cancelled."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.description(), c.description);
    EXPECT_STREQ(c.error.what(), c.description.c_str());
    EXPECT_EQ(c.error.failureReason(), "");
    EXPECT_EQ(c.error.recoverySuggestion(), "");
  }
}

TEST(TarnProcessErrorTest, ComparesByCaseAndPayload) {
  EXPECT_EQ(TarnProcessError::nonZeroExit(1, "x"), TarnProcessError::nonZeroExit(1, "x"));
  EXPECT_FALSE(TarnProcessError::nonZeroExit(1, "x") == TarnProcessError::nonZeroExit(2, "x"));
  EXPECT_FALSE(TarnProcessError::cancelled() == TarnProcessError::binaryNotFound(""));
  EXPECT_TRUE(TarnProcessError::cancelled().isCancelled());
}
