/*
 * Makes text literal for each shell context in one pass over its bytes, so an inserted backslash
 * is never escaped again. Except for single quotes, the wrappers differ only in the characters
 * they hand to flowShellEscaped.
 */
#include "ZivuZoveCore/Engine/FlowShellQuoting.hpp"

namespace zivuzove {

std::string flowShellEscaped(std::string_view text, std::string_view special) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string flowShellInsideSingleQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A backslash is literal inside single quotes, so the quoted run must be left first: it's
    // becomes it'\''s.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out;
}

std::string flowShellSingleQuoted(std::string_view text) { return "'" + flowShellInsideSingleQuotes(text) + "'"; }
std::string flowShellInsideDoubleQuotes(std::string_view text) { return flowShellEscaped(text, "\\$`\""); }
std::string flowShellInsideHereBody(std::string_view text) { return flowShellEscaped(text, "\\$`"); }
std::string flowShellInsideAnsiQuotes(std::string_view text) { return flowShellEscaped(text, "\\'"); }
std::string flowShellInsideBackquotes(std::string_view text) { return flowShellEscaped(text, "\\$`"); }

}  // namespace zivuzove
