#include "Platform/Json/JsonArrayReader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Equal values of equal types all the way down: 1, 1u and 1.0 compare equal in
// nlohmann, but decoders tell them apart.
bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(), other = b.begin(); it != a.end(); ++it, ++other)
      if (it.key() != other.key() || !same(it.value(), other.value())) return false;
    return true;
  }
  return a == b;
}

std::vector<Json> fastElements(std::string_view text, bool& complete) {
  std::vector<Json> out;
  complete = detail::visitJsonArrayFast(text, [&](Json&& e) { out.push_back(std::move(e)); });
  return out;
}

std::vector<Json> elements(std::string_view text) {
  std::vector<Json> out;
  visitJsonArray(text, [&](const Json& e) { out.push_back(e); });
  return out;
}

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Texts the fast reader reads by itself: every element as parseJson builds it.
TEST(JsonArrayReader, ReadsWhatParseJsonReadsValueForValue) {
  const std::string texts[] = {
      "[]",
      " \t\r\n[ ] \n",
      "[1,-1,0,-0,18446744073709551615,-9223372036854775808,1.5,-2.0,1e3,1E-3,2.5e+10,0.1]",
      "[true,false,null,\"\",{},[]]",
      R"([{"b":1,"a":{"c":[1,{"d":"e"}]}},{"z":null}])",
      R"([{"a":1,"a":2,"b":3,"a":4}])",  // the last of repeated keys wins
      R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u20AC\ud83d\ude00","\u0000x"])",
      "[\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xC4\xB0stanbul\"]",
      "[\"a long ASCII text that runs past several eight-byte words before it ends\"]",
      "[\"quote \\\" after eight bytes\", \"\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"]",
      "[ {\n  \"key\" : \"value\" ,\n  \"list\" : [ 1 , 2 ]\n} ]",
      "[" + nested(511) + "]",
  };
  for (const auto& text : texts) {
    bool complete = false;
    const auto fast = fastElements(text, complete);
    EXPECT_TRUE(complete) << text;
    const Json reference = parseJson(text);
    ASSERT_EQ(fast.size(), reference.size()) << text;
    for (std::size_t i = 0; i < fast.size(); ++i) EXPECT_TRUE(same(fast[i], reference[i])) << text << " at " << i;
  }
}

// Plain text is skipped in blocks: what ends it is found at every place in a block
// and across its end.
TEST(JsonArrayReader, FindsTheEndOfPlainTextWhereverItStands) {
  const std::string inside[] = {"\\\"", "\\\\", "\\/", "/", "\\u00e9", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                "\x7F", "\"",   "\x01"};
  for (const auto& special : inside) {
    for (std::size_t before = 0; before <= 40; ++before) {
      const std::string text = "[\"" + std::string(before, 'a') + special + std::string(40 - before, 'b') + "\"]";
      bool complete = false;
      const auto fast = fastElements(text, complete);
      Json reference;
      try {
        reference = parseJson(text);
      } catch (const JsonDecodeError&) {
        EXPECT_FALSE(complete) << text;  // left to parseJson, which refuses it
        continue;
      }
      ASSERT_TRUE(complete) << text;
      ASSERT_EQ(fast.size(), 1u) << text;
      EXPECT_TRUE(same(fast[0], reference[0])) << text;
    }
  }
}

// Malformed texts fail with exactly parseJson's error; texts the fast reader
// leaves to parseJson but that are JSON still read in full.
TEST(JsonArrayReader, LeavesWhatItDoesNotTakeToParseJson) {
  const std::string texts[] = {
      "",
      "[",
      "[1,]",
      "[,1]",
      "[1 2]",
      "[01]",
      "[1.]",
      "[-]",
      "[.5]",
      "[1e]",
      "[tru]",
      "[nul]",
      "[1] x",
      "[\"a",
      "[\"a\x01\"]",
      "[\"\\x\"]",
      "[\"\\u12G4\"]",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\\ud800\\u0041\"]",
      "[\"caf\xE9\"]",
      "[\"\xC0\xAF\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xE2\x82\"]",
      "[{\"a\" 1}]",
      "[{1:2}]",
      "[{\"a\":1,}]",
      "{\"a\":1}",
      "\"text\"",
      "17",
      "[" + nested(512) + "]",
      nested(100'000),
      // JSON, though not as the fast reader takes it:
      "[18446744073709551616]",
      "[-9223372036854775809]",
      "[1e-400]",
      "\xEF\xBB\xBF[1,2]",
      "[1e400]",
  };
  for (const auto& text : texts) {
    std::string expected;
    Json reference;
    try {
      reference = parseJson(text);
      if (!reference.is_array()) detail::throwTypeMismatch("Array", reference);
    } catch (const JsonDecodeError& e) {
      expected = e.what();
    }
    try {
      const auto read = elements(text);
      EXPECT_EQ(expected, "") << text;
      ASSERT_EQ(read.size(), reference.size()) << text;
      for (std::size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(same(read[i], reference[i])) << text;
    } catch (const JsonDecodeError& e) {
      EXPECT_EQ(e.what(), expected) << text;
    }
  }
}

// An array followed by a NUL byte and more text is damaged as a whole, as it is
// for parseJson: its first part is never read as all there is, neither by the
// fast reader nor by parseJson after it, whatever the elements are.
TEST(JsonArrayReader, ANulByteAfterTheArrayIsNeverTheEnd) {
  using namespace std::string_literals;
  const std::string texts[] = {
      "[1,2]\0[3]"s,
      "[1,2]\0"s,
      "[1,2]\n\0\n"s,
      "[18446744073709551616]\0[3]"s,  // one the fast reader leaves to parseJson
      "\xEF\xBB\xBF[1]\0[3]"s,
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    bool complete = true;
    (void)fastElements(text, complete);
    EXPECT_FALSE(complete);
    EXPECT_THROW(elements(text), JsonDecodeError);
    EXPECT_THROW(decodeJsonArray<Json>(text), JsonDecodeError);
    try {
      elements(text);
    } catch (const JsonDecodeError& e) {
      EXPECT_NE(e.reason().find("A NUL byte follows the value at byte "), std::string::npos) << e.reason();
    }
  }
  // An element that does not decode before the NUL: the text's damage is told first.
  try {
    decodeJsonArray<std::string>("[\"a\",2]\0[3]"s);
    FAIL();
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.path(), "");
    EXPECT_NE(e.reason().find("A NUL byte follows the value"), std::string::npos) << e.reason();
  }
}

// An element that does not decode is named by its index; when the text is not
// JSON further on, that is what is reported, as when the whole document was
// parsed before decoding.
TEST(JsonArrayReader, DecodingErrorsNameTheElementUnlessTheTextIsNotJSON) {
  auto decodeStrings = [](std::string_view text) { return decodeJsonArray<std::string>(text); };
  EXPECT_EQ(decodeStrings(R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));
  try {
    decodeStrings(R"(["a",2,"c"])");
    FAIL();
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.path(), "[1]");
    EXPECT_EQ(e.reason(), "Expected to decode String but found a number instead.");
  }
  const std::string broken[] = {R"(["a",2,"c")", "[\"a\",2,\"c\"," + nested(600) + "]"};
  for (const auto& text : broken) {
    std::string expected;
    try {
      (void)parseJson(text);
    } catch (const JsonDecodeError& e) {
      expected = e.what();
    }
    ASSERT_NE(expected, "");
    try {
      decodeStrings(text);
      FAIL() << text;
    } catch (const JsonDecodeError& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
  // A nested path keeps its form: "[2].name", "[2][0]".
  try {
    visitJsonArray("[1,2,3]", [](const Json& e) {
      if (e == 3) throw JsonDecodeError("name", "bad");
    });
    FAIL();
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.path(), "[2].name");
  }
  try {
    visitJsonArray("[1,2,3,18446744073709551616]", [](const Json& e) {
      if (e.is_number_float()) throw JsonDecodeError("[0]", "bad");
    });
    FAIL();
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.path(), "[3][0]");
  }
}

}  // namespace
}  // namespace platform
