// The POSIX-family shells told apart where they read a script differently, and
// how a shell step's program is recognised as one of them. FlowShellTemplate
// and the shell step's planner call it.
#pragma once

#include <optional>
#include <string_view>

namespace zivuzove {

enum class FlowShellFamily {
  bash,  // also rbash
  zsh,
  ksh93,
  mksh,  // also lksh and pdksh
  posh,
  yash,
  dash,
  ash,  // busybox's sh and ash
  sh,   // a plain "sh" of unknown make: read by the strictest rules
};

// The family of the program at `shellPath`, judged by the executable it
// resolves to (links followed; for busybox, the applet the path names); none
// for any other interpreter.
std::optional<FlowShellFamily> flowShellFamily(std::string_view shellPath);

}  // namespace zivuzove
