// Output built piece by piece, such as a long list printed one entry at a time,
// without a document tree: strings written exactly as writeJson writes them.
// Defined beside the writer (Json.cpp), which it shares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Appends `text` as writeJson writes a string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

// How many bytes writeJson writes between the quotes for `text`, for a writer
// that must keep a document within a size without writing it first.
std::size_t jsonEscapedSize(std::string_view text);
// The length of the longest prefix of `text` (valid UTF-8) that writeJson
// writes in at most `bytes` bytes between the quotes; it may end inside a
// character.
std::size_t jsonEscapedPrefixLength(std::string_view text, std::size_t bytes);

}  // namespace platform
