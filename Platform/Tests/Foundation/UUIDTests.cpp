/*
 * Checks the UUID value type from both directions: random identifiers are made and their text
 * inspected, and fixed texts are parsed and compared. parse hands back an optional that is empty
 * for refused text, string writes the canonical upper-case form, and isWritten is held against the
 * two together. The last test covers what containers rely on, namely order, equality and hash by
 * value.
 */
#include "Platform/Foundation/UUID.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

using namespace platform;

namespace {

TEST(UUIDTest, NewIdentifiersAreVersion4InUpperCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string s = UUID().string();
    // A wrong length ends the test here, because the checks below index positions 14 and 19, the
    // first digits of the third and fourth groups.
    ASSERT_EQ(s.size(), 36u);
    EXPECT_EQ(s[14], '4') << s;                                          // version
    EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos) << s;  // variant
    for (char c : s) EXPECT_TRUE(c == '-' || std::isdigit(c) || (c >= 'A' && c <= 'F')) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(UUIDTest, ParsesEitherCaseAndWritesUpperCase) {
  auto upper = UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  auto lower = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(upper && lower);
  EXPECT_EQ(*upper, *lower);
  EXPECT_EQ(lower->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(upper->bytes()[0], 0xE6);
  EXPECT_EQ(upper->bytes()[15], 0x5F);
}

TEST(UUIDTest, RoundTripsRandomIdentifiers) {
  for (int i = 0; i < 50; ++i) {
    UUID u;
    EXPECT_EQ(UUID::parse(u.string()), u);
  }
}

TEST(UUIDTest, RefusesAnythingButTheStrictForm) {
  // Several entries keep the full 36 characters, so a length check alone would let them through:
  // the underscore, the shifted hyphen, the G, the leading space and the plus sign.
  for (const char* text : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                           "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",
                           "E621E1F8-C36C-495A-93FC_0C247A3E6E5F", "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",
                           "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", " E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                           "+621E1F8-C36C-495A-93FC-0C247A3E6E5F"}) {
    EXPECT_FALSE(UUID::parse(text).has_value()) << text;
    EXPECT_FALSE(UUID::isWritten(text)) << text;
  }
}

// isWritten says of a text what parsing it and writing it back would: the same text.
TEST(UUIDTest, IsWrittenIsTheRoundTrip) {
  std::vector<std::string> texts = {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
                                    "E621E1F8-C36C-495A-93FC-0C247A3E6E5f", "00000000-0000-0000-0000-000000000000",
                                    "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G"};
  for (int i = 0; i < 20; ++i) texts.push_back(UUID().string());
  for (const auto& text : texts) {
    const auto parsed = UUID::parse(text);
    // Lower-case text parses but is written back differently, so both sides are false. For the
    // text ending in G, parsed is empty and && stops before it is dereferenced.
    EXPECT_EQ(UUID::isWritten(text), parsed && parsed->string() == text) << text;
  }
}

TEST(UUIDTest, HashesAndOrdersByValue) {
  auto a = *UUID::parse("00000000-0000-4000-8000-000000000001");
  auto b = *UUID::parse("00000000-0000-4000-8000-000000000002");
  EXPECT_LT(a, b);
  // The third element equals a, so three insertions leave two entries.
  std::unordered_set<UUID> set{a, b, *UUID::parse("00000000-0000-4000-8000-000000000001")};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(std::hash<UUID>{}(a), std::hash<UUID>{}(*UUID::parse("00000000-0000-4000-8000-000000000001")));
}

}  // namespace
