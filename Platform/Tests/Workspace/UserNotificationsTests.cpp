/*
 * Checks desktop notifications at the D-Bus level. The first test puts a fake notification service
 * on the bus, posts one notification and unpacks the recorded call argument by argument. The other
 * two cover the ways delivery can fail, and both expect the same error type.
 */
#include "Platform/Workspace/UserNotifications.hpp"

#include "TestSupport/FakeBusService.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

namespace {

std::string lookupString(GVariant* dict, const char* key) {
  gchar* value = nullptr;
  // The "s" format hands back a copy, which is why it is freed below. A missing key or a value of
  // another type gives the marker text, so a failed comparison shows it.
  if (!g_variant_lookup(dict, key, "s", &value)) return "<absent>";
  std::string out(value);
  g_free(value);
  return out;
}

TEST(UserNotificationsDesktop, NotifyReachesTheSessionsNotificationService) {
  testsupport::IsolatedHome home;
  testsupport::FakeBusService service(
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications", testsupport::kNotificationsXml,
      [](const std::string&, GVariant*) -> GVariant* { return g_variant_new("(u)", 42u); });

  auto id = platform::postUserNotification({.identifier = "com.example.step.1",
                                            .appName = "ZivuZove",
                                            .title = "Invoice filed",
                                            .body = "Q3 report.pdf → Archive",
                                            .defaultSound = true});

  EXPECT_EQ(id, 42u);
  auto calls = service.waitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "Notify");
  const gchar *appName, *icon, *summary, *body;
  guint32 replaces;
  GVariant *actions, *hints;
  gint32 expires;
  // Strings read with & point into the recorded parameters and must not be freed or outlive them;
  // the @ values are new references, released at the end.
  g_variant_get(calls[0].parameters, "(&su&s&s&s@as@a{sv}i)", &appName, &replaces, &icon, &summary, &body, &actions,
                &hints, &expires);
  EXPECT_STREQ(appName, "ZivuZove");
  EXPECT_EQ(replaces, 0u);  // never replaces an earlier notification
  EXPECT_STREQ(summary, "Invoice filed");
  EXPECT_STREQ(body, "Q3 report.pdf → Archive");
  EXPECT_EQ(g_variant_n_children(actions), 0u);
  EXPECT_EQ(lookupString(hints, "x-tarnhouse-identifier"), "com.example.step.1");
  EXPECT_EQ(lookupString(hints, "sound-name"), "message-new-instant");
  // With -1 the notification service decides how long the notification stays.
  EXPECT_EQ(expires, -1);
  g_variant_unref(actions);
  g_variant_unref(hints);
}

TEST(UserNotificationsDesktop, NoServiceOnTheBusIsAnError) {
  // The private session has no notification daemon of its own.
  EXPECT_THROW(platform::postUserNotification({.identifier = "x", .appName = "a", .title = "t", .body = "b"}),
               platform::UserNotificationError);
}

TEST(UserNotifications, NoSessionBusIsAnError) {
  // Here the connection itself fails, whereas in the test before the bus answers but nobody owns
  // the service name.
  testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zz-bus");
  EXPECT_THROW(platform::postUserNotification({.identifier = "x", .appName = "a", .title = "t", .body = "b"}),
               platform::UserNotificationError);
}

}  // namespace
