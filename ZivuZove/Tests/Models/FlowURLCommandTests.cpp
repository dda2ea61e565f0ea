/*
 * Checks how a URL string becomes a flow command, or no command at all. One table pairs each input
 * with its expected result, and a single loop parses every row and compares.
 */
#include "ZivuZoveCore/Models/FlowURLCommand.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

using C = FlowURLCommand;

TEST(FlowURLCommandTest, ParsesTheCommandTable) {
  testsupport::IsolatedHome home;
  struct Row {
    std::string url;
    // An empty outer optional means the URL is rejected. That differs from a Toggle holding
    // nullopt, which is accepted but carries no on or off value, as with enabled=maybe.
    std::optional<FlowURLCommand> expected;
  };
  // Scheme and command word ignore case, but query keys do not: ID=ABC is rejected. A blank path
  // segment falls through to the query, not to the next segment, so run/%20/Second?name=Third
  // gives Third. In the twice-decoded row, %2541bc becomes %41bc and then Abc.
  const std::vector<Row> rows = {
      {"ZIVUZOVE://PAUSE", C::PauseAll{}},
      {"zivuzove://resume", C::ResumeAll{}},
      {"zivuzove://", C::Open{}},
      {"zivuzove://open/anything?id=1", C::Open{}},
      {"zivuzove:run/Daily", C::Open{}},  // no "//": no host, so no command word
      {"zivuzove:", C::Open{}},
      {"zivuzove://run/My%20Flow", C::Run{"My Flow"}},
      {"zivuzove://Run/Sort/ignored", C::Run{"Sort"}},
      {"zivuzove://run?workflow=Inbox", C::Run{"Inbox"}},
      {"zivuzove://run?name=&id=ABC", std::nullopt},
      {"zivuzove://run?id=%20%20", std::nullopt},
      {"zivuzove://run?foo=1&id=ABC&name=x", C::Run{"ABC"}},
      {"zivuzove://run?ID=ABC", std::nullopt},
      {"zivuzove://run", std::nullopt},
      {"zivuzove://stop/Sort", std::nullopt},
      {"zivuzove://toggle/Sort?enabled=YES", C::Toggle{"Sort", true}},
      {"zivuzove://toggle/Sort?enabled=off", C::Toggle{"Sort", false}},
      {"zivuzove://toggle/Sort?enabled=0&enabled=1", C::Toggle{"Sort", false}},
      {"zivuzove://toggle/Sort?enabled=maybe", C::Toggle{"Sort", std::nullopt}},
      {"zivuzove://toggle/Sort?Enabled=true", C::Toggle{"Sort", std::nullopt}},
      {"zivuzove://toggle/Sort?enabled", C::Toggle{"Sort", std::nullopt}},
      {"zivuzove://toggle?enabled=1", std::nullopt},
      {"zivuzove://dry-run/Sort", C::DryRun{"Sort"}},
      {"zivuzove://dryrun/Sort", C::DryRun{"Sort"}},
      {"zivuzove://run/%20/Second?name=Third", C::Run{"Third"}},
      {"zivuzove://run/%2541bc", C::Run{"Abc"}},  // decoded twice
      {"zivuzove://run/%25zz", C::Run{"%zz"}},    // second decoding fails: kept
      {"zivuzove://run/a+b?x=1", C::Run{"a+b"}},
      {"zivuzove://run?id=a+b", C::Run{"a+b"}},  // a plus sign stays a plus sign
      {"zivuzove://run/%C3%87ay", C::Run{"Çay"}},
      {"zivuzove://run/Sort#frag", C::Run{"Sort"}},
      {"zivuzove://user@run:80/Sort", C::Run{"Sort"}},
      {"https://run/Sort", std::nullopt},
      {"zivuzovex://run/Sort", std::nullopt},
      {"run/Sort", std::nullopt},
      {"", std::nullopt},
      {"1zivuzove://run/Sort", std::nullopt},
  };
  for (const auto& row : rows) {
    // A mismatch does not end the loop, so one run reports all failing rows, each labelled with
    // its URL.
    EXPECT_EQ(FlowURLCommand::parse(row.url), row.expected) << row.url;
  }
}

}  // namespace
}  // namespace zivuzove
