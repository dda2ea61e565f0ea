// A stand-in for a desktop service on the private session bus of a desktop test:
// owns a well-known name on a connection of its own, answers method calls on its
// own thread (so that the code under test may call it synchronously from the test's
// thread) and records every call. Tests of notifications and reveal use it.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeBusService {
 public:
  struct Call {
    std::string method;
    GVariant* parameters;  // owned by the service
  };
  // Returns the reply (a floating tuple, or nullptr for an empty reply).
  using Handler = std::function<GVariant*(const std::string& method, GVariant* parameters)>;

  FakeBusService(std::string busName, std::string objectPath, std::string introspectionXml, Handler handler)
      : busName_(std::move(busName)),
        objectPath_(std::move(objectPath)),
        xml_(std::move(introspectionXml)),
        handler_(std::move(handler)) {
    std::promise<std::string> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    std::string problem = started.get();
    if (!problem.empty()) {
      thread_.join();
      throw std::runtime_error(problem);
    }
  }

  ~FakeBusService() {
    // Quit from inside the loop, so a loop that has not started yet still ends.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, g_main_loop_get_context(loop_));
    g_source_unref(quit);
    thread_.join();
    for (auto& call : calls_) g_variant_unref(call.parameters);
  }

  FakeBusService(const FakeBusService&) = delete;
  FakeBusService& operator=(const FakeBusService&) = delete;

  // Waits until at least `count` calls have arrived; returns a snapshot of all.
  std::vector<Call> waitForCalls(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeBusService*>(data);
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back({method, g_variant_ref(parameters)});
    }
    self->changed_.notify_all();
    g_dbus_method_invocation_return_value(invocation, self->handler_(method, parameters));
  }

  void serve(std::promise<std::string>& ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    std::string problem = start();
    bool ok = problem.empty();
    ready.set_value(problem);
    if (ok) g_main_loop_run(loop_);
    if (connection_ != nullptr) {
      if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    if (info_ != nullptr) g_dbus_node_info_unref(info_);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    g_main_context_unref(context);
  }

  std::string start() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) return takeMessage("no session bus", error);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (connection_ == nullptr) return takeMessage("cannot connect", error);
    info_ = g_dbus_node_info_new_for_xml(xml_.c_str(), &error);
    if (info_ == nullptr) return takeMessage("bad introspection", error);
    static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, objectPath_.c_str(), info_->interfaces[0], &vtable,
                                                      this, nullptr, &error);
    if (registration_ == 0) return takeMessage("cannot register", error);
    // Another test of the same session may hold the name for a moment: wait our turn.
    for (int attempt = 0; attempt < 400; ++attempt) {
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", busName_.c_str(), 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, &error);
      if (reply == nullptr) return takeMessage("RequestName failed", error);
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
      if (result == 1 || result == 4) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "the name " + busName_ + " stayed taken";
  }

  static std::string takeMessage(const std::string& what, GError* error) {
    std::string message = what + (error != nullptr ? std::string(": ") + error->message : "");
    if (error != nullptr) g_error_free(error);
    return message;
  }

  std::string busName_, objectPath_, xml_;
  Handler handler_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// The notification service's interface, as much of it as posting uses.
inline const char* kNotificationsXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

inline const char* kFileManagerXml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" direction="in"/><arg type="s" direction="in"/>
    </method>
  </interface>
</node>)";

}  // namespace testsupport
