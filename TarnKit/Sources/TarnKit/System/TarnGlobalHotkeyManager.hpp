// Registers system-wide hot keys and runs an action on the main queue when one is
// pressed. The trigger scheduler owns one for its lifetime: at every sync it
// unregisters all and registers each global-hot-key trigger again.
//
// Each hot key is registered with the identifier ("TARN", id). Ids start at 1 and
// only grow, also past a refused registration and past unregisterAll(), so an id
// never names two hot keys of one manager. The manager's event handler answers a
// press of a hot key it does not hold (another signature, or another manager's)
// "not handled", so that the handler of whoever registered it sees it; for its own
// hot keys it posts the action to the main queue and returns at once, so an action
// never runs inside the event dispatch. What it posts holds the manager weakly:
// after the manager is gone, a press still queued does nothing.
//
// Threads: main thread only. Actions run on the main queue.
#pragma once

#include "TarnKit/System/TarnHotkeyDescriptor.hpp"

#include "Platform/Input/GlobalHotKeys.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tarnkit {

// The signature of the kit's hot keys.
inline constexpr std::uint32_t tarnHotkeySignature = platform::GlobalHotKeys::fourCharCode("TARN");

class TarnGlobalHotkeyManager {
 public:
  using Action = std::function<void()>;

  // Installs the manager's event handler.
  TarnGlobalHotkeyManager();
  // Unregisters every hot key still held and removes the event handler.
  ~TarnGlobalHotkeyManager();
  TarnGlobalHotkeyManager(const TarnGlobalHotkeyManager&) = delete;
  TarnGlobalHotkeyManager& operator=(const TarnGlobalHotkeyManager&) = delete;

  // The new hot key's id, or none when the combination is refused: taken by
  // another program or by this one, a key code or modifier it does not know, no
  // X display, a Wayland session, or every id used up.
  std::optional<std::uint32_t> registerHotkey(const TarnHotkeyDescriptor& descriptor, Action action);

  // Removes the hot key and its action; an id the manager does not hold is ignored.
  void unregister(std::uint32_t id);

  // Removes every hot key and every action; ids are not reused afterwards.
  void unregisterAll();

 private:
  struct State;
  static platform::GlobalHotKeys::EventStatus handlePress(const std::weak_ptr<State>& manager,
                                                          const platform::GlobalHotKeys::HotKeyEvent* event);
  std::shared_ptr<State> state_;
  std::unique_ptr<platform::GlobalHotKeys::InstalledHandler> eventHandlerRef_;
};

}  // namespace tarnkit
