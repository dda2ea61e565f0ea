#include "ZivuZoveCore/Engine/FlowShellFamily.hpp"

#include <filesystem>
#include <string>
#include <utility>

namespace zivuzove {
namespace {

// Shell names as installed; a link or a copy under one of these names counts.
std::optional<FlowShellFamily> familyNamed(std::string_view name) {
  using Family = FlowShellFamily;
  static const std::pair<std::string_view, Family> names[] = {
      {"bash", Family::bash},        {"rbash", Family::bash},  {"zsh", Family::zsh},   {"rzsh", Family::zsh},
      {"zsh5", Family::zsh},         {"ksh93", Family::ksh93}, {"ksh", Family::ksh93}, {"rksh93", Family::ksh93},
      {"rksh", Family::ksh93},       {"mksh", Family::mksh},   {"lksh", Family::mksh}, {"pdksh", Family::mksh},
      {"mksh-static", Family::mksh}, {"posh", Family::posh},   {"yash", Family::yash}, {"dash", Family::dash},
      {"ash", Family::ash},          {"sh", Family::sh},
  };
  for (const auto& [known, family] : names) {
    if (name == known) return family;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FlowShellFamily> flowShellFamily(std::string_view shellPath) {
  namespace fs = std::filesystem;
  const fs::path given{std::string(shellPath)};
  std::error_code error;
  const fs::path resolved = fs::canonical(given, error);
  const std::string name = (error ? given : resolved).filename().string();
  if (name == "busybox") {
    // Busybox runs the applet named by the path it was started as.
    const std::string applet = given.filename().string();
    if (applet == "sh" || applet == "ash" || applet == "hush") return FlowShellFamily::ash;
    return std::nullopt;
  }
  // A generic "sh" that is a link to a known shell is that shell.
  return familyNamed(name);
}

}  // namespace zivuzove
