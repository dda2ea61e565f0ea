#include "Platform/Input/CarbonKeyCodes.hpp"

#include <gtest/gtest.h>
// After GoogleTest, whose own names X's macros (None) would replace.
#include <X11/X.h>
#include <X11/keysym.h>

namespace platform {
namespace {

TEST(CarbonKeyCodes, KeyCodesNameTheKeysOfTheSamePlace) {
  const struct {
    std::uint32_t keyCode;
    unsigned long keysym;
  } cases[] = {
      {0x00, XK_a},         {0x28, XK_k},         {0x06, XK_z},        {0x1D, XK_0},     {0x12, XK_1},
      {0x17, XK_5},         {0x16, XK_6},         {0x24, XK_Return},   {0x31, XK_space}, {0x35, XK_Escape},
      {0x33, XK_BackSpace}, {0x75, XK_Delete},    {0x7A, XK_F1},       {0x63, XK_F3},    {0x6F, XK_F12},
      {0x5A, XK_F20},       {0x52, XK_KP_0},      {0x4C, XK_KP_Enter}, {0x7B, XK_Left},  {0x7E, XK_Up},
      {0x32, XK_grave},     {0x2A, XK_backslash},
  };
  for (const auto& c : cases) EXPECT_EQ(CarbonKeyCodes::keysym(c.keyCode), c.keysym) << c.keyCode;
}

TEST(CarbonKeyCodes, CodesWithoutAKeyHaveNoSymbol) {
  // 0x34 names no key; 0x37 and 0x38 are Command and Shift themselves; 0x0A is
  // the ISO key that PC keyboards lack; 0x39 is Caps Lock.
  for (std::uint32_t code : {0x34u, 0x37u, 0x38u, 0x0Au, 0x39u, 0x80u, 0xFFFFFFFFu}) {
    EXPECT_EQ(CarbonKeyCodes::keysym(code), std::nullopt) << code;
  }
}

TEST(CarbonKeyCodes, ModifierMasksMapBitByBitAndRefuseUnknownBits) {
  using namespace CarbonKeyCodes;
  EXPECT_EQ(xModifiers(0), 0u);
  EXPECT_EQ(xModifiers(commandKey), unsigned{Mod4Mask});
  EXPECT_EQ(xModifiers(shiftKey), unsigned{ShiftMask});
  EXPECT_EQ(xModifiers(optionKey), unsigned{Mod1Mask});
  EXPECT_EQ(xModifiers(controlKey), unsigned{ControlMask});
  EXPECT_EQ(xModifiers(768), unsigned{Mod4Mask | ShiftMask});
  EXPECT_EQ(xModifiers(2304), unsigned{Mod4Mask | Mod1Mask});
  // Caps Lock (1024), the right-hand modifiers and stray bits are no hot-key modifiers.
  for (std::uint32_t mask : {1024u, 8192u, 16384u, 32768u, 1u, 128u, 768u | 1024u}) {
    EXPECT_EQ(xModifiers(mask), std::nullopt) << mask;
  }
}

}  // namespace
}  // namespace platform
