// Hands a shell step's variables (ZIVUZOVE_PREV_OUTPUT, placeholder values, step
// variables …) to its child process. The kernel refuses to start a program when
// one "NAME=value" string passes 128 KiB, or all of them together pass its
// argument budget; a previous step's output easily does. So small values go in
// the child's environment, and a POSIX-family shell receives larger ones through
// private files that a one-line preamble of the script reads into shell
// variables of the same names (exported too while they fit), before the script's
// own first line. Any other interpreter can only be given the environment: a value
// too large for it fails the step only when the script names the variable, and is
// left out otherwise.
//
// One channel serves one shell run; its files are removed when it is destroyed.
// The shell runner uses it; not thread-safe.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zivuzove {

class FlowShellValueChannel {
 public:
  // Values whose "NAME=value" string is longer go through a file.
  static constexpr std::size_t inlineLimit = 32 * 1024;
  // The most that file-borne values may add to the environment of the commands
  // the script runs; larger ones stay variables of the shell alone.
  static constexpr std::size_t exportBudget = 512 * 1024;
  // The kernel's limit for one argument or "NAME=value" string, its NUL included.
  static constexpr std::size_t maxStringBytes = 131072;

  struct Prepared {
    std::string script;
    std::map<std::string, std::string> environment;
  };

  FlowShellValueChannel() = default;
  ~FlowShellValueChannel();
  FlowShellValueChannel(const FlowShellValueChannel&) = delete;
  FlowShellValueChannel& operator=(const FlowShellValueChannel&) = delete;

  // For a POSIX-family shell. Throws FlowExecutionError::shellValueTooLarge for a
  // script past the kernel's limit, or a large value under a name that no shell
  // variable can have; std::system_error when the files cannot be written.
  Prepared forPOSIXShell(const std::string& script, std::map<std::string, std::string> variables);

  // For any other interpreter. `stepVariables` are the names the step sets itself,
  // which it always uses. Throws FlowExecutionError::shellValueTooLarge.
  static Prepared forInterpreter(const std::string& script, std::map<std::string, std::string> variables,
                                 const std::map<std::string, std::string>& stepVariables);

 private:
  std::filesystem::path writeValueFile(const std::string& value);

  std::optional<std::filesystem::path> folder_;
  int files_ = 0;
};

}  // namespace zivuzove
