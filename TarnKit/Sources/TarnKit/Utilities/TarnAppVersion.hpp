// The running application's version as its bundle declares it, with the display
// forms the apps show. The command line's version line, the workflow export, the
// credits gateway's app header and the runtime log all read it.
#pragma once

#include "Platform/Foundation/Bundle.hpp"
#include "TarnKit/Utilities/TarnSemVer.hpp"

#include <optional>
#include <string>

namespace tarnkit {

struct TarnAppVersion {
  std::string shortVersion;  // marketing version, "1.4.2"
  std::string buildNumber;   // build, "57"

  // Reads the bundle's short version and build, trimmed; a missing or blank value
  // is replaced by its fallback exactly as passed. Never fails.
  static TarnAppVersion current(const platform::Bundle& bundle = platform::Bundle::main(),
                                const std::string& fallbackVersion = "1.0.0", const std::string& fallbackBuild = "100");

  std::string tag() const;              // "v1.4.2"
  std::string detailedDisplay() const;  // "v1.4.2 (57)"
  std::optional<TarnSemVer> semVer() const;

  friend bool operator==(const TarnAppVersion&, const TarnAppVersion&) = default;
};

}  // namespace tarnkit
