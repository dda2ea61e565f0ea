#include "Platform/Text/Text.hpp"

#include <gtest/gtest.h>

using namespace platform::text;

namespace {

struct GraphemeCase {
  const char* text;
  std::size_t count;
};

class GraphemeCountTest : public testing::TestWithParam<GraphemeCase> {};

TEST_P(GraphemeCountTest, CountsWhatAReaderSees) {
  EXPECT_EQ(graphemeCount(GetParam().text), GetParam().count) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GraphemeCountTest,
    testing::Values(GraphemeCase{"", 0}, GraphemeCase{"abc", 3},
                    GraphemeCase{"e\u0301", 1},                          // e + combining acute
                    GraphemeCase{"Z\u0351\u036b\u0343\u036a", 1},        // stacked marks
                    GraphemeCase{"\U0001F44D\U0001F3FD", 1},             // thumbs up, skin tone
                    GraphemeCase{"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // family
                    GraphemeCase{"\U0001F1F9\U0001F1F7\U0001F1E9\U0001F1EA", 2},    // two flags
                    GraphemeCase{"\u1112\u1161\u11AB", 1},               // Hangul jamo
                    GraphemeCase{"a\r\nb", 3}, GraphemeCase{"çağrı", 5}));

TEST(TextTest, CutsByGraphemes) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string s = "e\u0301x" + family;
  EXPECT_EQ(prefixGraphemes(s, 1), "e\u0301");
  EXPECT_EQ(prefixGraphemes(s, 2), "e\u0301x");
  EXPECT_EQ(prefixGraphemes(s, 0), "");
  EXPECT_EQ(prefixGraphemes(s, 99), s);
  EXPECT_EQ(suffixGraphemes(s, 1), family);
  EXPECT_EQ(suffixGraphemes(s, 2), "x" + family);
  EXPECT_EQ(suffixGraphemes(s, 99), s);
  EXPECT_EQ(suffixGraphemes("", 3), "");
}

TEST(TextTest, CaseMappingUsesTheRootLocale) {
  // Not Turkish rules: dotted capital I keeps its dot as a combining mark, and
  // dotless i upper-cases to plain I.
  EXPECT_EQ(lowercased("\u0130stanbul"), "i\u0307stanbul");
  EXPECT_EQ(lowercased("ISTANBUL"), "istanbul");
  EXPECT_EQ(uppercased("\u0131i"), "II");
  EXPECT_EQ(uppercased("stra\u00DFe"), "STRASSE");
  EXPECT_EQ(lowercased("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C2");  // final sigma
  EXPECT_EQ(uppercased("çağrı"), "ÇAĞRI");
  EXPECT_EQ(caseFolded("Stra\u00DFe"), "strasse");
}

TEST(TextTest, CaseInsensitiveComparison) {
  EXPECT_TRUE(equalsIgnoringCase("SYSTEM", "system"));
  EXPECT_TRUE(equalsIgnoringCase("STRASSE", "stra\u00DFe"));
  EXPECT_TRUE(equalsIgnoringCase("\u00E9t\u00E9", "E\u0301T\u00C9"));  // composed or not
  EXPECT_FALSE(equalsIgnoringCase("system", "systems"));
  EXPECT_LT(caseInsensitiveCompare("apple", "Banana"), 0);
  EXPECT_GT(caseInsensitiveCompare("b", "A"), 0);
  EXPECT_EQ(caseInsensitiveCompare("ÇAĞ", "çağ"), 0);
  EXPECT_TRUE(containsIgnoringCase("Hello WORLD", "o w"));
  EXPECT_TRUE(containsIgnoringCase("anything", ""));
  EXPECT_FALSE(containsIgnoringCase("caf\u00E9", "cafe"));
  EXPECT_TRUE(hasPrefixIgnoringCase("SYSTEM default", "system"));
  EXPECT_FALSE(hasPrefixIgnoringCase("a system", "system"));
}

TEST(TextTest, NormalisesToNFC) {
  EXPECT_EQ(nfc("e\u0301"), "\u00E9");
  EXPECT_EQ(nfc("\u1112\u1161\u11AB"), "\uD55C");
  EXPECT_EQ(nfc("\u212B"), "\u00C5");  // angstrom sign
  EXPECT_EQ(nfc("plain"), "plain");
}

struct TrimCase {
  const char* text;
  const char* expected;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesUnicodeWhiteSpaceAndLineBreaksAtBothEnds) {
  EXPECT_EQ(trimmed(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrimTest,
    testing::Values(TrimCase{"", ""}, TrimCase{"   ", ""}, TrimCase{"x", "x"},
                    TrimCase{"  \t\n hi there \r\n", "hi there"},
                    TrimCase{"\u00A0\u2003x\u3000\u2028", "x"},        // no-break, em, ideographic
                    TrimCase{"\u0085\v\fx y\u2029", "x y"},            // next line, tab stops
                    TrimCase{"\u200Bx\u200B", "\u200Bx\u200B"},        // zero width is not space
                    TrimCase{" caf\u00E9 ", "caf\u00E9"},
                    TrimCase{" \xff ", "\xff"},                        // bad bytes stay
                    TrimCase{"\xe2\x80 ", "\xe2\x80"}));               // truncated sequence stays

TEST(TextTest, ValidatesUTF8) {
  EXPECT_TRUE(isValidUTF8(""));
  EXPECT_TRUE(isValidUTF8("çağrı \U0001F44D"));
  EXPECT_TRUE(isValidUTF8(std::string("a\0b", 3)));
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xFF", "a\x80z"}) {
    EXPECT_FALSE(isValidUTF8(bad)) << testing::PrintToString(bad);
  }
}

TEST(TextTest, ReplacesEachIllFormedSequenceWithOneReplacementCharacter) {
  const std::string fffd = "\uFFFD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"caf\xE9", "caf" + fffd},                        // Latin-1
      {"\xE2\x82", fffd},                               // a cut sequence is one maximal part
      {"\xE2\x82z", fffd + "z"},
      {"\xED\xA0\x80", fffd + fffd + fffd},            // a surrogate is no character
      {"\xC0\xAF", fffd + fffd},                        // overlong
      {"\xF0\x9F\x98\x80 ok \xFF", "\xF0\x9F\x98\x80 ok " + fffd},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [bad, good] : cases) {
    EXPECT_EQ(replacingInvalidUTF8(bad), good) << testing::PrintToString(bad);
    EXPECT_TRUE(isValidUTF8(replacingInvalidUTF8(bad)));
  }
}

TEST(TextTest, BoundariesAndByteCutsFallBetweenCharacters) {
  const std::string accented = "e\u0301";  // 3 bytes, one character
  EXPECT_EQ(graphemeBoundaries(""), std::vector<std::size_t>{0});
  EXPECT_EQ(graphemeBoundaries("ab"), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(graphemeBoundaries("a" + accented + "\r\n"), (std::vector<std::size_t>{0, 1, 4, 6}));

  const std::string text = "ab" + accented + "c";
  EXPECT_EQ(prefixFittingBytes(text, 100), text);
  EXPECT_EQ(prefixFittingBytes(text, 5), "ab" + accented);
  EXPECT_EQ(prefixFittingBytes(text, 4), "ab");  // never inside the accented letter
  EXPECT_EQ(prefixFittingBytes(text, 3), "ab");
  EXPECT_EQ(prefixFittingBytes("\U0001F44D\U0001F3FD", 7), "");  // a skin-toned emoji is one character
  const std::string longText = std::string(100'000, 'x') + accented;
  EXPECT_EQ(prefixFittingBytes(longText, 100'001).size(), 100'000u);
}

}  // namespace
