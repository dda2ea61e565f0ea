// A settings card over real stores for the widget tests: the credits store on a
// gateway address that nothing answers (so it stays signed out), the catalog
// store on the kit's built-in catalog, and a host that keeps its configuration
// in a plain variable and its key in the keychain.
#pragma once

#include "TarnKit/Cloud/TarnAIModelCatalogStore.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Cloud/TarnKeychainStore.hpp"
#include "TarnKit/UI/AISettings/TarnAIUnifiedSettingsCard.hpp"
#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

namespace aisettingsharness {

using namespace tarnkit;

// The callbacks below save, look up and remove the key under this pair, so a test that reads the
// keychain directly must use the same two names.
inline constexpr const char* keyService = "com.tarnhouse.test.aisettings";
inline constexpr const char* keyAccount = "openai";

// Members are built from top to bottom and destroyed in reverse. The environment and the temporary
// directory must therefore stay above the stores that use them, and the card below the catalog it
// points to. The config callbacks capture this, so a harness has to stay where it was built.
struct CardHarness {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv language{"LANGUAGE", "en"};
  testsupport::ScopedEnv gateway{"TARNHOUSE_API_URL", "http://127.0.0.1:9"};
  testsupport::ScopedEnv catalogURL{"TARNHOUSE_AI_MODELS_URL", std::nullopt};
  testsupport::TempDir dir;
  // The URL opener reports success without opening anything.
  std::shared_ptr<TarnCreditsAccountStore> credits = TarnCreditsAccountStore::create(
      {.manager = std::make_shared<TarnCreditsAccountManager>(TarnCreditsAccountManagerOptions{
           .accountDirectory = dir / "account", .gatewayURLOverride = "http://127.0.0.1:9"}),
       .openURL = [](const std::string&) { return true; }});
  std::unique_ptr<TarnAIModelCatalogStore> catalog;
  TarnAIConfig config = TarnAIConfig(TarnAIProvider::tarnHouseCredits);
  // Counts writes that arrive through the card's set callback; a test that assigns config directly
  // leaves it unchanged.
  int configWrites = 0;
  std::unique_ptr<TarnAIUnifiedSettingsCard> card;

  explicit CardHarness(std::optional<TarnLanguage> cardLanguage = TarnLanguage::en, bool withClear = true,
                       std::string catalogAddress = "http://127.0.0.1:9/models.json") {
    catalog =
        std::make_unique<TarnAIModelCatalogStore>(std::make_shared<TarnAIModelRegistry>(TarnAIModelRegistryOptions{
            .cacheDirectory = dir / "cache", .remoteURLOverride = std::move(catalogAddress), .session = {}}));
    // The saved-key flag is looked up once, here, so a test that wants a stored key must save it
    // before building the harness. The save callback ignores the host it is given.
    TarnAIUnifiedSettingsCardOptions options{
        .config = {.get = [this] { return config; },
                   .set =
                       [this](const TarnAIConfig& value) {
                         config = value;
                         ++configWrites;
                       }},
        .hasSavedAPIKey = TarnKeychainStore::load(keyService, keyAccount).has_value(),
        .onSaveAPIKey = [](const std::string& key,
                           const std::string&) { TarnKeychainStore::save(key, keyService, keyAccount); },
        .accentColor = QColor(169, 139, 255),
        .language = cardLanguage,
        .creditsStore = credits,
        .catalogStore = catalog.get(),
    };
    if (withClear) options.onClearAPIKey = [] { TarnKeychainStore::remove(keyService, keyAccount); };
    card = std::make_unique<TarnAIUnifiedSettingsCard>(std::move(options));
    card->resize(640, 1400);
  }

  template <class T = QWidget>
  T* find(const char* name) const {
    return card->findChild<T*>(QString::fromLatin1(name));
  }
  // Asks whether the widget would be visible if the card were, so it also answers before the card
  // is shown. A missing widget counts as not shown.
  bool shows(const char* name) const {
    auto* widget = find(name);
    return widget && widget->isVisibleTo(card.get());
  }
  // A missing label and an empty one both give an empty string.
  QString text(const char* name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QString();
  }
  // On a null widget the assertion leaves this helper but not the test that called it.
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
  void click(const char* name) { click(find(name)); }
  // The header of a disclosure section.
  void toggle(const char* section) { click(find(section)->findChild<QWidget*>("disclosureHeader")); }
};

}  // namespace aisettingsharness
