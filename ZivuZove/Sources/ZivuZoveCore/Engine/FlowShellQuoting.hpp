// How a text is written into a POSIX-family shell script so that the shell
// reads it back as exactly that text, in each kind of place: outside quotes,
// inside single or double quotes, in $'…', in an unquoted here-document's body,
// and inside backquotes, which read their text once more. The shell value
// channel quotes its file names with it; FlowShellTemplate writes a dry run's
// values with it.
#pragma once

#include <string>
#include <string_view>

namespace zivuzove {

// `text` with a backslash before each of its characters found in `special`.
std::string flowShellEscaped(std::string_view text, std::string_view special);

// A word of its own: 'text', a single quote written as '\''.
std::string flowShellSingleQuoted(std::string_view text);
// Inside '…': a single quote closes, is escaped and reopens.
std::string flowShellInsideSingleQuotes(std::string_view text);
// Inside "…": \ $ ` and " escaped.
std::string flowShellInsideDoubleQuotes(std::string_view text);
// In an unquoted here-document's body: \ $ and ` escaped (a double quote is an
// ordinary character there).
std::string flowShellInsideHereBody(std::string_view text);
// Inside $'…': \ and ' escaped.
std::string flowShellInsideAnsiQuotes(std::string_view text);
// Inside backquotes, whose text is read again without the backslash before
// \ $ and `: those three escaped once more.
std::string flowShellInsideBackquotes(std::string_view text);

}  // namespace zivuzove
