#include "Platform/Json/JsonPrettyScanner.hpp"

#include "Platform/Json/Json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

// Every string the writer writes reads back as it stands, with its own length.
TEST(JsonPrettyScannerTest, AcceptsEveryStringTheWriterWrites) {
  std::string allControls;
  for (int c = 0; c < 0x20; ++c) allControls.push_back(static_cast<char>(c));
  const std::vector<std::string> strings = {
      "",
      "plain",
      "a ] closing bracket, a } and a \"quoted\" word",
      "back\\slash and /slash/ and \\\"",
      allControls,
      "T\u00fcrk\u00e7e \u0131\u015f\u0131k, \u65e5\u672c\u8a9e, \U0001F600",
      std::string(1000, 'x') + "\n" + std::string(13, 'y') + "\"",
  };
  for (const auto& s : strings) {
    const std::string written = writeJson(Json(s), JsonStyle::pretty);
    JsonPrettyScanner in(written);
    const auto scanned = in.string();
    ASSERT_TRUE(scanned) << written;
    EXPECT_TRUE(in.atEnd()) << written;
    EXPECT_EQ(scanned->raw, std::string_view(written).substr(1, written.size() - 2));
    EXPECT_EQ(scanned->decodedBytes, s.size()) << written;
  }
}

// The scanner skips plain text in blocks; whatever needs a look is found at every
// place in a block and across its end.
TEST(JsonPrettyScannerTest, FindsWhatNeedsALookWhereverItStands) {
  struct Case {
    std::string inside;  // as written between the quotes
    bool accepted;
    std::size_t decoded;
  };
  const std::vector<Case> cases = {
      {"\\\"", true, 1},
      {"\\\\", true, 1},
      {"\\/", true, 1},
      {"\\n", true, 1},
      {"\\u001f", true, 1},
      {"\xC3\xBC", true, 2},
      {"\xF0\x9F\x98\x80", true, 4},
      {"/", false, 0},
      {"\t", false, 0},
      {std::string(1, '\0'), false, 0},
      {"\x7F", true, 1},
      {"\xC3", false, 0},
      {"\x80", false, 0},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before <= 40; ++before) {
      const std::string text = "\"" + std::string(before, 'a') + c.inside + std::string(40 - before, 'b') + "\"";
      JsonPrettyScanner in(text);
      const auto scanned = in.string();
      ASSERT_EQ(scanned.has_value(), c.accepted) << "at " << before << ": " << c.inside;
      if (!scanned) continue;
      EXPECT_TRUE(in.atEnd());
      EXPECT_EQ(scanned->decodedBytes, 40 + c.decoded) << "at " << before << ": " << c.inside;
    }
  }
}

// Valid JSON that the writer would write otherwise is refused, and so is invalid
// text; the position stays where it was.
TEST(JsonPrettyScannerTest, RefusesWhatTheWriterWouldWriteOtherwise) {
  const std::vector<std::string> refused = {
      R"("\u0041")",  // a letter that needs no escape
      R"("a/b")",     // "/" is written escaped
      R"("\u000a")",  // has a short escape
      R"("\u001F")",  // upper-case hex digits
      R"("\ud83d\ude00")", R"("\x")",
      "\"tab\there\"",     // a raw control character is not JSON
      "\"\xC3\x28\"",      // invalid UTF-8
      "\"\xED\xA0\x80\"",  // an encoded surrogate
      R"("unterminated)",  R"(unquoted)",
  };
  for (const auto& text : refused) {
    JsonPrettyScanner in(text);
    EXPECT_FALSE(in.string()) << text;
    EXPECT_EQ(in.position(), 0u) << text;
  }
}

TEST(JsonPrettyScannerTest, IntegersOnlyInTheWritersForm) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> rows = {
      {"0", 0},
      {"-5", -5},
      {"1234567", 1234567},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"01", std::nullopt},
      {"-0", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
  };
  for (const auto& [text, value] : rows) {
    JsonPrettyScanner in(text);
    EXPECT_EQ(in.integer(), value) << text;
    EXPECT_EQ(in.atEnd(), value.has_value()) << text;
  }
}

TEST(JsonPrettyScannerTest, MembersAndLinesAsThePrettyWriterLaysThemOut) {
  const std::string text = writeJson(Json{{"a", true}, {"b", Json::array({1})}}, JsonStyle::pretty);
  JsonPrettyScanner in(text);
  ASSERT_TRUE(in.literal("{"));
  EXPECT_FALSE(in.memberKey("b", 1, true));   // keys come in order
  EXPECT_FALSE(in.memberKey("a", 1, false));  // the first member has no comma
  ASSERT_TRUE(in.memberKey("a", 1, true));
  EXPECT_EQ(in.boolean(), true);
  ASSERT_TRUE(in.memberKey("b", 1, false));
  ASSERT_TRUE(in.literal("["));
  EXPECT_FALSE(in.newline(3));  // deeper than the text
  ASSERT_TRUE(in.newline(2));
  EXPECT_EQ(in.integer(), 1);
  EXPECT_TRUE(in.newline(1) && in.literal("]") && in.newline(0) && in.literal("}") && in.atEnd());
}

}  // namespace
}  // namespace platform
