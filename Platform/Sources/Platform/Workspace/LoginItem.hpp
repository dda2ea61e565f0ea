// The running program's login item, the stand-in for the system's login-item
// service: an XDG autostart entry, "<config>/autostart/<identifier>.desktop",
// named by the main bundle's identifier, which the desktop session reads at login
// and starts the program from. The kit's launch-at-login switch calls it.
#pragma once

#include <filesystem>

namespace platform::LoginItem {

// Where the running program's autostart entry lives.
std::filesystem::path entryPath();

// Whether the entry exists and the session will start it: a desktop entry that is
// neither hidden nor switched off.
bool isRegistered();

// Writes the entry (atomically) so that the program starts at login. Throws
// std::system_error when it cannot be written.
void registerMainApp();

// Removes the entry; an entry that is not there already counts as removed. Throws
// std::system_error when it cannot be removed.
void unregisterMainApp();

}  // namespace platform::LoginItem
