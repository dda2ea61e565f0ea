#include "TarnKit/System/TarnGlobalHotkeyManager.hpp"

#include "Platform/Runtime/MainQueue.hpp"

#include <limits>

namespace tarnkit {

namespace hotkeys = platform::GlobalHotKeys;

struct TarnGlobalHotkeyManager::State {
  std::uint32_t nextID = 1;
  bool idsUsedUp = false;  // the last id has been taken
  std::map<std::uint32_t, std::unique_ptr<hotkeys::HotKey>> hotKeyRefs;
  std::map<std::uint32_t, Action> handlers;
};

// The event handler: `manager` is its user data, `event` the press. A hot key of
// another signature, or one of the kit's that another manager registered (every
// manager counts its ids from 1), is left to the handler of whoever holds it.
hotkeys::EventStatus TarnGlobalHotkeyManager::handlePress(const std::weak_ptr<State>& manager,
                                                          const hotkeys::HotKeyEvent* event) {
  auto state = manager.lock();
  if (event == nullptr || !state) return hotkeys::EventStatus::notHandled;
  if (event->id.signature != tarnHotkeySignature) return hotkeys::EventStatus::notHandled;
  auto held = state->hotKeyRefs.find(event->id.id);
  if (held == state->hotKeyRefs.end() || held->second->registration() != event->registration) {
    return hotkeys::EventStatus::notHandled;
  }
  platform::MainQueue::post([manager, id = event->id.id] {
    auto state = manager.lock();
    if (!state) return;
    auto it = state->handlers.find(id);
    if (it == state->handlers.end()) return;
    const auto action = it->second;  // the action may unregister itself
    action();
  });
  return hotkeys::EventStatus::handled;
}

TarnGlobalHotkeyManager::TarnGlobalHotkeyManager() : state_(std::make_shared<State>()) {
  eventHandlerRef_ =
      hotkeys::installEventHandler([manager = std::weak_ptr<State>(state_)](const hotkeys::HotKeyEvent& event) {
        return handlePress(manager, &event);
      });
}

TarnGlobalHotkeyManager::~TarnGlobalHotkeyManager() {
  unregisterAll();
  eventHandlerRef_.reset();
}

std::optional<std::uint32_t> TarnGlobalHotkeyManager::registerHotkey(const TarnHotkeyDescriptor& descriptor,
                                                                     Action action) {
  if (state_->idsUsedUp) return std::nullopt;
  const std::uint32_t id = state_->nextID;
  if (id == std::numeric_limits<std::uint32_t>::max()) {
    state_->idsUsedUp = true;
  } else {
    ++state_->nextID;
  }
  std::unique_ptr<hotkeys::HotKey> ref;
  try {
    ref = hotkeys::registerHotKey(descriptor.keyCode, descriptor.carbonModifiers,
                                  {.signature = tarnHotkeySignature, .id = id});
  } catch (const hotkeys::HotKeyRefused&) {
    return std::nullopt;
  }
  state_->hotKeyRefs.emplace(id, std::move(ref));
  state_->handlers.emplace(id, std::move(action));
  return id;
}

void TarnGlobalHotkeyManager::unregister(std::uint32_t id) {
  state_->hotKeyRefs.erase(id);
  state_->handlers.erase(id);
}

void TarnGlobalHotkeyManager::unregisterAll() {
  state_->hotKeyRefs.clear();
  state_->handlers.clear();
}

}  // namespace tarnkit
