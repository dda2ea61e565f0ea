#include "ZivuZoveCore/Engine/FlowShellOutputTable.hpp"

#include <algorithm>
#include <iterator>

namespace zivuzove {
namespace {

// Each row was settled with the program given a name such as "a b;$(x)" in
// the place: its standard output never held it (what it says of a missing
// file goes to its standard error).
constexpr FlowShellQuietProgram quietPrograms[] = {
    {.names = "wc", .quietInput = true},
    {.names = "md5sum sha1sum sha224sum sha256sum sha384sum sha512sum b2sum cksum sum", .quietInput = true},
    {.names = "stat", .formatOptions = "c format printf", .printing = "%n %N"},
    {.names = "date", .quietOperands = true, .printedPrefix = "+", .valueOptions = "d date r reference f file s set"},
    {.names = "grep egrep fgrep", .quietWith = "q quiet silent"},
    {.names = "printf print", .descriptorOptions = "p u", .quietWith = "v"},
    {.names = "read mapfile readarray getopts unset shift true false : test [ [[ sleep wait",
     .quietInput = true,
     .quietOperands = true},
    {.names = "mkdir rmdir rm cp mv ln touch chmod chown chgrp mkfifo",
     .quietInput = true,
     .quietOperands = true,
     .loudWith = "v verbose"},
};

bool listed(std::string_view names, std::string_view name) {
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find(' ', start);
    if (end == std::string_view::npos) end = names.size();
    if (names.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

const FlowShellQuietProgram* flowShellQuietProgram(std::string_view name) {
  const auto found = std::find_if(std::begin(quietPrograms), std::end(quietPrograms),
                                  [&](const FlowShellQuietProgram& row) { return listed(row.names, name); });
  return found == std::end(quietPrograms) ? nullptr : &*found;
}

}  // namespace zivuzove
