// Text inside backquotes, drawn from the characters whose reading there
// differs (backslash runs, line breaks, quotes, "$", "#"), read by the lexer
// and by each real shell: where a shell reads a text and the lexer is sure of
// it, the words of the command inside are the same.
#include "ZivuZoveCore/Engine/FlowShellLexer.hpp"
#include "ZivuZoveCore/Engine/FlowShellPlaces.hpp"

#include "ShellTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zivuzove {
namespace {

// The command inside prints each word it is given in brackets after "_",
// inside backquotes, backquotes in "…", or backquotes in backquotes.
enum class Around { backquotes, quotedBackquotes, nestedBackquotes };

std::string scriptFor(const std::string& text, Around around) {
  const std::string inner = "printf '[%s]' _ " + text;
  std::string assignment;
  switch (around) {
    case Around::backquotes: assignment = "x=`" + inner + "`"; break;
    case Around::quotedBackquotes: assignment = "x=\"`" + inner + "`\""; break;
    case Around::nestedBackquotes: assignment = "x=`y=\\`" + inner + "\\` && printf '%s' \"$y\"`"; break;
  }
  return assignment + " && printf '%s' \"$x\"; : \"$zz\"";
}

// The text the shell prints for the words the lexer read, if the lexer read
// the text surely and without expansions.
std::optional<std::string> lexerReading(const std::string& script, FlowShellFamily family) {
  FlowShellLexer lexer(
      script, FlowShellPlaces::dialect(family), [](const FlowTemplateEngine::Placeholder&) { return std::string(); },
      [](const FlowTemplateEngine::Placeholder&, const std::string&) {});
  const FlowShellScan scan = lexer.scan();
  if (scan.occurrences.empty() || scan.occurrences.back().place.uncertain) return std::nullopt;
  const auto inner = std::ranges::find_if(scan.commands, [](const FlowShellCommand& c) {
    return c.words.size() >= 3 && c.words[0] == "printf" && c.words[1] == "[%s]" && c.words[2] == "_";
  });
  if (inner == scan.commands.end()) return std::nullopt;
  std::string printed;
  for (std::size_t k = 2; k < inner->words.size(); ++k) {
    const std::string& word = inner->words[k];
    if (std::ranges::any_of(word, [](char c) { return c == flowShellExpansionMark || c == flowShellPlaceholderMark; }))
      return std::nullopt;
    printed += "[" + word + "]";
  }
  return printed;
}

// Pieces outside quotes, and quoted strings of pieces that may stand inside
// them: a line break, blanks, "#", "$" and runs of backslashes before any of
// them or a quote.
std::vector<std::string> drawTexts(std::uint64_t seed, std::size_t count) {
  static const char* const bare[] = {"\\",  "\\\\", "\\\\\\", "\n",   "a",   " ", "$",
                                     "\\$", "#",    "\t",     "\\\"", "\\'", "$a"};
  static const char* const inside[] = {"\\",  "\\\\", "\\\\\\", "\n", "a",  " ", "$",
                                       "\\$", "#",    "\\\"",   "'",  "\"", "$a"};
  std::mt19937_64 random(seed);
  const auto draw = [&](const auto& from) { return from[random() % std::size(from)]; };
  std::vector<std::string> texts;
  while (texts.size() < count) {
    std::string text;
    for (std::size_t n = 1 + random() % 6; n > 0; --n) {
      const std::uint64_t kind = random() % 4;
      if (kind < 2) {
        text += draw(bare);
        continue;
      }
      const char quote = kind == 2 ? '\'' : '"';
      text += quote;
      for (std::size_t m = random() % 5; m > 0; --m) text += draw(inside);
      text += quote;
    }
    texts.push_back(text);
  }
  return texts;
}

class FlowShellBackquoteWords : public shelltest::InShell {};

// ZIVUZOVE_BACKQUOTE_WORDS texts (a bounded number by default) from
// ZIVUZOVE_BACKQUOTE_SEED.
TEST_P(FlowShellBackquoteWords, TheLexerReadsTheWordsTheShellReads) {
  const char* count = std::getenv("ZIVUZOVE_BACKQUOTE_WORDS");
  const char* seed = std::getenv("ZIVUZOVE_BACKQUOTE_SEED");
  const auto texts =
      drawTexts(seed ? std::strtoull(seed, nullptr, 10) : 17, count ? std::strtoull(count, nullptr, 10) : 60);
  const Around forms[] = {Around::backquotes, Around::quotedBackquotes, Around::nestedBackquotes};
  std::size_t compared[std::size(forms)] = {};
  for (const std::string& text : texts) {
    for (std::size_t f = 0; f < std::size(forms); ++f) {
      const std::string script = scriptFor(text, forms[f]);
      const auto expected = lexerReading(script, family_);
      if (!expected) continue;
      const auto run = shelltest::runUntil(shell_, script, {}, dir_.path(), std::chrono::seconds(10));
      // A text the shell does not read whole is no comparison: the commands
      // inside fail, or none runs.
      if (!run || !run->stdout.starts_with("[_]")) continue;
      ++compared[f];
      EXPECT_EQ(run->stdout, *expected) << GetParam().label << " reads " << ::testing::PrintToString(script);
    }
  }
  // About a third of the texts are read whole by the shell and surely by the
  // lexer in each form: a comparison that never happens shows nothing.
  for (std::size_t f = 0; f < std::size(forms); ++f)
    EXPECT_GT(compared[f] * 5, texts.size()) << "form " << f << ": " << compared[f] << " of " << texts.size();
}

INSTANTIATE_TEST_SUITE_P(PosixShells, FlowShellBackquoteWords, ::testing::ValuesIn(shelltest::posixShells),
                         shelltest::shellLabel);

}  // namespace
}  // namespace zivuzove
