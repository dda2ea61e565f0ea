// The outcome of one poll of a device-code sign-in: approved with the account
// token, or still pending, asked to slow down, denied or expired.
#pragma once

#include <string>
#include <variant>

namespace tarnkit {

struct TarnDevicePollApproved {
  std::string token;
  friend bool operator==(const TarnDevicePollApproved&, const TarnDevicePollApproved&) = default;
};
struct TarnDevicePollPending {
  friend bool operator==(const TarnDevicePollPending&, const TarnDevicePollPending&) = default;
};
struct TarnDevicePollSlowDown {
  friend bool operator==(const TarnDevicePollSlowDown&, const TarnDevicePollSlowDown&) = default;
};
struct TarnDevicePollDenied {
  friend bool operator==(const TarnDevicePollDenied&, const TarnDevicePollDenied&) = default;
};
struct TarnDevicePollExpired {
  friend bool operator==(const TarnDevicePollExpired&, const TarnDevicePollExpired&) = default;
};

using TarnDevicePollResult = std::variant<TarnDevicePollApproved, TarnDevicePollPending, TarnDevicePollSlowDown,
                                          TarnDevicePollDenied, TarnDevicePollExpired>;

}  // namespace tarnkit
