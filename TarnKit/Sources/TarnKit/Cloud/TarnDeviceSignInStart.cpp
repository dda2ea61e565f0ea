/*
 * Maps the device-code sign-in answer between JSON and its struct. Reading goes through one
 * JsonReader that demands all six keys, so an answer lacking one never becomes a half-filled
 * value.
 */
#include "TarnKit/Cloud/TarnDeviceSignInStart.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {

TarnDeviceSignInStart TarnDeviceSignInStart::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return TarnDeviceSignInStart{
      .deviceCode = r.required<std::string>("device_code"),
      .userCode = r.required<std::string>("user_code"),
      .verificationURI = r.required<std::string>("verification_uri"),
      .verificationURIComplete = r.required<std::string>("verification_uri_complete"),
      .expiresIn = r.required<std::int64_t>("expires_in"),
      .interval = r.required<std::int64_t>("interval"),
  };
}

// Writes the same six snake_case keys that fromJSON reads, so a key renamed on one side must be
// renamed on the other.
platform::Json TarnDeviceSignInStart::toJSON() const {
  return platform::Json{{"device_code", deviceCode},
                        {"user_code", userCode},
                        {"verification_uri", verificationURI},
                        {"verification_uri_complete", verificationURIComplete},
                        {"expires_in", expiresIn},
                        {"interval", interval}};
}

}  // namespace tarnkit
