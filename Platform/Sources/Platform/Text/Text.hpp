// Unicode text on ICU: grapheme clusters, root-locale case mapping, case-insensitive
// comparison, normalisation. All texts are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

std::size_t graphemeCount(std::string_view s);
std::string prefixGraphemes(std::string_view s, std::size_t count);  // first `count` clusters
std::string suffixGraphemes(std::string_view s, std::size_t count);  // last `count` clusters
// Byte offsets between clusters, 0 and s.size() included, in ascending order.
std::vector<std::size_t> graphemeBoundaries(std::string_view s);
// The longest prefix of whole clusters that fits in `maxBytes` bytes.
std::string_view prefixFittingBytes(std::string_view s, std::size_t maxBytes);
// A file name made of `stem`, `insert` and `extension` (with its dot), at most
// `maxBytes` bytes: when it would be longer, the stem is shortened between
// letters; an extension that leaves no room for a part of the rest is shortened
// with the stem instead. ("report", "-2", ".pdf" gives "report-2.pdf".)
std::string fileNameFitting(std::string_view stem, std::string_view insert, std::string_view extension,
                            std::size_t maxBytes);

std::string lowercased(std::string_view s);  // root locale
std::string uppercased(std::string_view s);  // root locale
std::string caseFolded(std::string_view s);

// <0, 0, >0 comparing the case-folded texts.
int caseInsensitiveCompare(std::string_view a, std::string_view b);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);
bool hasPrefixIgnoringCase(std::string_view s, std::string_view prefix);

std::string nfc(std::string_view s);

// White space and line breaks (Unicode) removed from both ends.
std::string trimmed(std::string_view s);

// The value of an ASCII hexadecimal digit of either case; -1 for any other byte.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isValidUTF8(std::string_view s);
// `s` without the start of a character that its last bytes begin but do not
// finish, as when a text is cut at a byte count.
std::string_view droppingCutCharacter(std::string_view s);
// `s` with each ill-formed sequence (its maximal subpart) replaced by U+FFFD.
std::string replacingInvalidUTF8(std::string_view s);
// `s` as a terminal shows it without taking any of it for a command, and in the
// order it is written: each control character (C0, DEL and C1, tabs and line
// breaks included) written as "\x1b", "\x09"…, each direction embedding,
// override or isolate (U+202A to U+202E, U+2066 to U+2069) as "\u202e"…,
// ill-formed sequences as U+FFFD. Tabs and line feeds stay when
// `keepTabsAndLineFeeds`, for a text whose lines are its own (an output); a name
// or a message shows them too.
std::string visibleControlCharacters(std::string_view s, bool keepTabsAndLineFeeds = false);

}  // namespace platform::text
