/*
 * Checks how translation templates with numbered placeholders are compiled, matched against
 * finished English text and looked up in a catalog. Compiling splits a source into literal pieces;
 * applying finds those pieces in a text, captures what lies between them and fills the captures
 * into the target. The catalog files compiled templates into buckets by the first or last
 * characters of their source, and a lookup tries these only after its exact strings. Lengths and
 * matches go by whole characters, not bytes, in all of these steps.
 */
#include "TarnKit/Localization/CompiledTemplate.hpp"
#include "TarnKit/Localization/LoadedLanguageCatalog.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using tarnkit::CompiledTemplate;
using tarnkit::LoadedLanguageCatalog;

class CompiledTemplateTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home_;
};

TEST_F(CompiledTemplateTest, Compiling) {
  struct Case {
    std::string source;
    std::optional<std::vector<std::string>> literals;  // nothing: not compiled
    std::size_t weight;
  };
  // There is one literal more than there are placeholders, with an empty one where a placeholder
  // stands at an end. The weight is the number of characters in the literals: "Deleted " and "
  // files" give 8 + 6 = 14. Only the next number in sequence counts as a placeholder, so in "{1}
  // of {0}" the "{1}" is plain text and adds 3 to the weight. Placeholders with nothing or just a
  // space between them do not compile.
  const std::vector<Case> cases = {
      {"Deleted {0} files", std::vector<std::string>{"Deleted ", " files"}, 14},
      {"{0} of {1} done", std::vector<std::string>{"", " of ", " done"}, 9},
      {"a{0}b{1}", std::vector<std::string>{"a", "b", ""}, 2},
      {"{1} of {0}", std::vector<std::string>{"{1} of ", ""}, 7},  // out-of-order placeholder is literal
      {"{0} and {0}", std::vector<std::string>{"", " and {0}"}, 8},
      {"Größe: {0} ✓", std::vector<std::string>{"Größe: ", " ✓"}, 9},  // characters, not bytes
      {"👨‍👩‍👧{0}!", std::vector<std::string>{"👨‍👩‍👧", "!"}, 2},
      {"{0}{1}", std::nullopt, 0},
      {"{0} {1}", std::nullopt, 0},
      {"Step {1} of {2}", std::nullopt, 0},  // numbering must start at 0
      {"No placeholder", std::nullopt, 0},
      {"{0}", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto compiled = CompiledTemplate::compile(c.source, "x");
    // This must hold before the literals are read: a case expecting no result has none to compare,
    // and its weight is not looked at.
    ASSERT_EQ(compiled.has_value(), c.literals.has_value());
    if (!compiled) continue;
    EXPECT_EQ(compiled->sourceLiterals(), *c.literals);
    EXPECT_EQ(compiled->placeholderCount(), c.literals->size() - 1);
    EXPECT_EQ(compiled->literalWeight(), c.weight);
  }
}

TEST_F(CompiledTemplateTest, Applying) {
  struct Case {
    std::string source, target, text;
    std::optional<std::string> expected;
  };
  // The first literal must open the text and the last must close it; one in between splits at its
  // first match, so "3 of 7 of 9 done" captures "3" and "7 of 9". A capture may not be empty. The
  // target may reorder, repeat or leave out captures, and a placeholder without a capture, such as
  // {3} or {01}, stays as written.
  const std::vector<Case> cases = {
      {"Deleted {0} files", "{0} Dateien gelöscht", "Deleted 12 files", "12 Dateien gelöscht"},
      {"Deleted {0} files", "{0} Dateien gelöscht", "Deleted  files", std::nullopt},  // empty capture
      {"Deleted {0} files", "{0} Dateien gelöscht", "Deleted 12 file", std::nullopt},
      {"Deleted {0} files", "{0} Dateien gelöscht", "Removed 12 files", std::nullopt},
      {"{0} of {1} done", "{0} von {1} erledigt", "3 of 7 done", "3 von 7 erledigt"},
      {"{0} of {1} done", "{0} von {1} erledigt", "3 of 7 of 9 done", "3 von 7 of 9 erledigt"},
      {"{0} of {1} done", "{1}/{0}", "3 of  done", std::nullopt},
      {"{0} of {1} done", "{1}/{0}", "3 and 7 done", std::nullopt},
      {"Total: {0}", "{0} total, {0}!", "Total: 5", "5 total, 5!"},
      {"Total: {0}", "{0} and {3} and {x} and {01}", "Total: 5", "5 and {3} and {x} and {01}"},
      {"Total: {0}", "{{0}}", "Total: 5", "{5}"},
      {"Total: {0}", "no placeholder", "Total: 5", "no placeholder"},
      {"Größe: {0} ✓", "Size {0}", "Größe: 7 MB ✓", "Size 7 MB"},
      {"aa{0}aa", "x{0}", "aaaa", std::nullopt},  // nothing between prefix and suffix
      {"{0} copied to {1}", "{0} → {1}", "a copied to b copied to c", "a → b copied to c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " | " + c.text);
    auto compiled = CompiledTemplate::compile(c.source, c.target);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->apply(c.text), c.expected);
  }
}

// Literal pieces match whole characters: a piece that ends, or begins, inside a
// character of the text (a base letter whose accent follows as a combining mark,
// the vowel of a Hangul syllable written in jamo) does not match there.
TEST_F(CompiledTemplateTest, PiecesMatchOnlyOnCharacterBoundaries) {
  const std::string acute = "\u0301";
  struct Case {
    std::string source, text;
    std::optional<std::string> expected;
  };
  // In the fifth case the first "-e" carries an accent and is passed over, so the split falls at
  // the second: "a-e" with its accent and "b" on the left, "c" on the right.
  const std::vector<Case> cases = {
      {"Ne{0}", "Ne" + acute + "e", std::nullopt},                 // "e" + accent is one character
      {"Ne{0}", "Nee" + acute, "[e" + acute + "]"},                // the accent stays with its letter
      {"{0}\u1161\u11A8!", "x\u1100\u1161\u11A8!", std::nullopt},  // jamo of one syllable
      {"{0}\u1161\u11A8!", "x\u1161\u11A8!", "[x]"},
      {"{0}-e{1}", "a-e" + acute + "b-ec", "[a-e" + acute + "b|c]"},  // the first whole "-e" splits
      {"{0}-e{1}", "a-e" + acute + "b", std::nullopt},
      {"{0} of {1}", "a of b\r\n", "[a|b\r\n]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " | " + c.text);
    // The brackets and the bar make the exact ends of each capture visible. {1} is used only when
    // the source has it, since otherwise it would remain as text.
    const std::string target = c.source.find("{1}") == std::string::npos ? "[{0}]" : "[{0}|{1}]";
    auto compiled = CompiledTemplate::compile(c.source, target);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->apply(c.text), c.expected);
  }
}

// Every placeholder is filled in one pass: a captured value that itself reads
// like a placeholder is copied in as it is, never substituted again.
TEST_F(CompiledTemplateTest, CapturedPlaceholderTextIsNotSubstitutedAgain) {
  auto compiled = CompiledTemplate::compile("{0} of {1} done", "{0} / {1}");
  ASSERT_TRUE(compiled);
  // Filling {0} first and {1} afterwards would give "x / x" here. The next check catches the
  // opposite order, which would give "a / a".
  EXPECT_EQ(compiled->apply("{1} of x done"), "{1} / x");
  EXPECT_EQ(compiled->apply("a of {0} done"), "a / {0}");

  auto reordered = CompiledTemplate::compile("Move {0} to {1}", "{1} <- {0}");
  ASSERT_TRUE(reordered);
  EXPECT_EQ(reordered->apply("Move {1} to {0}"), "{0} <- {1}");
}

LoadedLanguageCatalog catalogWith(std::map<std::string, std::string> templates,
                                  LoadedLanguageCatalog::TextMap<std::string> strings = {}) {
  return LoadedLanguageCatalog(std::move(strings), templates);
}

// Rebuilds the sources in one bucket, in the bucket's order, because compiled templates are
// compared here by their literals. A key without a bucket gives an empty list.
std::vector<std::string> bucketSources(const LoadedLanguageCatalog::TextMap<LoadedLanguageCatalog::Bucket>& buckets,
                                       const std::string& key) {
  std::vector<std::string> out;
  auto it = buckets.find(key);
  if (it == buckets.end()) return out;
  for (const auto& t : it->second) {
    std::string source;
    // Placeholder i - 1 stands before literal i, and nothing before the first: "Deleted " and "
    // files" become "Deleted {0} files".
    for (std::size_t i = 0; i < t.sourceLiterals().size(); ++i)
      source += (i ? "{" + std::to_string(i - 1) + "}" : "") + t.sourceLiterals()[i];
    out.push_back(source);
  }
  return out;
}

TEST_F(CompiledTemplateTest, FilingIntoBuckets) {
  const auto catalog = catalogWith({
      {"Deleted {0} files", "{0} Dateien gelöscht"},
      {"Deleted {0}", "{0} gelöscht"},
      {"{0} of {1} done", "{0} von {1} erledigt"},
      {"Ab{0}", "x{0}"},
      {"{0}ok", "x{0}"},
      {"a{0}b{1}", "x"},    // compiles, but too little text at either end
      {"Skipped {0}", ""},  // empty translation
      {"👨‍👩‍👧 family {0}", "Familie {0}"},
  });
  // The key is the first three characters. The heavier template comes first, 14 against 8,
  // although the map passed in has them the other way round.
  EXPECT_EQ(bucketSources(catalog.byPrefix(), "Del"), (std::vector<std::string>{"Deleted {0} files", "Deleted {0}"}));
  EXPECT_EQ(bucketSources(catalog.byPrefix(), "Ab"), (std::vector<std::string>{"Ab{0}"}));
  // The family emoji is several code points but one character, so with the space and the "f" it
  // makes a three-character key.
  EXPECT_EQ(bucketSources(catalog.byPrefix(), "👨‍👩‍👧 f"),
            (std::vector<std::string>{"👨‍👩‍👧 family {0}"}));
  // A source that begins with a placeholder has no opening text to file by, so its last characters
  // serve instead.
  EXPECT_EQ(bucketSources(catalog.bySuffix(), "one"), (std::vector<std::string>{"{0} of {1} done"}));
  EXPECT_EQ(bucketSources(catalog.bySuffix(), "ok"), (std::vector<std::string>{"{0}ok"}));
  std::size_t filed = 0;
  for (const auto& [key, bucket] : catalog.byPrefix()) filed += bucket.size();
  for (const auto& [key, bucket] : catalog.bySuffix()) filed += bucket.size();
  // Six of the eight are filed, each once: "Deleted {0} files" is not filed again under its
  // ending. The one with a single letter at its start and nothing at its end is left out, as is
  // the one with an empty translation.
  EXPECT_EQ(filed, 6u);
  EXPECT_EQ(catalog.lookup(std::nullopt, "👨‍👩‍👧 family 3"), "Familie 3");
}

TEST_F(CompiledTemplateTest, LookupOrder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> templates;
    std::string text;
    std::optional<std::string> expected;
  };
  // Side comes before key length, and key length before weight. "Step {0} of {1}" weighs 9 against
  // 5 in the same bucket and wins, but "Ab{0}xxxxxxxx" with 10 loses to "Abc{0}" with 3, whose key
  // is longer. A template that does not fit lets the search go on to the next.
  const std::vector<Case> cases = {
      {"heavier template first, although the lighter one fits too",
       {{"Step {0}", "light {0}"}, {"Step {0} of {1}", "Schritt {0} von {1}"}},
       "Step 3 of 7",
       "Schritt 3 von 7"},
      {"three-character bucket before the two-character one, whatever the weight",
       {{"Ab{0}xxxxxxxx", "two {0}"}, {"Abc{0}", "three {0}"}},
       "Abc-xxxxxxxx",
       "three -xxxxxxxx"},
      {"prefix side before the suffix side",
       {{"Copy {0}", "prefix {0}"}, {"{0} files done", "suffix {0}"}},
       "Copy 3 files done",
       "prefix 3 files done"},
      {"suffix side when no prefix template fits",
       {{"Copy {0}", "prefix {0}"}, {"{0} files done", "suffix {0}"}},
       "Moved 3 files done",
       "suffix Moved 3"},
      {"no template fits", {{"Copy {0}", "prefix {0}"}}, "Paste 3", std::nullopt},
      {"two-character texts never reach the templates", {{"{0}ok", "x{0}"}}, "ok", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(catalogWith(c.templates).lookup(std::nullopt, c.text), c.expected);
  }
}

TEST_F(CompiledTemplateTest, LookupPrefersKeyThenEnglishThenTemplates) {
  // "Deleted 3" matches both an exact string and the template, so the checks below can tell which
  // of the two answered.
  const auto catalog = catalogWith(
      {{"Deleted {0}", "{0} gelöscht"}},
      {{"files.deleted", "Dateien gelöscht (Schlüssel)"}, {"Deleted 3", "Drei gelöscht"}, {"empty.key", ""}});
  EXPECT_EQ(catalog.lookup("files.deleted", "Deleted 3"), "Dateien gelöscht (Schlüssel)");
  EXPECT_EQ(catalog.lookup("unknown.key", "Deleted 3"), "Drei gelöscht");
  // An empty translation counts as missing, so the search moves on, past the exact strings, to the
  // template.
  EXPECT_EQ(catalog.lookup("empty.key", "Deleted 4"), "4 gelöscht");
  EXPECT_EQ(catalog.lookup(std::nullopt, "Something else"), std::nullopt);
  EXPECT_EQ(LoadedLanguageCatalog::empty().lookup("files.deleted", "Deleted 3"), std::nullopt);
  EXPECT_TRUE(LoadedLanguageCatalog().isEmpty());
}

}  // namespace
