/*
 * Loads the C library from a list of candidate names, calls a function bound from it, and checks
 * that a failed load or symbol lookup throws SharedLibraryError with the requested name in its
 * message.
 */
#include "Platform/Runtime/SharedLibrary.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

TEST(SharedLibraryTest, FirstLoadableNameIsUsedAndItsFunctionsCalled) {
  SharedLibrary library({"libzz-missing.so.9", "libc.so.6"});
  EXPECT_EQ(library.name(), "libc.so.6");
  // Taking the type from the header's own declaration keeps the pointer's signature equal to that
  // of the real function.
  decltype(&::strlen) length = nullptr;
  library.bind(length, "strlen");
  EXPECT_EQ(length("four"), 4u);
}

TEST(SharedLibraryTest, MissingLibraryAndMissingSymbolAreClearErrors) {
  try {
    SharedLibrary library({"libzz-missing.so.9"});
    FAIL();
  } catch (const SharedLibraryError& error) {
    EXPECT_NE(std::string(error.what()).find("libzz-missing.so.9"), std::string::npos) << error.what();
  }
  SharedLibrary libc({"libc.so.6"});
  try {
    libc.function<void()>("zz_no_such_function");
    FAIL();
  } catch (const SharedLibraryError& error) {
    EXPECT_NE(std::string(error.what()).find("zz_no_such_function"), std::string::npos);
  }
}

}  // namespace
}  // namespace platform
