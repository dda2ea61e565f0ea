// The process's one X connection for hot keys, its grabs and its event handlers.
//
// X reports a refused grab (BadAccess: another client holds the combination) as an
// asynchronous error, so each registration grabs under a temporary error handler
// and waits for the server with XSync. A lost connection must not end the
// program, as Xlib's default would: the connection's exit handler only marks it
// broken, and it is closed at the next safe point; later registrations open a new
// one.
#include "Platform/Input/GlobalHotKeys.hpp"

#include "Platform/Input/CarbonKeyCodes.hpp"
#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/SharedLibrary.hpp"
#include "Platform/Runtime/Xlib.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::GlobalHotKeys {
namespace {

constexpr unsigned int hotKeyModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

bool waylandSession() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (wayland != nullptr && *wayland != '\0') || (type != nullptr && std::string_view(type) == "wayland");
}

// Collects the first X error of one display while alive; errors of any other
// display go on to the handler that was installed before.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) {
    trappedDisplay = display;
    errorCode = 0;
    previous = xlib().XSetErrorHandler(onError);
  }
  ~ErrorTrap() {
    xlib().XSetErrorHandler(previous);
    trappedDisplay = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has answered every request so far; the first error.
  int sync(Display* display) {
    xlib().XSync(display, False);
    return errorCode;
  }

 private:
  static int onError(Display* display, XErrorEvent* error) {
    if (display == trappedDisplay) {
      if (errorCode == 0) errorCode = error->error_code;
      return 0;
    }
    return previous != nullptr ? previous(display, error) : 0;
  }
  static inline Display* trappedDisplay = nullptr;
  static inline int errorCode = 0;
  static inline XErrorHandler previous = nullptr;
};

struct Grab {
  KeyCode keycode;
  unsigned int modifiers;
  HotKeyID id;
};

struct Handler {
  EventHandler function;
  bool installed = true;
};

class Center {
 public:
  // Grabs the combination; the token that names the grab. Throws HotKeyRefused.
  std::uint64_t add(std::uint32_t keyCode, std::uint32_t carbonModifiers, HotKeyID id);
  void remove(std::uint64_t token);

  std::uint64_t install(EventHandler handler) {
    const std::uint64_t token = nextToken_++;
    handlers_.emplace(token, std::make_shared<Handler>(Handler{std::move(handler)}));
    return token;
  }
  void uninstall(std::uint64_t token) {
    auto it = handlers_.find(token);
    if (it == handlers_.end()) return;
    it->second->installed = false;  // a delivery in progress skips it from now on
    handlers_.erase(it);
  }

  // The GLib source's side.
  bool hasQueuedEvents() const {
    return display_ != nullptr && !broken_ && xlib().XEventsQueued(display_, QueuedAlready) > 0;
  }
  void processEvents();
  void markBroken() { broken_ = true; }

 private:
  void connect();
  void disconnect();
  std::vector<unsigned int> lockVariants() const;
  void ungrab(const Grab& grab);
  void deliver(const XKeyEvent& event);

  Display* display_ = nullptr;
  GSource* source_ = nullptr;
  bool broken_ = false;
  unsigned int numLockMask_ = 0;
  std::uint64_t nextToken_ = 1;
  std::map<std::uint64_t, Grab> grabs_;
  std::map<std::uint64_t, std::shared_ptr<Handler>> handlers_;  // by token: oldest first
  // Hot keys pressed and not yet released, with the time of their last press or
  // repeat. The release of a key pressed while another hot key held the keyboard
  // may go to another window, so an entry can outlive its key; a press long after
  // the last one is therefore a new press even when no release was seen.
  std::map<KeyCode, Time> held_;
  Time repeatWindow_ = 0;  // the longest gap between a press and its first repeat
};

Center& center() {
  static Center* instance = new Center;  // lives until exit; the GLib source points at it
  return *instance;
}

// ---- The GLib source that watches the connection.

struct XEventSource {
  GSource source;
  gpointer fdTag;
};

gboolean prepareSource(GSource*, gint* timeout) {
  *timeout = -1;
  return center().hasQueuedEvents();  // already read off the socket, e.g. during an XSync
}

gboolean checkSource(GSource* source) {
  auto* x = reinterpret_cast<XEventSource*>(source);
  return glib().g_source_query_unix_fd(source, x->fdTag) != 0 || center().hasQueuedEvents();
}

gboolean dispatchSource(GSource*, GSourceFunc, gpointer) {
  MainQueue::runFromMainContext("hot keys", [] { center().processEvents(); });
  return G_SOURCE_CONTINUE;  // a lost connection destroys its source itself
}

GSourceFuncs sourceFunctions = {prepareSource, checkSource, dispatchSource, nullptr, nullptr, nullptr};

void onConnectionLost(Display*, void*) { center().markBroken(); }

// Xlib's I/O error handler is one for the whole process, and its default ends the
// program. Ours returns for the hot-key connection, so that its exit handler above
// is reached instead, and hands every other display to the handler before it.
Display* hotKeyDisplay = nullptr;
XIOErrorHandler previousIOErrorHandler = nullptr;

int onIOError(Display* display) {
  if (display == hotKeyDisplay) return 0;
  return previousIOErrorHandler != nullptr ? previousIOErrorHandler(display) : 0;
}

unsigned int numLockMask(Display* display) {
  const KeyCode numLock = xlib().XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = xlib().XGetModifierMapping(display);
  unsigned int mask = 0;
  if (map != nullptr && numLock != 0) {
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = 1U << modifier;
      }
    }
  }
  if (map != nullptr) xlib().XFreeModifiermap(map);
  return mask;
}

// ---- The connection.

void Center::connect() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') throw HotKeyRefused("No X display: DISPLAY is not set.");
  if (waylandSession()) {
    throw HotKeyRefused("A Wayland session does not let a program grab keys of other programs.");
  }
  if (broken_) disconnect();
  if (display_ != nullptr) return;
  try {
    (void)xlib();
  } catch (const SharedLibraryError& error) {
    throw HotKeyRefused(std::string("The X11 library cannot be loaded: ") + error.what());
  }
  display_ = xlib().XOpenDisplay(name);
  if (display_ == nullptr) throw HotKeyRefused(std::string("Cannot open the X display '") + name + "'.");
  xlib().XSetIOErrorExitHandler(display_, onConnectionLost, nullptr);
  hotKeyDisplay = display_;
  static const bool handlerInstalled = [] {
    previousIOErrorHandler = xlib().XSetIOErrorHandler(onIOError);
    return true;
  }();
  (void)handlerInstalled;
  // A held key then repeats as presses alone, so a repeat is told from a new press.
  xlib().XkbSetDetectableAutoRepeat(display_, True, nullptr);
  unsigned int delay = 660, interval = 40;
  xlib().XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval);
  repeatWindow_ = delay + 100;
  numLockMask_ = numLockMask(display_);

  source_ = glib().g_source_new(&sourceFunctions, sizeof(XEventSource));
  auto* x = reinterpret_cast<XEventSource*>(source_);
  x->fdTag = glib().g_source_add_unix_fd(source_, ConnectionNumber(display_),
                                         static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  glib().g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  glib().g_source_set_name(source_, "X11 hot keys");
  glib().g_source_attach(source_, glib().g_main_context_default());
}

void Center::disconnect() {
  if (source_ != nullptr) {
    glib().g_source_destroy(source_);
    glib().g_source_unref(source_);
    source_ = nullptr;
  }
  if (display_ != nullptr) xlib().XCloseDisplay(display_);  // the server drops the grabs with it
  display_ = nullptr;
  hotKeyDisplay = nullptr;
  broken_ = false;
  grabs_.clear();
  held_.clear();
}

std::vector<unsigned int> Center::lockVariants() const {
  std::vector<unsigned int> variants{0, LockMask};
  if (numLockMask_ != 0 && numLockMask_ != LockMask) {
    variants.push_back(numLockMask_);
    variants.push_back(numLockMask_ | LockMask);
  }
  return variants;
}

std::uint64_t Center::add(std::uint32_t keyCode, std::uint32_t carbonModifiers, HotKeyID id) {
  const auto symbol = CarbonKeyCodes::keysym(keyCode);
  if (!symbol) throw HotKeyRefused("Unknown key code " + std::to_string(keyCode) + ".");
  const auto modifiers = CarbonKeyCodes::xModifiers(carbonModifiers);
  if (!modifiers) throw HotKeyRefused("Unknown modifier mask " + std::to_string(carbonModifiers) + ".");
  connect();
  const KeyCode keycode = xlib().XKeysymToKeycode(display_, *symbol);
  if (keycode == 0) throw HotKeyRefused("The key " + std::to_string(keyCode) + " is not on this keyboard.");
  for (const auto& [_, grab] : grabs_) {
    if (grab.keycode == keycode && grab.modifiers == *modifiers) {
      throw HotKeyRefused("This program has already registered the combination.");
    }
  }

  const Grab grab{keycode, *modifiers, id};
  int error;
  {
    ErrorTrap trap(display_);
    for (unsigned int locks : lockVariants()) {
      xlib().XGrabKey(display_, keycode, grab.modifiers | locks, DefaultRootWindow(display_), False, GrabModeAsync,
                      GrabModeAsync);
    }
    error = trap.sync(display_);
  }
  if (broken_) {
    disconnect();
    throw HotKeyRefused("The connection to the X display was lost.");
  }
  if (error != 0) {
    ungrab(grab);  // the variants that were granted
    throw HotKeyRefused(error == BadAccess
                            ? "Another program holds the combination."
                            : "The X server refused the combination (error " + std::to_string(error) + ").");
  }
  const std::uint64_t token = nextToken_++;
  grabs_.emplace(token, grab);
  return token;
}

void Center::ungrab(const Grab& grab) {
  if (display_ == nullptr || broken_) return;
  ErrorTrap trap(display_);
  for (unsigned int locks : lockVariants()) {
    xlib().XUngrabKey(display_, grab.keycode, grab.modifiers | locks, DefaultRootWindow(display_));
  }
  trap.sync(display_);
}

void Center::remove(std::uint64_t token) {
  auto it = grabs_.find(token);
  if (it == grabs_.end()) return;  // released already, or its connection was lost
  const Grab grab = it->second;
  grabs_.erase(it);
  ungrab(grab);
}

void Center::processEvents() {
  while (display_ != nullptr && !broken_ && xlib().XPending(display_) > 0) {
    XEvent event;
    xlib().XNextEvent(display_, &event);
    switch (event.type) {
      case KeyPress: deliver(event.xkey); break;
      case KeyRelease: held_.erase(static_cast<KeyCode>(event.xkey.keycode)); break;
      case MappingNotify: xlib().XRefreshKeyboardMapping(&event.xmapping); break;
      default: break;
    }
  }
  if (broken_) disconnect();
}

void Center::deliver(const XKeyEvent& event) {
  const auto keycode = static_cast<KeyCode>(event.keycode);
  const unsigned int modifiers = event.state & hotKeyModifiers;
  std::optional<HotKeyEvent> pressed;
  for (const auto& [token, grab] : grabs_) {
    if (grab.keycode == keycode && grab.modifiers == modifiers) pressed = HotKeyEvent{grab.id, token};
  }
  if (!pressed) return;
  auto [held, fresh] = held_.try_emplace(keycode, event.time);
  if (!fresh) {
    const bool repeat = event.time - held->second <= repeatWindow_;  // server milliseconds, wrapping
    held->second = event.time;
    if (repeat) return;
  }
  // A handler may install or remove handlers; this delivery keeps to the ones
  // installed now and skips those removed meanwhile.
  std::vector<std::shared_ptr<Handler>> snapshot;
  for (const auto& [_, handler] : handlers_) snapshot.push_back(handler);
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    if (!(*it)->installed) continue;
    if ((*it)->function(*pressed) != EventStatus::notHandled) return;
  }
}

}  // namespace

HotKey::~HotKey() { center().remove(token_); }

std::unique_ptr<HotKey> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers, HotKeyID id) {
  return std::unique_ptr<HotKey>(new HotKey(center().add(keyCode, carbonModifiers, id), id));
}

InstalledHandler::~InstalledHandler() { center().uninstall(token_); }

std::unique_ptr<InstalledHandler> installEventHandler(EventHandler handler) {
  return std::unique_ptr<InstalledHandler>(new InstalledHandler(center().install(std::move(handler))));
}

}  // namespace platform::GlobalHotKeys
