#include "Platform/Runtime/DistributedNotificationCenter.hpp"

#include "Platform/Runtime/BusSignalPost.hpp"
#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/SessionBus.hpp"
#include "Platform/Text/Text.hpp"

#include "Platform/Runtime/Gio.hpp"

#include <memory>
#include <utility>

namespace platform {

namespace {

// noexcept: an observer's exception cannot unwind through GLib's C frames, so it
// ends the program, as it would on the main queue.
void deliver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
             gpointer userData) noexcept {
  if (!glib().g_variant_is_of_type(parameters, glibVariantType("(ss)"))) return;
  const gchar* name = nullptr;
  const gchar* object = nullptr;
  glib().g_variant_get(parameters, "(&s&s)", &name, &object);
  const auto& observer = *static_cast<DistributedNotificationCenter::Observer*>(userData);
  observer(Notification{name, object});
}

// Valid UTF-8 without NUL: what a D-Bus string may hold.
bool isPostableText(const std::string& text) { return text.find('\0') == std::string::npos && text::isValidUTF8(text); }

void freeObserver(gpointer userData) { delete static_cast<DistributedNotificationCenter::Observer*>(userData); }

}  // namespace

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
  static DistributedNotificationCenter center;
  return center;
}

void DistributedNotificationCenter::post(const std::string& name, const std::string& object, std::stop_token stop) {
  // A process that has not connected yet (a command posting one notice) posts
  // straight over the bus socket; GIO only when that cannot be done, or for text
  // GIO has always refused. A bus that took too long to answer there would keep
  // GIO waiting as long: nothing more is tried.
  if (SessionBus::connectionIfOpen() == nullptr && isPostableText(name) && isPostableText(object)) {
    const auto socket = sessionBusSocket();
    if (!socket) {
      if (SessionBus::connection() == nullptr) return;  // no bus: nothing to do
    } else if (postBusSignal(*socket,
                             {.path = signalPath,
                              .interface = signalInterface,
                              .member = signalMember,
                              .first = name,
                              .second = object},
                             stop) != BusSignalPosting::refused) {
      return;
    }
  }
  if (stop.stop_requested()) return;
  GDBusConnection* bus = SessionBus::connection();
  if (bus == nullptr) return;
  gio().g_dbus_connection_emit_signal(bus, nullptr, signalPath, signalInterface, signalMember,
                                      glib().g_variant_new("(ss)", name.c_str(), object.c_str()), nullptr);
  gio().g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

DistributedNotificationCenter::Token DistributedNotificationCenter::addObserver(const std::string& name,
                                                                                Observer observer) {
  unsigned subscription = 0;
  if (GDBusConnection* bus = SessionBus::connection()) {
    // GDBus calls back in the context that is the thread default at subscription;
    // making that the global default context puts every call on the main queue,
    // whichever thread registers.
    glib().g_main_context_push_thread_default(glib().g_main_context_default());
    subscription = gio().g_dbus_connection_signal_subscribe(bus, nullptr, signalInterface, signalMember, signalPath,
                                                            name.c_str(), G_DBUS_SIGNAL_FLAGS_NONE, deliver,
                                                            new Observer(std::move(observer)), freeObserver);
    glib().g_main_context_pop_thread_default(glib().g_main_context_default());
  }
  platform::MutexLock lock(mutex_);
  Token token = next_++;
  subscriptions_.emplace(token, subscription);
  return token;
}

void DistributedNotificationCenter::removeObserver(Token token) {
  unsigned subscription = 0;
  {
    platform::MutexLock lock(mutex_);
    auto it = subscriptions_.find(token);
    if (it == subscriptions_.end()) return;
    subscription = it->second;
    subscriptions_.erase(it);
  }
  if (subscription != 0) gio().g_dbus_connection_signal_unsubscribe(SessionBus::connection(), subscription);
}

}  // namespace platform
