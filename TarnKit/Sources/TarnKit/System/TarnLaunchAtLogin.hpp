// Whether the app starts when the user logs in: the app's login item, which on
// this system is its XDG autostart entry (see platform::LoginItem). The suite's
// apps offer it in their settings; the workflow engine does not use it.
#pragma once

namespace tarnkit {

struct TarnLaunchAtLogin {
  // True only while the login item is in place and enabled.
  static bool isEnabled();
  // Puts the login item in place (true) or removes it (false); whether that
  // succeeded. A failure is not raised.
  static bool setEnabled(bool enabled);
};

}  // namespace tarnkit
