/*
 * Gets values to a child process when they may be too long for its environment. For a POSIX shell,
 * short values go into the environment, while longer ones are written to files in a private
 * temporary folder and read back by a preamble put before the script. Other interpreters get no
 * files, so a value must fit or be unused. The folder is made on first need and removed with the
 * channel, which must therefore outlive the shell's reading of it.
 */
#include "ZivuZoveCore/Engine/FlowShellValueChannel.hpp"

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowShellQuoting.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;

std::size_t entryBytes(const std::string& name, const std::string& value) {
  return name.size() + 1 + value.size() + 1;  // "NAME=value" and its NUL
}

// Names are spliced unquoted into the preamble, so only ASCII letters, digits and underscores
// pass, with no leading digit: "A1" passes, "1A" does not.
bool isShellName(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The program that copies a file to standard output, found where Debian and
// other systems keep it, so that a step's own PATH does not matter.
std::string catProgram() {
  for (const char* path : {"/usr/bin/cat", "/bin/cat"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "cat";
}

// The empty name in the error marks the script itself as too large; the added byte is its NUL.
void checkScript(const std::string& script) {
  if (script.size() + 1 > FlowShellValueChannel::maxStringBytes) {
    throw FlowExecutionError::shellValueTooLarge("", script.size() + 1);
  }
}

}  // namespace

// Failure to remove the folder is ignored, since a destructor must not throw for it.
FlowShellValueChannel::~FlowShellValueChannel() {
  if (!folder_) return;
  std::error_code ignored;
  fs::remove_all(*folder_, ignored);
}

fs::path FlowShellValueChannel::writeValueFile(const std::string& value) {
  if (!folder_) {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "zivuzove-values-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "Could not create a folder for the step's values");
    }
    // mkdtemp has by now replaced the X's in the pattern with the name it created.
    folder_ = pattern;
  }
  const fs::path path = *folder_ / std::to_string(++files_);
  // Only the owner can read the file, an existing one is never reused, and the descriptor does not
  // leak into a child.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Could not write " + path.string());
  std::size_t written = 0;
  while (written < value.size()) {
    ssize_t n = ::write(fd, value.data() + written, value.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(), "Could not write " + path.string());
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

FlowShellValueChannel::Prepared FlowShellValueChannel::forPOSIXShell(const std::string& script,
                                                                     std::map<std::string, std::string> variables) {
  Prepared prepared;
  std::string preamble;
  std::size_t exported = 0;
  bool newlineDefined = false;
  const std::string cat = flowShellSingleQuoted(catProgram());
  for (auto& [name, value] : variables) {
    const std::size_t bytes = entryBytes(name, value);
    if (bytes <= inlineLimit) {
      prepared.environment.emplace(name, std::move(value));
      continue;
    }
    if (!isShellName(name)) throw FlowExecutionError::shellValueTooLarge(name, bytes);
    // An inherited variable of the name is unset first, so that the value is not
    // exported unless it fits. "$(…)" drops trailing line breaks, which are put
    // back one by one (cutting a marker off a long value costs seconds in bash).
    const std::string file = flowShellSingleQuoted(writeValueFile(value).string());
    // If cat fails, the shell exits with 125 before any of the script runs with a missing value.
    preamble += "unset " + name + "; " + name + "=$(" + cat + " -- " + file + ") || exit 125; ";
    // For "a\n\n" the last text is at 0, so 3 - 1 = 2 breaks are restored; a value of line breaks
    // alone restores its full size.
    const std::size_t lastText = value.find_last_not_of('\n');
    const std::size_t breaks = value.size() - (lastText == std::string::npos ? 0 : lastText + 1);
    if (breaks > 0) {
      // The dot shields the line break from being dropped by the substitution and is then cut off.
      if (!newlineDefined) preamble += "ZIVUZOVE_NL_=$(printf '\\n.'); ZIVUZOVE_NL_=${ZIVUZOVE_NL_%.}; ";
      newlineDefined = true;
      std::string tail;
      for (std::size_t k = 0; k < breaks; ++k) tail += "$ZIVUZOVE_NL_";
      preamble += name + "=\"$" + name + tail + "\"; ";
    }
    // A value over either limit stays a plain shell variable, which the script sees but its child
    // programs do not. The budget counts only values read from files.
    if (bytes <= maxStringBytes && exported + bytes <= exportBudget) {
      exported += bytes;
      preamble += "export " + name + "; ";
    }
  }
  if (newlineDefined) preamble += "unset ZIVUZOVE_NL_; ";
  // On the script's first line, so that the shell's line numbers stay the script's.
  prepared.script = preamble + script;
  // Checked after joining, as the preamble counts towards the limit too.
  checkScript(prepared.script);
  return prepared;
}

FlowShellValueChannel::Prepared FlowShellValueChannel::forInterpreter(
    const std::string& script, std::map<std::string, std::string> variables,
    const std::map<std::string, std::string>& stepVariables) {
  checkScript(script);
  Prepared prepared{.script = script, .environment = {}};
  for (auto& [name, value] : variables) {
    const std::size_t bytes = entryBytes(name, value);
    if (bytes > maxStringBytes) {
      // A plain substring search: a longer name containing this one also counts as use, which errs
      // towards failing over silently dropping the value.
      const bool used = stepVariables.contains(name) || script.find(name) != std::string::npos;
      if (used) throw FlowExecutionError::shellValueTooLarge(name, bytes);
      continue;
    }
    prepared.environment.emplace(name, std::move(value));
  }
  return prepared;
}

}  // namespace zivuzove
