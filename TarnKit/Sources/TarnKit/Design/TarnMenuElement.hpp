// The declarative pieces of the main menu a host app describes: items, dividers
// and on-demand submenus, its own top-level menus and the Edit actions it takes
// over. TarnAppMenuController turns them into menus. Every callback runs on the
// main thread, at the moment its menu opens or its item is chosen.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarnkit {

// Modifier masks of a key equivalent, with the platform's traditional bit values.
using TarnModifierFlags = std::uint32_t;
namespace TarnModifier {
inline constexpr TarnModifierFlags none = 0;
inline constexpr TarnModifierFlags shift = 0x20000;
inline constexpr TarnModifierFlags control = 0x40000;
inline constexpr TarnModifierFlags option = 0x80000;
inline constexpr TarnModifierFlags command = 0x100000;
}  // namespace TarnModifier

using TarnTitleProvider = std::function<std::string()>;
using TarnFlagProvider = std::function<bool()>;
using TarnMenuAction = std::function<void()>;

struct TarnMenuElement;
using TarnMenuElementList = std::vector<TarnMenuElement>;

struct TarnMenuItem {
  TarnTitleProvider title{};
  std::string keyEquivalent{};  // empty: no shortcut
  TarnModifierFlags modifiers = TarnModifier::command;
  TarnFlagProvider isEnabled{};  // absent: enabled
  TarnFlagProvider isHidden{};   // absent: visible
  bool skipWhenEditingText = false;
  TarnMenuAction action{};
};

struct TarnMenuDivider {
  TarnFlagProvider isHidden{};
};

struct TarnSubmenu {
  TarnTitleProvider title{};
  std::function<TarnMenuElementList()> items{};  // run each time the submenu opens
};

struct TarnMenuElement : std::variant<TarnMenuItem, TarnMenuDivider, TarnSubmenu> {
  using variant::variant;

  // The language chooser: "System Language (…)", a divider, then every language
  // by English name; the active choice carries "✓ " in its title.
  static TarnMenuElement languageSubmenu(std::function<TarnLanguage()> current,
                                         std::function<void(TarnLanguage)> onSelect);
};

struct TarnCustomMenu {
  TarnCustomMenu(TarnTitleProvider title, TarnMenuElementList elements)
      : title(std::move(title)), elements(std::move(elements)) {}
  TarnCustomMenu(std::string fixedTitle, TarnMenuElementList elements)
      : title([t = std::move(fixedTitle)] { return t; }), elements(std::move(elements)) {}

  TarnTitleProvider title{};
  TarnMenuElementList elements{};
};

// Host replacements of the standard Edit actions; each one present replaces its
// item. A `canUndo` or `canRedo` without its action is ignored.
struct TarnEditMenuOverrides {
  TarnMenuAction undo{};
  TarnFlagProvider canUndo{};
  TarnMenuAction redo{};
  TarnFlagProvider canRedo{};
  TarnMenuAction cut{};
  TarnMenuAction copy{};
  TarnMenuAction paste{};
  TarnMenuAction duplicate{};
  TarnMenuAction selectAll{};
};

}  // namespace tarnkit
