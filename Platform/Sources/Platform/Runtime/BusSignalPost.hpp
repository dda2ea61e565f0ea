// Posting one signal on the session bus by speaking the D-Bus wire protocol over
// the bus's Unix socket: connect, authenticate as ourselves, say Hello, send the
// signal, and wait for the bus to answer a Ping sent after it, so that the signal
// has been routed before we return. A command that posts one notice and exits
// spends a fraction of what loading GIO and setting up its connection costs.
// Used by DistributedNotificationCenter::post, which falls back to GIO whenever
// this returns false. Blocking; safe from any thread; no state between calls.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct BusSignal {
  std::string path;
  std::string interface;
  std::string member;
  std::string first;  // the two string arguments, signature "ss"
  std::string second;
};

// The session bus's Unix socket address, from DBUS_SESSION_BUS_ADDRESS or the
// runtime folder's "bus", as "path" or, for an abstract socket, "\0name"; none
// when there is no bus or it is reached some other way.
std::optional<std::string> sessionBusSocket();

// The socket "bus" in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// cache folder, as GLib has it), when it exists: where the session bus listens
// when DBUS_SESSION_BUS_ADDRESS does not say.
std::optional<std::string> runtimeBusSocket();

// True when the bus routed the signal; false, having sent nothing the bus kept,
// when it could not be posted this way.
bool postBusSignal(const std::string& socketAddress, const BusSignal& signal);

}  // namespace platform
