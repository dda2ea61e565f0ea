// The privacy permissions a suite app may need, each with the address of its pane
// in the system settings. TarnPermissionCenter checks two of them and opens the
// panes.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarnkit {

enum class TarnSystemPermissionKind { accessibility, screenRecording, systemAudio };

// The raw value, which is also the kind's identity.
std::string_view id(TarnSystemPermissionKind kind);

// The address of the kind's settings pane; none if its text is not a URL.
std::optional<std::string> settingsURL(TarnSystemPermissionKind kind);

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnSystemPermissionKind> {
  static constexpr std::pair<tarnkit::TarnSystemPermissionKind, std::string_view> table[] = {
      {tarnkit::TarnSystemPermissionKind::accessibility, "accessibility"},
      {tarnkit::TarnSystemPermissionKind::screenRecording, "screenRecording"},
      {tarnkit::TarnSystemPermissionKind::systemAudio, "systemAudio"},
  };
};
