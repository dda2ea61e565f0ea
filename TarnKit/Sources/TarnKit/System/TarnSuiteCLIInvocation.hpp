// A sibling's command-line tool run: which app's tool and the arguments it gets,
// each handed over as its own argv entry, never through a shell. Built from a
// pending command by the invocation table in forCommand(), which the
// command-line bridge exposes as TarnSuiteCLIBridge::invocation.
#pragma once

#include "TarnKit/System/TarnSuiteApp.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarnkit {

struct TarnSuiteCommandEnvelope;

struct TarnSuiteCLIInvocation {
  TarnSuiteApp targetApp;
  std::vector<std::string> arguments;

  friend bool operator==(const TarnSuiteCLIInvocation&, const TarnSuiteCLIInvocation&) = default;

  // The tool run that carries out `command`, from its kind, target process id,
  // target name and payload; none when the kind has no tool form or a needed input
  // is missing. The target app comes from the kind, not from the command's own
  // target. Touches no file and runs nothing.
  static std::optional<TarnSuiteCLIInvocation> forCommand(const TarnSuiteCommandEnvelope& command);
};

}  // namespace tarnkit
