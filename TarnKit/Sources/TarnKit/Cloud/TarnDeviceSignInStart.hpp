// The gateway's answer to the start of a device-code sign-in: the codes, the
// page where the user enters the code, and how long and how often to poll.
#pragma once

#include "Platform/Json/JsonFwd.hpp"

#include <cstdint>
#include <string>

namespace tarnkit {

struct TarnDeviceSignInStart {
  std::string deviceCode;  // polled with, never shown
  std::string userCode;
  std::string verificationURI;
  std::string verificationURIComplete;
  std::int64_t expiresIn = 0;  // seconds
  std::int64_t interval = 0;   // seconds between polls

  // Every key is required.
  static TarnDeviceSignInStart fromJSON(const platform::Json& json);
  platform::Json toJSON() const;

  friend bool operator==(const TarnDeviceSignInStart&, const TarnDeviceSignInStart&) = default;
};

}  // namespace tarnkit
