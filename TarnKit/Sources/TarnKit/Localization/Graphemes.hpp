// Character counting for the phrase templates, in grapheme clusters (characters
// as a reader sees them). Most kit texts are plain ASCII, where a cluster is a
// byte unless a CR LF pair is involved, so those skip the ICU break iterator;
// everything else goes through platform::text. Used by CompiledTemplate and
// LoadedLanguageCatalog only.
#pragma once

#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tarnkit::graphemes {

// True when every byte is its own cluster: ASCII without a carriage return.
inline bool isSimple(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

inline std::size_t count(std::string_view s) { return isSimple(s) ? s.size() : platform::text::graphemeCount(s); }

// The first / last `n` clusters (all of `s` when it has fewer).
inline std::string_view prefix(std::string_view s, std::size_t n, std::string& storage) {
  if (isSimple(s.substr(0, n + 1))) return s.substr(0, n);
  storage = platform::text::prefixGraphemes(s, n);
  return storage;
}

inline std::string_view suffix(std::string_view s, std::size_t n, std::string& storage) {
  if (isSimple(s.substr(s.size() > n + 1 ? s.size() - n - 1 : 0))) return s.substr(s.size() > n ? s.size() - n : 0);
  storage = platform::text::suffixGraphemes(s, n);
  return storage;
}

}  // namespace tarnkit::graphemes
