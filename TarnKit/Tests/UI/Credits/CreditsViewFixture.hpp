// Shared pieces of the credits view tests: a credits store over a gateway played
// by a test server on 127.0.0.1, the addresses the store was asked to open, and
// helpers to let published changes reach the views and to find their parts.
#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace creditsviews {

// Lets queued published changes reach their observers and removed widgets go.
inline void settle() {
  for (int i = 0; i < 6; ++i) {
    platform::MainQueue::drain();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

template <class T>
T* part(const QWidget& root, const char* name) {
  T* found = root.findChild<T*>(QString::fromLatin1(name));
  if (!found) ADD_FAILURE() << "no part named " << name;
  return found;
}

// Whether the named part exists and would show with `root`.
inline bool shows(const QWidget& root, const char* name) {
  const QWidget* found = root.findChild<QWidget*>(QString::fromLatin1(name));
  return found && found->isVisibleTo(&root);
}

inline const char* profileJSON =
    R"({"email":"ada@example.org","available_micros":12345678,"held_micros":0,"credit_unit_micros":1000,)"
    R"("portal_url":"https://portal.test/"})";

// A store that talks to no gateway; the views' state is set on it directly.
class LocalCreditsStoreTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv language{"LANGUAGE", "en"};
  testsupport::TempDir folder;
  std::vector<std::string> opened;
  std::shared_ptr<tarnkit::TarnCreditsAccountStore> store = tarnkit::TarnCreditsAccountStore::create(
      {.manager = std::make_shared<tarnkit::TarnCreditsAccountManager>(
           tarnkit::TarnCreditsAccountManagerOptions{.accountDirectory = folder.path()}),
       .openURL = [this](const std::string& address) {
         opened.push_back(address);
         return true;
       }});

  // Signed in with `profile`, freshly synced and agreeing with the saved token,
  // so a view that appears asks for no refresh.
  void signInWith(tarnkit::TarnCreditAccountProfile profile) {
    store->manager()->saveToken("trn_test");
    store->profile = std::move(profile);
    store->isSignedIn = true;
    store->lastSyncedAt = platform::now();
    settle();
  }
};

class CreditsStoreTest : public ::testing::Test {
 protected:
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv api{"TARNHOUSE_API_URL", std::nullopt};
  testsupport::ScopedEnv language{"LANGUAGE", "en"};
  testsupport::TempDir folder;
  testsupport::TestHttpServer gateway;
  std::shared_ptr<tarnkit::TarnCreditsAccountManager> manager =
      std::make_shared<tarnkit::TarnCreditsAccountManager>(tarnkit::TarnCreditsAccountManagerOptions{
          .accountDirectory = folder.path(), .gatewayURLOverride = gateway.url("/")});
  std::vector<std::string> opened;
  std::shared_ptr<tarnkit::TarnCreditsAccountStore> store =
      tarnkit::TarnCreditsAccountStore::create({.manager = manager, .openURL = [this](const std::string& address) {
                                                  opened.push_back(address);
                                                  return true;
                                                }});

  void SetUp() override {
    gateway.on("GET", "/v1/me", testsupport::TestHttpReply::json(profileJSON));
    gateway.on("GET", "/v1/ai/models", testsupport::TestHttpReply::json(R"({"providers":[]})"));
    gateway.on("POST", "/v1/logout", testsupport::TestHttpReply::json("{}"));
  }

  // Signs the store in through the gateway.
  void signIn() {
    manager->saveToken("trn_test");
    bool done = false;
    store->refresh([&] { done = true; });
    ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return done; }));
    ASSERT_TRUE(*store->isSignedIn);
    settle();
  }

  std::vector<testsupport::TestHttpRequest> requestsTo(const std::string& method, const std::string& path) const {
    std::vector<testsupport::TestHttpRequest> found;
    for (const auto& request : gateway.requests())
      if (request.method == method && request.path == path) found.push_back(request);
    return found;
  }
};

}  // namespace creditsviews
