#include "Platform/Text/Text.hpp"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

INSTANTIATE_TEST_SUITE_P(Table, GraphemeCountTest,
                         testing::Values(GraphemeCase{"", 0}, GraphemeCase{"abc", 3},
                                         GraphemeCase{"e\u0301", 1},                    // e + combining acute
                                         GraphemeCase{"Z\u0351\u036b\u0343\u036a", 1},  // stacked marks
                                         GraphemeCase{"\U0001F44D\U0001F3FD", 1},       // thumbs up, skin tone
                                         GraphemeCase{"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // family
                                         GraphemeCase{"\U0001F1F9\U0001F1F7\U0001F1E9\U0001F1EA", 2},    // two flags
                                         GraphemeCase{"\u1112\u1161\u11AB", 1},                          // Hangul jamo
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

INSTANTIATE_TEST_SUITE_P(Table, TrimTest,
                         testing::Values(TrimCase{"", ""}, TrimCase{"   ", ""}, TrimCase{"x", "x"},
                                         TrimCase{"  \t\n hi there \r\n", "hi there"},
                                         TrimCase{"\u00A0\u2003x\u3000\u2028", "x"},  // no-break, em, ideographic
                                         TrimCase{"\u0085\v\fx y\u2029", "x y"},      // next line, tab stops
                                         TrimCase{"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width is not space
                                         TrimCase{" caf\u00E9 ", "caf\u00E9"},
                                         TrimCase{" \xff ", "\xff"},           // bad bytes stay
                                         TrimCase{"\xe2\x80 ", "\xe2\x80"}));  // truncated sequence stays

TEST(TextTest, ValidatesUTF8) {
  EXPECT_TRUE(isValidUTF8(""));
  EXPECT_TRUE(isValidUTF8("çağrı \U0001F44D"));
  EXPECT_TRUE(isValidUTF8(std::string("a\0b", 3)));
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80z"}) {
    EXPECT_FALSE(isValidUTF8(bad)) << testing::PrintToString(bad);
  }
}

TEST(TextTest, DropsOnlyACharacterCutAtTheEnd) {
  // Every cut of "a€😀" at a byte count: what is left is the whole characters before the cut.
  const std::string text = "a\u20AC\U0001F600";
  const std::size_t wholeEnds[] = {0, 1, 1, 1, 4, 4, 4, 4, 8};
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(droppingCutCharacter(std::string_view(text).substr(0, cut)), text.substr(0, wholeEnds[cut]))
        << "cut at " << cut;
  }
  // Bytes that are no cut character are left for the caller's own check.
  for (const char* kept : {"a\x80", "a\xFF", "\x80\x80\x80\x80", "abc"})
    EXPECT_EQ(droppingCutCharacter(kept), kept) << testing::PrintToString(kept);
}

TEST(TextTest, ReplacesEachIllFormedSequenceWithOneReplacementCharacter) {
  const std::string fffd = "\uFFFD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"caf\xE9", "caf" + fffd},  // Latin-1
      {"\xE2\x82", fffd},         // a cut sequence is one maximal part
      {"\xE2\x82z", fffd + "z"},
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate is no character
      {"\xC0\xAF", fffd + fffd},             // overlong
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
  // A cut inside a character keeps every whole cluster before it.
  EXPECT_EQ(prefixFittingBytes("ab\u00E9", 3), "ab");
  EXPECT_EQ(prefixFittingBytes("\u00E9\U0001F44D", 4), "\u00E9");
  const std::string longText = std::string(100'000, 'x') + accented;
  EXPECT_EQ(prefixFittingBytes(longText, 100'001).size(), 100'000u);
}

// ---- Agreement with ICU
//
// ASCII texts are answered without ICU. These tests compute every answer with
// ICU's own API instead, over every short ASCII text and over texts that mix ASCII
// with characters that join their neighbours, and require the same bytes.

namespace icu_reference {

icu::UnicodeString unicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string lower(std::string_view s) { return utf8(unicode(s).toLower(icu::Locale::getRoot())); }
std::string upper(std::string_view s) { return utf8(unicode(s).toUpper(icu::Locale::getRoot())); }
std::string fold(std::string_view s) { return utf8(unicode(s).foldCase(U_FOLD_CASE_DEFAULT)); }

std::string composed(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString out = n->normalize(unicode(s), status);
  EXPECT_TRUE(U_SUCCESS(status));
  return utf8(out);
}

std::string key(std::string_view s) { return composed(fold(s)); }

// Cluster boundaries as byte offsets, from a break iterator over UTF-16 (valid
// UTF-8 only).
std::vector<std::size_t> boundaries(std::string_view s) {
  const icu::UnicodeString u = unicode(s);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  EXPECT_TRUE(U_SUCCESS(status));
  it->setText(u);
  std::vector<std::size_t> out;
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
    out.push_back(utf8(u.tempSubString(0, b)).size());
  }
  return out;
}

std::string trimmed(std::string_view s) {
  const icu::UnicodeString u = unicode(s);
  int32_t begin = 0;
  int32_t end = u.length();
  while (begin < end && u_isUWhiteSpace(u.char32At(begin))) begin = u.moveIndex32(begin, 1);
  while (end > begin && u_isUWhiteSpace(u.char32At(end - 1))) end = u.moveIndex32(end, -1);
  return utf8(u.tempSubStringBetween(begin, end));
}

}  // namespace icu_reference

std::string shown(std::string_view s) { return testing::PrintToString(std::string(s)); }

// Every operation on one text against ICU's answer.
void expectAgreesWithICU(std::string_view s) {
  namespace ref = icu_reference;
  SCOPED_TRACE(shown(s));
  EXPECT_EQ(lowercased(s), ref::lower(s));
  EXPECT_EQ(uppercased(s), ref::upper(s));
  EXPECT_EQ(caseFolded(s), ref::fold(s));
  EXPECT_EQ(nfc(s), ref::composed(s));
  EXPECT_EQ(trimmed(s), ref::trimmed(s));
  EXPECT_EQ(replacingInvalidUTF8(s), ref::utf8(ref::unicode(s)));
  EXPECT_TRUE(isValidUTF8(s));

  const std::vector<std::size_t> bounds = ref::boundaries(s);
  const std::size_t clusters = bounds.size() - 1;
  EXPECT_EQ(graphemeBoundaries(s), bounds);
  EXPECT_EQ(graphemeCount(s), clusters);
  for (std::size_t k = 0; k <= clusters + 1; ++k) {
    const std::size_t kept = std::min(k, clusters);
    EXPECT_EQ(prefixGraphemes(s, k), s.substr(0, bounds[kept])) << k;
    EXPECT_EQ(suffixGraphemes(s, k), s.substr(bounds[clusters - kept])) << k;
  }
  for (std::size_t bytes = 0; bytes <= s.size(); ++bytes) {
    const std::size_t fits = *std::prev(std::upper_bound(bounds.begin(), bounds.end(), bytes));
    EXPECT_EQ(prefixFittingBytes(s, bytes), s.substr(0, fits)) << bytes;
  }
}

int sign(int x) { return (x > 0) - (x < 0); }

void expectComparisonsAgreeWithICU(std::string_view a, std::string_view b) {
  SCOPED_TRACE(shown(a) + " vs " + shown(b));
  const std::string keyA = icu_reference::key(a);
  const std::string keyB = icu_reference::key(b);
  EXPECT_EQ(caseInsensitiveCompare(a, b), sign(keyA.compare(keyB)));
  EXPECT_EQ(equalsIgnoringCase(a, b), keyA == keyB);
  EXPECT_EQ(containsIgnoringCase(a, b), keyA.find(keyB) != std::string::npos);
  EXPECT_EQ(hasPrefixIgnoringCase(a, b), keyA.starts_with(keyB));
}

// Every text of up to `length` bytes over `alphabet`.
std::vector<std::string> allTexts(const std::string& alphabet, std::size_t length) {
  std::vector<std::string> out{""};
  for (std::size_t from = 0, n = 0; n < length; ++n) {
    const std::size_t to = out.size();
    for (std::size_t i = from; i < to; ++i) {
      for (char c : alphabet) out.push_back(out[i] + c);
    }
    from = to;
  }
  return out;
}

const std::string kAlphabet = {'A', 'a', 'Z', 'z', '@', '[', '\r', '\n', ' ', '\t', '\x1F', '\x7F'};

TEST(TextTest, EveryShortASCIITextGetsICUsAnswer) {
  std::string allASCII;
  for (int c = 0; c < 0x80; ++c) allASCII += static_cast<char>(c);
  // Each byte and each pair of bytes, then three bytes over the ones that matter
  // most: both cases, the letters' neighbours, CR, LF, white space and controls.
  for (const std::string& s : allTexts(allASCII, 2)) expectAgreesWithICU(s);
  for (const std::string& s : allTexts(kAlphabet, 3)) {
    if (s.size() == 3) expectAgreesWithICU(s);
  }
  expectAgreesWithICU(std::string(1000, 'x') + "\r\n" + std::string(1000, 'Y'));
}

TEST(TextTest, EveryPairOfShortASCIITextsComparesAsICUSays) {
  const std::vector<std::string> texts = allTexts(kAlphabet, 2);
  for (const std::string& a : texts) {
    for (const std::string& b : texts) expectComparisonsAgreeWithICU(a, b);
  }
}

TEST(TextTest, ASCIINextToOtherCharactersGetsICUsAnswer) {
  const std::vector<std::string> others = {
      "\u0301",                // combining acute
      "\u200D",                // zero width joiner
      "\u0903",                // spacing mark
      "\U0001F3FD",            // skin tone modifier
      "\U0001F1F9\U0001F1F7",  // a flag
      "\u00A0",                // no-break space
      "\u0130",                // dotted capital I
      "\u03A3",                // capital sigma
  };
  for (int c = 0; c < 0x80; ++c) {
    const std::string ascii(1, static_cast<char>(c));
    for (const std::string& other : others) {
      expectAgreesWithICU(ascii + other);
      expectAgreesWithICU(other + ascii);
    }
  }
  for (const char* s : {"ab\u0301c", "a\r\n\u0301b", "\r\u0301\n", "x\r\ny\u0308\r\n", "A\u03A3 ", "x\u03A3y",
                        "\u0130stanbul \r\n", "e\u0301\u200D\U0001F467z"}) {
    expectAgreesWithICU(s);
  }
  // A cut is settled by the bytes on both sides of it, whatever comes later.
  EXPECT_EQ(prefixGraphemes("ab\u0301c", 1), "a");
  EXPECT_EQ(prefixGraphemes("abc\u0301", 2), "ab");
  EXPECT_EQ(prefixGraphemes("ab\u0301c", 2), "ab\u0301");
  EXPECT_EQ(prefixFittingBytes("ab\u0301", 2), "a");
  EXPECT_EQ(prefixFittingBytes("a\r\n\u0301", 2), "a");
  EXPECT_EQ(suffixGraphemes("\u00E9\r\n", 1), "\r\n");
}

TEST(TextTest, MixedPairsCompareAsICUSays) {
  const std::vector<std::string> texts = {
      "",   "i",  "I",      "\u0130",  "\u0131", "istanbul", "\u0130stanbul", "K",         "k",           "\u212A",
      "ss", "SS", "\u00DF", "e\u0301", "\u00E9", "E",        "cafe",          "CAF\u00C9", "caf\u00E9 ok"};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) expectComparisonsAgreeWithICU(a, b);
  }
  EXPECT_TRUE(equalsIgnoringCase("k", "\u212A"));   // kelvin sign
  EXPECT_FALSE(equalsIgnoringCase("i", "\u0131"));  // dotless i is no plain i
  EXPECT_FALSE(equalsIgnoringCase("istanbul", "\u0130stanbul"));
}

}  // namespace

// What a terminal would take for a command, or would use to show a name in
// another order than it is written, is written out instead; text stays as it
// is, and so do the tabs and line feeds of a text whose lines are its own.
TEST(TextTest, VisibleControlCharactersShowsWhatATerminalWouldObey) {
  struct Case {
    std::string text;
    bool keepTabsAndLineFeeds;
    std::string shown;
  };
  const Case cases[] = {
      {"plain \u00c7a \xF0\x9F\x98\x80 go", false, "plain \u00c7a \xF0\x9F\x98\x80 go"},
      {"name\twith a tab", false, "name\\x09with a tab"},
      {"col\tcol\n", true, "col\tcol\n"},
      // An override before "txt.exe" would show it as "exe.txt".
      {"invoice\u202etxt.exe", false, "invoice\\u202etxt.exe"},
      {"\u202a\u202b\u202c\u202d\u202e|\u2066\u2067\u2068\u2069", true,
       "\\u202a\\u202b\\u202c\\u202d\\u202e|\\u2066\\u2067\\u2068\\u2069"},
      // Marks set the direction of the characters around them only; right-to-left
      // text needs them.
      {"\u05e9\u05dc\u05d5\u05dd\u200f \u200e\u061c\u2065\u206a", false,
       "\u05e9\u05dc\u05d5\u05dd\u200f \u200e\u061c\u2065\u206a"},
      {"\x1b[2J\x1b]52;c;ZXZpbA==\x07", false, "\\x1b[2J\\x1b]52;c;ZXZpbA==\\x07"},
      {"name\r\n[ON ] fake", false, "name\\x0d\\x0a[ON ] fake"},
      {"line one\nline two\r\n", true, "line one\nline two\\x0d\n"},
      {"del\x7f c1\xC2\x9B"
       "31m",
       false,
       "del\\x7f c1\\x9b"
       "31m"},
      {std::string("nul\0!", 5), false, "nul\\x00!"},
      {"bad \xFF\xC3 bytes", false, "bad \uFFFD\uFFFD bytes"},
      {"\u00a0no-break space stays", false, "\u00a0no-break space stays"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::text::visibleControlCharacters(c.text, c.keepTabsAndLineFeeds), c.shown) << c.shown;
  }
}
