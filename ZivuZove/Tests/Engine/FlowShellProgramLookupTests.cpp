#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowShellTables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace zivuzove {
namespace {

constexpr FlowShellFamily families[] = {FlowShellFamily::bash, FlowShellFamily::zsh,  FlowShellFamily::ksh93,
                                        FlowShellFamily::mksh, FlowShellFamily::posh, FlowShellFamily::yash,
                                        FlowShellFamily::dash, FlowShellFamily::ash,  FlowShellFamily::sh};

// The lookup answers from an index of the rows' names, apart from the parsed
// table: for every name the table holds, in every shell, it must find what the
// table holds, and nothing for a name that only resembles one.
TEST(FlowShellProgramLookup, FindsEveryProgramOfTheTableInItsShells) {
  const auto& programs = flowShellPrograms();
  ASSERT_FALSE(programs.empty());
  for (const FlowShellProgram& program : programs) {
    for (const FlowShellFamily family : families) {
      const bool held = std::any_of(programs.begin(), programs.end(), [&](const FlowShellProgram& p) {
        return p.name == program.name && p.families.has(family);
      });
      const FlowShellProgram* found = flowShellProgram(program.name, family);
      ASSERT_EQ(found != nullptr, held) << program.name << " in family " << static_cast<int>(family);
      if (found) {
        EXPECT_EQ(found->name, program.name);
        EXPECT_TRUE(found->families.has(family)) << program.name;
      }
    }
  }
}

TEST(FlowShellProgramLookup, FindsNoProgramForOtherWords) {
  for (const std::string_view name : {"true", "", "nic", "nicer", "NICE", "nice ", " nice", "sh\t", "zzzz"}) {
    for (const FlowShellFamily family : families) EXPECT_EQ(flowShellProgram(name, family), nullptr) << name;
  }
  EXPECT_NE(flowShellProgram("nice", FlowShellFamily::dash), nullptr);
}

}  // namespace
}  // namespace zivuzove
