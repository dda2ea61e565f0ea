/*
 * Maps each privacy permission to its raw value and to a settings address made of a fixed prefix
 * plus the kind's own pane name.
 */
#include "TarnKit/System/TarnSystemPermissionKind.hpp"

#include "Platform/Workspace/Workspace.hpp"

namespace tarnkit {

std::string_view id(TarnSystemPermissionKind kind) { return platform::rawValue(kind); }

std::optional<std::string> settingsURL(TarnSystemPermissionKind kind) {
  std::string text = "x-apple.systempreferences:com.apple.preference.security?";
  switch (kind) {
    case TarnSystemPermissionKind::accessibility: text += "Privacy_Accessibility"; break;
    case TarnSystemPermissionKind::screenRecording: text += "Privacy_ScreenCapture"; break;
    case TarnSystemPermissionKind::systemAudio: text += "Privacy_AudioCapture"; break;
  }
  // An address without a readable scheme yields no value, so callers must handle none.
  if (!platform::Workspace::urlScheme(text)) return std::nullopt;
  return text;
}

}  // namespace tarnkit
