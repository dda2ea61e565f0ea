// Output built piece by piece, such as a long list printed one entry at a time,
// without a document tree: strings written exactly as writeJson writes them.
// Defined beside the writer (Json.cpp), which it shares.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends `text` as writeJson writes a string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace platform
