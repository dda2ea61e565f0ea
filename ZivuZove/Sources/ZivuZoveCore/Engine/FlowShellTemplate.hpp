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
// Quoting does not help where the shell itself evaluates a value: as arithmetic
// (where "a[$(cmd)]" runs the command, quoted or not), as a variable's name, or
// as commands (eval, trap, sh -c). FlowShellPlaces knows these places per shell
// family, and every place around a placeholder counts (a value inside "$(…)"
// inside "$(( ))" is arithmetic, unless the command there prints none of it);
// there a value must be inert (a plain number, a plain name, plain words,
// nothing where it would be a command's name) or the step fails before
// anything runs. FlowShellCheck follows each value into the copies the script
// makes of it (variables, the environment, input, the scripts and functions
// it runs) and judges every place a copy reaches the same way.
//
// FlowShellLexer reads the script; this binder has it checked, names the
// variables and writes the references. The shell runner and the dry run call
// it.
#pragma once

#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"

#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"
#include "ZivuZoveCore/Engine/FlowTimeZone.hpp"

#include <map>
#include <string>
#include <string_view>

namespace zivuzove {

class FlowShellTemplate {
 public:
  struct Bound {
    std::string script;                            // placeholders replaced by references
    std::map<std::string, std::string> variables;  // name -> rendered value
    // The script as a dry run shows it: each value written in where the script
    // refers to it, quoted for its place so that a shell reading this text
    // takes the value as the real run does (as data, quoted; as it is where it
    // is a plain number, name or words). Where no quoting would read the same
    // (a zsh associative subscript with more than a name's characters, a here-
    // document whose enclosing backquotes are not known), the reference to the
    // variable stands, as in `script`. A line break that only ends a command
    // is written as " ; "; every other one stays, so the text keeps what runs.
    std::string shown = {};
  };

  // Prefix of the variables that carry placeholder values.
  static constexpr std::string_view variablePrefix = "ZIVUZOVE_TEMPLATE_";

  // Binds every placeholder of `scriptTemplate` to a variable; the same expression
  // shares one variable. Throws FlowExecutionError::ShellPlaceholderUnsafe when a
  // value cannot be placed safely (it would end a quoted here-document or the
  // substitution around it, or it is not a number where the shell evaluates
  // arithmetic, not a name where it takes one, not plain words where it runs
  // them, or stands where it would run as a command), naming the line, the
  // command that evaluates the value and why.
  // `stepEnvironment` is the step's own variables (templates), which the
  // shell starts with: where they hold a placeholder's value, that value is
  // followed and judged too.
  static Bound bind(std::string_view scriptTemplate, const FlowExecutionContext& context, const FlowTimeZone& timeZone,
                    FlowShellFamily shell = FlowShellFamily::sh,
                    const std::map<std::string, std::string>& stepEnvironment = {});
};

}  // namespace zivuzove
