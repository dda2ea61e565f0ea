/*
 * Namespace-scope ChildEntryPoint objects put their functions into a map during static
 * initialisation. In a copy started with the flag, main then looks up the requested name and
 * registers its function with GoogleTest, with the filter narrowed to that one test.
 */
#include "TestSupport/ChildEntryPoint.hpp"

#include <gtest/gtest.h>
#include "Platform/Foundation/Bundle.hpp"

#include <map>
#include <string_view>

namespace testsupport {
namespace {

constexpr std::string_view kFlag = "--child-entry=";

// Being a local static, the map is built on first use, so registrations from other source files
// work in whatever order those files are initialised.
std::map<std::string, void (*)()>& entryPoints() {
  static std::map<std::string, void (*)()> all;
  return all;
}

class EntryPointTest : public ::testing::Test {
 public:
  explicit EntryPointTest(void (*body)()) : body_(body) {}
  void TestBody() override { body_(); }

 private:
  void (*body_)();
};

}  // namespace

ChildEntryPoint::ChildEntryPoint(const char* name, void (*body)()) { entryPoints()[name] = body; }

std::vector<std::string> childEntryArguments(const std::string& name, std::string program) {
  if (program.empty()) program = platform::executablePath().value().string();
  return {std::move(program), std::string(kFlag) + name};
}

bool registerRequestedChildEntryPoint(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with(kFlag)) continue;
    const std::string name(argument.substr(kFlag.size()));
    const auto found = entryPoints().find(name);
    if (found == entryPoints().end()) return false;
    void (*body)() = found->second;
    ::testing::RegisterTest("ChildEntryPoint", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [body]() -> ::testing::Test* { return new EntryPointTest(body); });
    GTEST_FLAG_SET(filter, "ChildEntryPoint." + name);
  }
  // Also reached without the flag, leaving the ordinary tests and filter untouched.
  return true;
}

}  // namespace testsupport
