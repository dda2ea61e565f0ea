// The process's own connection to the user's session bus, shared by the
// distributed notification centre and the running-application requests. It is a
// private connection (closing it never ends the process) made on first use; when
// there is no session bus it is null and stays null, and callers then quietly do
// nothing. A bus that would have to be auto-launched counts as none, so that a
// command-line program never starts a bus daemon by posting a notice; so does one
// that does not let the connection be made within busAnswerLimit
// (BusSignalPost.hpp).
#pragma once

typedef struct _GDBusConnection GDBusConnection;

namespace platform {

class SessionBus {
 public:
  // Null when there is no session bus; safe from any thread.
  static GDBusConnection* connection();
  // The connection when one was already made, else null without making one.
  static GDBusConnection* connectionIfOpen();
};

}  // namespace platform
