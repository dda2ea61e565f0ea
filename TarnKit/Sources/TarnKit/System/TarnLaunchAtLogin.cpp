/*
 * Reduces the login-item calls to booleans: a std::system_error while placing or removing the item
 * becomes false, and other exceptions reach the caller.
 */
#include "TarnKit/System/TarnLaunchAtLogin.hpp"

#include "Platform/Workspace/LoginItem.hpp"

#include <system_error>

namespace tarnkit {

bool TarnLaunchAtLogin::isEnabled() { return platform::LoginItem::isRegistered(); }

bool TarnLaunchAtLogin::setEnabled(bool enabled) {
  try {
    if (enabled) {
      platform::LoginItem::registerMainApp();
    } else {
      platform::LoginItem::unregisterMainApp();
    }
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace tarnkit
