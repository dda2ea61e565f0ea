/*
 * Answers every permission check with a constant false and ignores requests to open settings.
 */
#include "TarnKit/System/TarnPermissionCenter.hpp"

namespace tarnkit {

bool TarnPermissionCenter::isAccessibilityGranted(bool) { return false; }

bool TarnPermissionCenter::isScreenRecordingGranted() { return false; }

void TarnPermissionCenter::openSystemSettings(TarnSystemPermissionKind) {}

}  // namespace tarnkit
