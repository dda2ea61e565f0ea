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
// Command substitutions, back quotes and comments are followed, so a placeholder
// inside "$(basename "{{file.path}}")" is quoted for its own place. The shell
// runner calls it; the dry-run text keeps showing the plainly rendered script.
#pragma once

#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"

#include <unicode/timezone.h>

#include <map>
#include <string>
#include <string_view>

namespace zivuzove {

class FlowShellTemplate {
 public:
  struct Bound {
    std::string script;                            // placeholders replaced by references
    std::map<std::string, std::string> variables;  // name -> rendered value
  };

  // Prefix of the variables that carry placeholder values.
  static constexpr std::string_view variablePrefix = "ZIVUZOVE_TEMPLATE_";

  // True for sh, bash, zsh, dash and ksh, judged by the file name of the path.
  static bool isPOSIXShell(std::string_view shellPath);

  // Binds every placeholder of `scriptTemplate` to a variable; the same expression
  // shares one variable. Throws FlowExecutionError when a value cannot be placed
  // safely (a line of it would end a quoted here-document).
  static Bound bind(std::string_view scriptTemplate, const FlowExecutionContext& context,
                    const icu::TimeZone& timeZone);
};

}  // namespace zivuzove
