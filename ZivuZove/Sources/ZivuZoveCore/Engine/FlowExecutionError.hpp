// The errors that the engine's steps raise: a step past its time limit, a bad
// webhook address or answer, a suite command nobody took, a failed shell script,
// a target that would not open, a shell step whose values cannot be handed to
// the shell as they are, a value that would reach the system cut short at a NUL,
// a URL whose host a value would change or where a value would not stay in its
// place, and a URL path that a value would climb. The run loop stores the
// description as the failed step's message, in the interface language of that
// moment.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnSuiteCommandKind.hpp"
#include "TarnKit/Utilities/LocalizedCaseError.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zivuzove {

class FlowExecutionError : public tarnkit::LocalizedCaseError<FlowExecutionError> {
 public:
  struct StepTimedOut {
    double seconds = 0;  // the limit that was used
    bool operator==(const StepTimedOut&) const = default;
  };
  struct InvalidWebhookURL {
    std::string url;
    bool operator==(const InvalidWebhookURL&) const = default;
  };
  struct WebhookHTTPStatus {
    int code = 0;
    std::string body;
    bool operator==(const WebhookHTTPStatus&) const = default;
  };
  struct SuiteIPCRejected {
    tarnkit::TarnSuiteApp targetApp;
    tarnkit::TarnSuiteCommandKind command;
    bool operator==(const SuiteIPCRejected&) const = default;
  };
  struct ShellFailed {
    std::int32_t code = 0;
    std::string stderr;
    bool operator==(const ShellFailed&) const = default;
  };
  struct OpenTargetFailed {
    std::string target;
    bool operator==(const OpenTargetFailed&) const = default;
  };
  // One string of the child's environment or arguments ("NAME=value" or the
  // script) is past the kernel's limit for a single string.
  struct ShellValueTooLarge {
    std::string name;  // the variable's name; empty for the script itself
    std::size_t bytes = 0;
    bool operator==(const ShellValueTooLarge&) const = default;
  };
  // A placeholder whose value cannot be placed in the script as data: it would
  // end the quoted here-document it stands in (or the substitution around it),
  // it is not a number where the shell evaluates arithmetic, not a plain name
  // where the shell takes a variable's name, not plain words where the shell
  // reads text again as code, not a number or "unlimited" where it takes a
  // resource limit, or it stands where the shell runs it as a command. The
  // refusal names where the value stands, how it went from there to the place
  // that refuses it, and what decided there, so that the text
  // (FlowShellRefusalText) can say what to write instead.
  struct ShellPlaceholderUnsafe {
    // What the place makes of the value.
    // `option`: a program still reads its options there and one of them runs
    // a command; `openedFile`: a file that two-argument open opens (perl's
    // "<>"); `remoteFile`: a file reached on another host where a ":" stands
    // in its name (tar -f).
    enum class Place {
      arithmetic,
      hereDocument,
      variableName,
      command,
      commandName,
      resourceLimit,
      option,
      openedFile,
      remoteFile
    };
    // What around the value decided.
    enum class Source {
      command,             // the command whose words before the value are `command`
      assignment,          // the assignment `command` ("n=", "a[")
      commandName,         // the word the shell runs as the command's name (or a substitution's output there)
      hereDocumentReader,  // the command `command`, which reads the here-document the value stands in
      pipeline,            // the commands `command` that its command's output is piped into
      arithmetic,          // an arithmetic expansion or command around it
      parameterExpansion,  // the expansion `command` ("${name…}")
      globQualifier,       // zsh's glob qualifiers `command`
      unsureReading,       // text the shells read apart, some of them as commands
      alias,               // an alias used before it changes how the shell reads the line
      startup,      // a shell reads the variable named in `command` ("bash BASH_ENV") again as code when it starts
      shellOption,  // a shell option set before it, or by its own command, changes how the shell reads the line
      unread,       // the check does not read what decides there: `unread` says what, `command` and `detail` name it
    };
    // What the check does not read where the value stands (Source::unread).
    // Each answers strict: no value but the empty one is taken there.
    enum class Unread {
      option,          // the option `detail` of the program `command`, which its row does not describe
      subcommand,      // the subcommand `command` ("git rev-parse"): no row describes its options
      computedWord,    // a word where `command` reads its options or subcommand is computed at run time
      shiftingWords,   // a word of `command` before the value may be no word or several
      commandName,     // the command's name is not a plain word, so which command runs is not known
      computedName,    // the name of the variable it is stored into is computed at run time
      module,          // the interpreter code `command` is given uses `detail`, on no list of those that run nothing
      aliasChain,      // the alias `command` leads through more aliases than the check follows
      referenceChain,  // the name reference `command` leads through more references than the check follows
      readingDepth,    // code read again inside code read again (or shells inside shells) past the deepest reading
      rounds,          // the script hands its values on more times than the check follows them
      builtLines,      // the command lines the script builds at run time keep changing past the check's bound
      frame,           // a form of the shell's syntax the reading does not know
      computedCode,    // `command` reads code again that is computed in part at run time
      parameterUse,    // code that `command` hands to a shell uses a parameter in a form the check does not follow
    };
    std::string expression;
    Place place = Place::arithmetic;
    std::string hereDocumentDelimiter;  // for a here-document only
    std::size_t line = 0;               // the line of the script (as written) the placeholder stands on, from 1
    std::string lineText;               // that line, trimmed and cut around the placeholder
    Source source = Source::command;
    std::string command;            // see Source; words joined by blanks, what the script computes shown as "…"
    Unread unread = Unread::frame;  // for Source::unread only
    std::string detail;             // see Unread
    // How the value went from the placeholder to the place that refuses it, in order.
    struct Carrier {
      enum class Kind {
        variable,      // copied into the variable `name` (an assignment, read, printf -v, for, getopts …) on `line`
        output,        // printed by the command `name` (its program's name), whose output a substitution gives on
        argument,      // given to `name` ("sh -c", "bash -c", or a function's name) as one of its arguments
        environment,   // put into the environment of the commands run later as `name` (export, env NAME=, NAME=… cmd)
        input,         // given to `name` (a command's words) on its standard input
        stepVariable,  // the step's own variable `name` (its "environment" map), which the shell gets when it starts
        runByFunction,  // the function `name` runs its arguments as a command ("$@" in a command's place), on `line`
        runAsArray,     // the array `name` is run as a command ("${name[@]}"), with its words of `line`
        runAsList,      // the positional parameters `name` ("set --") set are run as a command ("$@")
      };
      Kind kind = Kind::variable;
      std::string name;
      std::size_t line = 0;  // the line of the script as written where that happens; 0: not shown
      bool operator==(const Carrier&) const = default;
    };
    std::vector<Carrier> carriers;
    bool operator==(const ShellPlaceholderUnsafe&) const = default;
  };

  // A value bound for the system as a path, a name or an argument holds a NUL,
  // where the system would cut it short.
  struct ValueHoldsNUL {
    std::string stepName;
    std::string field;  // the step's key, or "file.path" for the run's file
    bool operator==(const ValueHoldsNUL&) const = default;
  };
  // The template's own text names the URL's scheme and host, and a placeholder's
  // value would send it elsewhere: another scheme, user, host or port.
  struct URLAuthorityChanged {
    std::string templateText;  // as written, before rendering
    bool operator==(const URLAuthorityChanged&) const = default;
  };

  // A placeholder's value would make a "." or ".." segment of the URL's path,
  // which climbs however it is written.
  struct URLValueMakesDotSegment {
    std::string templateText;  // as written, before rendering
    bool operator==(const URLValueMakesDotSegment&) const = default;
  };

  // A placeholder's value where the URL's scheme, host or port go holds what
  // cannot stand there: a "/", "?" or "#" that would end the host early and move
  // the template's own text after it, an "@" that would make a user, or a byte
  // no host holds.
  struct URLValueOutOfPlace {
    std::string templateText;  // as written, before rendering
    bool operator==(const URLValueOutOfPlace&) const = default;
  };

  using Case = std::variant<StepTimedOut, InvalidWebhookURL, WebhookHTTPStatus, SuiteIPCRejected, ShellFailed,
                            OpenTargetFailed, ShellValueTooLarge, ShellPlaceholderUnsafe, ValueHoldsNUL,
                            URLAuthorityChanged, URLValueMakesDotSegment, URLValueOutOfPlace>;

  explicit FlowExecutionError(Case value) : value_(std::move(value)) {}

  static FlowExecutionError stepTimedOut(double seconds) { return FlowExecutionError(StepTimedOut{seconds}); }
  static FlowExecutionError invalidWebhookURL(std::string url) {
    return FlowExecutionError(InvalidWebhookURL{std::move(url)});
  }
  static FlowExecutionError webhookHTTPStatus(int code, std::string body) {
    return FlowExecutionError(WebhookHTTPStatus{code, std::move(body)});
  }
  static FlowExecutionError suiteIPCRejected(tarnkit::TarnSuiteApp app, tarnkit::TarnSuiteCommandKind command) {
    return FlowExecutionError(SuiteIPCRejected{app, command});
  }
  static FlowExecutionError shellFailed(std::int32_t code, std::string stderr) {
    return FlowExecutionError(ShellFailed{code, std::move(stderr)});
  }
  static FlowExecutionError openTargetFailed(std::string target) {
    return FlowExecutionError(OpenTargetFailed{std::move(target)});
  }
  static FlowExecutionError shellValueTooLarge(std::string name, std::size_t bytes) {
    return FlowExecutionError(ShellValueTooLarge{std::move(name), bytes});
  }
  static FlowExecutionError shellPlaceholderUnsafe(ShellPlaceholderUnsafe refusal) {
    return FlowExecutionError(std::move(refusal));
  }
  static FlowExecutionError shellPlaceholderUnsafe(std::string expression, ShellPlaceholderUnsafe::Place place,
                                                   std::string hereDocumentDelimiter = {}) {
    ShellPlaceholderUnsafe refusal;
    refusal.expression = std::move(expression);
    refusal.place = place;
    refusal.hereDocumentDelimiter = std::move(hereDocumentDelimiter);
    return shellPlaceholderUnsafe(std::move(refusal));
  }

  static FlowExecutionError valueHoldsNUL(std::string stepName, std::string field) {
    return FlowExecutionError(ValueHoldsNUL{std::move(stepName), std::move(field)});
  }
  static FlowExecutionError urlAuthorityChanged(std::string templateText) {
    return FlowExecutionError(URLAuthorityChanged{std::move(templateText)});
  }
  static FlowExecutionError urlValueMakesDotSegment(std::string templateText) {
    return FlowExecutionError(URLValueMakesDotSegment{std::move(templateText)});
  }
  static FlowExecutionError urlValueOutOfPlace(std::string templateText) {
    return FlowExecutionError(URLValueOutOfPlace{std::move(templateText)});
  }

  // The text for a given interface language (English for the texts that have one
  // form only).
  std::string localizedDescription(tarnkit::TarnLanguage language) const;

 private:
  friend class tarnkit::LocalizedCaseError<FlowExecutionError>;
  Case value_;
};

}  // namespace zivuzove
