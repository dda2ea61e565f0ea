// The key combinations of the system-wide hot keys as apps name them (a virtual
// key code of the Mac keyboard and a Carbon modifier mask), translated to what an
// X server understands: a key symbol and an X modifier mask. The hot-key grabber
// uses it; a code or modifier bit it does not know has no translation, so that a
// combination is refused instead of being grabbed as some other key.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::CarbonKeyCodes {

// Carbon modifier bits a hot key may carry.
inline constexpr std::uint32_t commandKey = 256;
inline constexpr std::uint32_t shiftKey = 512;
inline constexpr std::uint32_t optionKey = 2048;
inline constexpr std::uint32_t controlKey = 4096;

// The X key symbol (an X11 KeySym) for a virtual key code; none for a code that
// names no key, a modifier key on its own, or a key with no counterpart on PC
// keyboards.
std::optional<unsigned long> keysym(std::uint32_t keyCode);

// The X modifier mask for a Carbon mask: command is Mod4 (the Super key), option
// is Mod1 (Alt), shift and control are themselves. None when the mask holds any
// other bit.
std::optional<unsigned int> xModifiers(std::uint32_t carbonModifiers);

}  // namespace platform::CarbonKeyCodes
