// Places the values of a shell step's placeholders so that they reach the script
// as data. For a POSIX-family shell the script's placeholders are not pasted into
// the script text (where a file named "$(rm -rf ~)" would run); each becomes a
// reference to an environment variable of the child that holds the rendered
// value, quoted for the place it stands in:
//
//   outside quotes        {{file.path}}      ->  "${ZIVUZOVE_TEMPLATE_1}"
//   inside "…"            "{{file.path}}"    ->  "${ZIVUZOVE_TEMPLATE_1}"
//   inside '…'            '{{file.path}}'    ->  ''"${ZIVUZOVE_TEMPLATE_1}"''
//   inside $'…'           $'{{x}}'           ->  $''"${ZIVUZOVE_TEMPLATE_1}"$''
//   here-document body    {{x}}              ->  ${ZIVUZOVE_TEMPLATE_1}
//
// Quoting does not help where the shell evaluates text as arithmetic: bash, zsh
// and mksh evaluate "a[$(cmd)]" there and run the command, quoted or not. Such
// places ($(( )), (( )), let, array subscripts, substring offsets, integer
// variables, the operands of "-eq" in [[ ]] and, in some shells, in test) take
// only plain numbers, and places that name a variable (read, unset, [[ -v ]])
// only plain names; any other value fails the step before anything runs.
//
// Command substitutions, back quotes, parameter expansions, comments and
// here-documents are followed, so every placeholder is judged for its own place.
// The shell runner and the dry run call it.
#pragma once

#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"

#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zivuzove {

// The POSIX-family shells told apart where they read a script differently.
enum class FlowShellFamily {
  bash,   // also rbash
  zsh,
  ksh93,
  mksh,   // also lksh and pdksh
  posh,
  yash,
  dash,
  ash,    // busybox's sh and ash
  sh,     // a plain "sh" of unknown make: read by the strictest rules
};

class FlowShellTemplate {
 public:
  struct Bound {
    std::string script;                            // placeholders replaced by references
    std::map<std::string, std::string> variables;  // name -> rendered value
  };

  // Prefix of the variables that carry placeholder values.
  static constexpr std::string_view variablePrefix = "ZIVUZOVE_TEMPLATE_";

  // The family of the program at `shellPath`, judged by the executable it
  // resolves to (links followed; for busybox, the applet the path names); none
  // for any other interpreter, which gets the plainly rendered script.
  static std::optional<FlowShellFamily> family(std::string_view shellPath);

  // Binds every placeholder of `scriptTemplate` to a variable; the same expression
  // shares one variable. Throws FlowExecutionError when a value cannot be placed
  // safely (a line of it would end a quoted here-document, or it is not a number
  // where the shell evaluates arithmetic, or not a name where it takes one).
  static Bound bind(std::string_view scriptTemplate, const FlowExecutionContext& context,
                    const FlowTimeZone& timeZone, FlowShellFamily shell = FlowShellFamily::sh);
};

}  // namespace zivuzove
