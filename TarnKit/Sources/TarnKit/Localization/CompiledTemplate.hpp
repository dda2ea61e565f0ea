// One phrase template of a language pack: an English pattern with numbered
// placeholders «{0}», «{1}», … and its translation. Texts built at run time
// ("Step 3 of 7 failed") are matched against the pattern and the captured values
// are put into the translation. Compiled once per catalog load by
// LoadedLanguageCatalog, which files templates into its lookup buckets.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {

class CompiledTemplate {
 public:
  // Nothing when the pattern has no «{0}» or fewer than 2 characters of literal
  // text. Placeholders count only in ascending order from 0; any other brace
  // text is literal.
  static std::optional<CompiledTemplate> compile(std::string_view source, std::string_view target);

  // The translation with the values captured from `text`, or nothing when the
  // text does not fit the pattern. Literal pieces match whole characters
  // (grapheme clusters) of the text, never part of one.
  std::optional<std::string> apply(std::string_view text) const;
  // The same with the text's length in characters already counted.
  std::optional<std::string> apply(std::string_view text, std::size_t textCharacters) const;

  // The literal pieces around the placeholders; always placeholderCount() + 1.
  const std::vector<std::string>& sourceLiterals() const { return sourceLiterals_; }
  std::size_t placeholderCount() const { return sourceLiterals_.size() - 1; }
  const std::string& targetTemplate() const { return targetTemplate_; }
  // Characters (grapheme clusters) of all literal pieces together.
  std::size_t literalWeight() const { return literalWeight_; }

 private:
  CompiledTemplate(std::vector<std::string> literals, std::string target, std::size_t weight)
      : sourceLiterals_(std::move(literals)), targetTemplate_(std::move(target)), literalWeight_(weight) {}

  std::string fill(const std::vector<std::string_view>& values) const;

  std::vector<std::string> sourceLiterals_;
  std::string targetTemplate_;
  std::size_t literalWeight_;
};

}  // namespace tarnkit
