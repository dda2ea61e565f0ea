// Checks of the privacy permissions that some suite apps need, and the way to the
// matching settings pane. This system has no such permissions or panes: a program
// is never granted one, and there is nothing to open, so the checks answer false
// and opening does nothing. The settings addresses stay as they are for callers
// that show them (see TarnSystemPermissionKind).
#pragma once

#include "TarnKit/System/TarnSystemPermissionKind.hpp"

namespace tarnkit {

struct TarnPermissionCenter {
  // Whether the app may control the computer through accessibility; with `prompt`
  // the system may ask the user first. Always false here.
  static bool isAccessibilityGranted(bool prompt);
  // Whether the app may record the screen, asking nothing. Always false here.
  static bool isScreenRecordingGranted();
  // Opens the kind's settings pane. Does nothing here.
  static void openSystemSettings(TarnSystemPermissionKind kind);
};

}  // namespace tarnkit
