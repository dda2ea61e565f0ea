// Proves the private desktop session that desktop-labelled tests run in: a Secret
// Service keyring that stores and returns a secret, and a session bus that
// carries a signal back to its sender.
#include "TestSupport/TestEnvironment.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Two independent round trips share a fixture that skips them when no session bus address is set.
// The keyring test stores a password under a service and account pair, looks it up with the right
// and a wrong account, then clears it; each call passes this static schema, whose attribute list
// ends at the null name. The bus test subscribes, emits, flushes, and then turns the default main
// context until the callback fills a Received or a timer sets a flag.
const SecretSchema* testSchema() {
  static const SecretSchema schema = {"com.tarnhouse.test.Password",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Frees the error it is given, but the caller's own pointer is not reset, so that pointer must not
// be used again afterwards. A null error gives "unknown error".
std::string message(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

class PlatformDesktop : public testing::Test {
 protected:
  // A skip here keeps the test body from running at all.
  void SetUp() override {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "needs scripts/desktop-session";
    }
  }
  testsupport::IsolatedHome home;
};

TEST_F(PlatformDesktop, KeyringStoresAndReturnsASecret) {
  GError* error = nullptr;
  const char* service = "com.tarnhouse.test.desktop";
  const char* account = "session-check";
  gboolean stored =
      secret_password_store_sync(testSchema(), SECRET_COLLECTION_DEFAULT, "desktop session check", "s3cret-välue",
                                 nullptr, &error, "service", service, "account", account, nullptr);
  ASSERT_TRUE(stored) << message(error);

  gchar* found =
      secret_password_lookup_sync(testSchema(), nullptr, &error, "service", service, "account", account, nullptr);
  // The lookup returns null both for a failure and for no match, so the error is checked first to
  // tell them apart.
  ASSERT_EQ(error, nullptr) << message(error);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "s3cret-välue");
  secret_password_free(found);

  gchar* other = secret_password_lookup_sync(testSchema(), nullptr, &error, "service", service, "account",
                                             "someone-else", nullptr);
  EXPECT_EQ(other, nullptr);
  // GLib calls need a null error on entry, so it is reset before the clear below reuses it.
  g_clear_error(&error);

  // Returns true only if something was removed, so this also shows the item was still there.
  EXPECT_TRUE(
      secret_password_clear_sync(testSchema(), nullptr, &error, "service", service, "account", account, nullptr))
      << message(error);
}

struct Received {
  bool arrived = false;
  std::string name;
  std::string object;
};

void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
              gpointer data) {
  auto* received = static_cast<Received*>(data);
  const gchar* name = nullptr;
  const gchar* object = nullptr;
  // "&s" borrows the strings from the variant, so they are copied into the std::string fields
  // before the callback returns.
  g_variant_get(parameters, "(&s&s)", &name, &object);
  received->name = name;
  received->object = object;
  received->arrived = true;
}

gboolean onDeadline(gpointer data) {
  *static_cast<bool*>(data) = true;
  // Removing the source here means its id is no longer valid, which is why the test removes the
  // timer only when it has not fired.
  return G_SOURCE_REMOVE;
}

TEST_F(PlatformDesktop, SessionBusDeliversASignalToItsSender) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(bus, nullptr) << message(error);

  Received received;
  const char* path = "/com/tarnhouse/Test";
  const char* interface = "com.tarnhouse.Test";
  // Subscribed before emitting, or the signal could pass unseen. The null sender matches any
  // sender.
  guint subscription = g_dbus_connection_signal_subscribe(bus, nullptr, interface, "Changed", path, nullptr,
                                                          G_DBUS_SIGNAL_FLAGS_NONE, onSignal, &received, nullptr);

  ASSERT_TRUE(g_dbus_connection_emit_signal(bus, nullptr, path, interface, "Changed",
                                            g_variant_new("(ss)", "com.tarnhouse.test.changed", "ZivuZove"), &error))
      << message(error);
  // Emitting only queues the message; the flush waits until it is written out.
  ASSERT_TRUE(g_dbus_connection_flush_sync(bus, nullptr, &error)) << message(error);

  // The signal comes back through the daemon; wait for it on the main context,
  // blocking, for at most five seconds.
  bool timedOut = false;
  // The timer also wakes the blocking iteration, so the loop ends even if no signal comes.
  guint deadline = g_timeout_add(5000, onDeadline, &timedOut);
  while (!received.arrived && !timedOut) g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(deadline);

  EXPECT_TRUE(received.arrived) << "no signal within five seconds";
  EXPECT_EQ(received.name, "com.tarnhouse.test.changed");
  EXPECT_EQ(received.object, "ZivuZove");

  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_object_unref(bus);
}

}  // namespace
