// Makes this program a running application that others can reach on the session
// bus: it owns its reverse-DNS identifier as a bus name and answers
// org.freedesktop.Application.Activate at the object path that name maps to.
// The app launcher claims it at start; a second start of the same app finds the
// name taken and asks the first to come forward instead (RunningApplications::
// activate). The name is given back when the object is destroyed, or by the bus
// when the process ends.
//
// Made, used and destroyed on the main thread: Activate calls arrive through the
// main context, like everything else of the main queue.
#pragma once

#include <functional>
#include <string>
#include <string_view>

typedef struct _GDBusNodeInfo GDBusNodeInfo;

namespace platform {

// The freedesktop rule from bus name to object path: dots become slashes, and
// dashes, which object paths do not allow, underscores. "com.example.My-App"
// gives "/com/example/My_App".
std::string applicationObjectPath(std::string_view applicationID);

class ApplicationBusName {
 public:
  enum class Claim {
    owned,           // this process answers for the identifier
    alreadyRunning,  // another connection owns it: the app runs elsewhere
    unavailable,     // no session bus, the identifier is no well-known bus name,
                     // or the bus gave no answer to the claim
  };

  // Claims `applicationID` without queueing for it; `onActivate` is called for
  // each Activate while the name is owned.
  ApplicationBusName(std::string applicationID, std::function<void()> onActivate);
  ~ApplicationBusName();
  ApplicationBusName(const ApplicationBusName&) = delete;
  ApplicationBusName& operator=(const ApplicationBusName&) = delete;

  Claim claim() const { return claim_; }
  const std::string& applicationID() const { return applicationID_; }

 private:
  std::string applicationID_;
  std::function<void()> onActivate_;
  Claim claim_ = Claim::unavailable;
  GDBusNodeInfo* info_ = nullptr;
  unsigned registration_ = 0;
};

}  // namespace platform
