#include "TarnKit/Localization/CompiledTemplate.hpp"

#include "TarnKit/Localization/Graphemes.hpp"

#include <algorithm>
#include <charconv>

namespace tarnkit {

std::optional<CompiledTemplate> CompiledTemplate::compile(std::string_view source, std::string_view target) {
  std::vector<std::string> literals;
  std::size_t scan = 0;
  for (std::size_t n = 0;; ++n) {
    const std::string placeholder = "{" + std::to_string(n) + "}";
    const std::size_t found = source.find(placeholder, scan);
    if (found == std::string_view::npos) break;
    literals.emplace_back(source.substr(scan, found - scan));
    scan = found + placeholder.size();
  }
  if (literals.empty()) return std::nullopt;
  literals.emplace_back(source.substr(scan));

  std::size_t weight = 0;
  for (const auto& piece : literals) weight += graphemes::count(piece);
  if (weight < 2) return std::nullopt;
  return CompiledTemplate(std::move(literals), std::string(target), weight);
}

std::optional<std::string> CompiledTemplate::apply(std::string_view text) const {
  return apply(text, graphemes::count(text));
}

std::optional<std::string> CompiledTemplate::apply(std::string_view text, std::size_t textCharacters) const {
  if (textCharacters < literalWeight_) return std::nullopt;
  const std::string& first = sourceLiterals_.front();
  const std::string& last = sourceLiterals_.back();
  if (!text.starts_with(first) || !text.ends_with(last)) return std::nullopt;
  if (first.size() + last.size() > text.size()) return std::nullopt;  // prefix and suffix overlap

  // Pieces match whole characters only: «Ne{0}» must not take the "N" and "e" of
  // "Né" written with a combining accent and capture the lone accent.
  // The boundaries are found only for a text that reached this far and needs them.
  const bool simple = graphemes::isSimple(text);
  std::optional<std::vector<std::size_t>> boundaries;
  const auto onBoundary = [&](std::size_t offset) {
    if (simple || offset == 0 || offset == text.size()) return true;
    if (!boundaries) boundaries = platform::text::graphemeBoundaries(text);
    return std::binary_search(boundaries->begin(), boundaries->end(), offset);
  };
  const auto wholeAt = [&](std::size_t begin, std::size_t end) { return onBoundary(begin) && onBoundary(end); };

  std::size_t position = first.size();
  const std::size_t windowEnd = text.size() - last.size();
  if (!onBoundary(position) || !onBoundary(windowEnd)) return std::nullopt;
  const std::string_view window = text.substr(0, windowEnd);
  std::vector<std::string_view> values;
  values.reserve(placeholderCount());
  // Leftmost, shortest captures: each middle piece at its first whole occurrence.
  for (std::size_t i = 1; i + 1 < sourceLiterals_.size(); ++i) {
    const std::string& piece = sourceLiterals_[i];
    if (piece.empty()) return std::nullopt;  // touching placeholders cannot be split
    std::size_t found = window.find(piece, position);
    while (found != std::string_view::npos && !wholeAt(found, found + piece.size()))
      found = window.find(piece, found + 1);
    if (found == std::string_view::npos) return std::nullopt;
    values.push_back(text.substr(position, found - position));
    position = found + piece.size();
  }
  values.push_back(text.substr(position, windowEnd - position));
  for (std::string_view value : values)
    if (value.empty()) return std::nullopt;
  return fill(values);
}

// One left-to-right pass over the translation: a captured value is copied in
// as it is, so a value that itself reads «{1}» is never substituted again.
std::string CompiledTemplate::fill(const std::vector<std::string_view>& values) const {
  std::string out;
  out.reserve(targetTemplate_.size() + 16 * values.size());
  const std::string_view t = targetTemplate_;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '{') {
      const std::size_t close = t.find('}', i + 1);
      if (close != std::string_view::npos) {
        const std::string_view digits = t.substr(i + 1, close - i - 1);
        std::size_t index = 0;
        const bool canonical = !digits.empty() && digits.size() <= 9 && (digits == "0" || digits[0] != '0');
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (canonical && ec == std::errc() && end == digits.data() + digits.size() && index < values.size()) {
          out.append(values[index]);
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(t[i]);
    ++i;
  }
  return out;
}

}  // namespace tarnkit
