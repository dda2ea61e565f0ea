// A key combination for a system-wide hot key: the virtual key code of the Mac
// keyboard and a Carbon modifier mask. The global-hot-key trigger of a workflow
// carries the same two numbers; TarnGlobalHotkeyManager registers it.
#pragma once

#include "Platform/Input/CarbonKeyCodes.hpp"
#include "Platform/Json/JsonFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarnkit {

struct TarnHotkeyDescriptor {
  // Carbon modifier bits.
  static constexpr std::uint32_t commandModifier = platform::CarbonKeyCodes::commandKey;  // 256
  static constexpr std::uint32_t shiftModifier = platform::CarbonKeyCodes::shiftKey;      // 512
  static constexpr std::uint32_t optionModifier = platform::CarbonKeyCodes::optionKey;    // 2048
  static constexpr std::uint32_t controlModifier = platform::CarbonKeyCodes::controlKey;  // 4096

  static constexpr std::uint32_t cmdShiftFlag = commandModifier | shiftModifier;    // 768
  static constexpr std::uint32_t cmdOptionFlag = commandModifier | optionModifier;  // 2304

  std::uint32_t keyCode = 0;
  std::uint32_t carbonModifiers = 0;

  friend bool operator==(const TarnHotkeyDescriptor&, const TarnHotkeyDescriptor&) = default;

  // {"carbonModifiers": …, "keyCode": …}; both keys required when decoding.
  platform::Json toJSON() const;
  static TarnHotkeyDescriptor fromJSON(const platform::Json& json);
};

}  // namespace tarnkit

template <>
struct std::hash<tarnkit::TarnHotkeyDescriptor> {
  std::size_t operator()(const tarnkit::TarnHotkeyDescriptor& d) const noexcept {
    return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(d.keyCode) << 32 | d.carbonModifiers);
  }
};
