/*
 * Turns a hot key into a JSON object of two numbers and back; decoding uses required reads for
 * both, so a half-filled object yields no descriptor.
 */
#include "TarnKit/System/TarnHotkeyDescriptor.hpp"

#include "Platform/Json/Json.hpp"

namespace tarnkit {

platform::Json TarnHotkeyDescriptor::toJSON() const {
  return platform::Json{{"keyCode", keyCode}, {"carbonModifiers", carbonModifiers}};
}

TarnHotkeyDescriptor TarnHotkeyDescriptor::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  return TarnHotkeyDescriptor{.keyCode = r.required<std::uint32_t>("keyCode"),
                              .carbonModifiers = r.required<std::uint32_t>("carbonModifiers")};
}

}  // namespace tarnkit
