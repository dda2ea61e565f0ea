// System-wide hot keys: key combinations that reach this program whichever window
// has the keyboard. The stand-in for an application-wide hot-key service: a
// combination is registered with an identifier (a four-character signature and a
// number), and every press of it is offered to the program's installed event
// handlers, newest first, until one of them handles it. The kit's hot-key manager
// is the caller.
//
// Backed by one X11 connection per process, opened on the first registration: a
// combination is grabbed with XGrabKey on the root window, once for every state of
// Caps Lock and Num Lock, so that those locks do not hide it. The connection's
// events come in through its file descriptor, watched by a source on the GLib main
// context, so handlers run on the main queue's thread while it runs, inside the
// dispatch of the event. Without a display, or in a Wayland session (where X
// clients cannot grab keys of other programs), every registration is refused.
//
// Threads: everything here is for the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace platform::GlobalHotKeys {

// Who registered a hot key (a four-character code such as 'TARN') and its number.
struct HotKeyID {
  std::uint32_t signature = 0;
  std::uint32_t id = 0;
  friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
};

// A four-character code as one number, first character in the highest byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// A handler's answer: `notHandled` offers the event to the next handler.
enum class EventStatus : std::int32_t { handled = 0, notHandled = -9874 };

// Why a combination could not be registered (no display, an unknown key or
// modifier, a combination this program or another one already holds).
class HotKeyRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One registered combination. Destroying it releases the grab.
class HotKey {
 public:
  ~HotKey();
  HotKey(const HotKey&) = delete;
  HotKey& operator=(const HotKey&) = delete;
  const HotKeyID& id() const { return id_; }
  // Tells this registration apart from every other of the process, also one that
  // another component made with the same identifier.
  std::uint64_t registration() const { return token_; }

 private:
  friend std::unique_ptr<HotKey> registerHotKey(std::uint32_t, std::uint32_t, HotKeyID);
  HotKey(std::uint64_t token, HotKeyID id) : token_(token), id_(id) {}
  std::uint64_t token_;
  HotKeyID id_;
};

// Registers the combination of a Mac virtual key code and a Carbon modifier mask
// (see CarbonKeyCodes). Throws HotKeyRefused.
std::unique_ptr<HotKey> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers, HotKeyID id);

// A press of a registered hot key.
struct HotKeyEvent {
  HotKeyID id;
  std::uint64_t registration = 0;  // HotKey::registration() of the pressed hot key
};

// Called for each press of a hot key; holding a key down counts as one press.
using EventHandler = std::function<EventStatus(const HotKeyEvent&)>;

// An installed event handler. Destroying it removes the handler.
class InstalledHandler {
 public:
  ~InstalledHandler();
  InstalledHandler(const InstalledHandler&) = delete;
  InstalledHandler& operator=(const InstalledHandler&) = delete;

 private:
  friend std::unique_ptr<InstalledHandler> installEventHandler(EventHandler);
  explicit InstalledHandler(std::uint64_t token) : token_(token) {}
  std::uint64_t token_;
};

std::unique_ptr<InstalledHandler> installEventHandler(EventHandler handler);

}  // namespace platform::GlobalHotKeys
