// Posting one signal on the session bus by speaking the D-Bus wire protocol over
// the bus's Unix socket: connect, authenticate as ourselves, say Hello, send the
// signal, and wait for the bus to answer a Ping sent after it, so that the signal
// has been routed before we return. A command that posts one notice and exits
// spends a fraction of what loading GIO and setting up its connection costs.
// Used by DistributedNotificationCenter::post, which falls back to GIO when this
// is refused. Blocking, for busAnswerLimit at most; safe from any thread; no
// state between calls.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace platform {

// How long a bus exchange may take in all: connecting, authenticating, saying
// Hello and, with GIO, making the connection. A bus that takes longer (a stale
// socket whose daemon is stuck, one that accepts and never answers) counts as
// none.
inline constexpr std::chrono::milliseconds busAnswerLimit{5000};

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

enum class BusSignalPosting {
  posted,      // the bus took the signal (and answered the Ping after it, unless time ran out)
  refused,     // nothing the bus kept was sent: no bus listens there, or it speaks otherwise
  unanswered,  // the bus did not answer within busAnswerLimit, or `stop` came first; nothing was posted
};

// Posts the signal within busAnswerLimit; `stop` ends the wait for the bus
// sooner. Another way of reaching the same bus is worth trying only when it was
// refused: a bus that does not answer would keep any other way waiting too.
BusSignalPosting postBusSignal(const std::string& socketAddress, const BusSignal& signal, std::stop_token stop = {});

}  // namespace platform
