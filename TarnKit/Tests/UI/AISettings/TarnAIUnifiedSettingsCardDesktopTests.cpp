// Inside scripts/desktop-session: the own key goes to the real keyring of the
// private session and comes back out through the card's clear button.
#include "AISettingsCardHarness.hpp"

#include "TarnKit/Design/TarnGlassWidgets.hpp"

#include <gtest/gtest.h>

#include <QScrollArea>

using namespace tarnkit;
using aisettingsharness::CardHarness;
using aisettingsharness::keyAccount;
using aisettingsharness::keyService;

namespace {

TEST(TarnAIUnifiedSettingsCardDesktop, ProviderChangeKeySaveAndClearThroughTheKeyring) {
  TarnKeychainStore::remove(keyService, keyAccount);
  CardHarness h;
  h.card->show();
  h.toggle("aiOwnKey");
  EXPECT_TRUE(h.shows("aiCreditsHint"));
  EXPECT_FALSE(h.shows("aiKeyField"));

  // The own-key tile: OpenAI's defaults, the cloud filter, the key block.
  h.click("aiProvider-openAI");
  EXPECT_EQ(h.config, TarnAIConfig(TarnAIProvider::openAI));
  EXPECT_EQ(h.config.model, "gpt-4o-mini");
  EXPECT_EQ(h.card->uiState().selectedCategory, TarnAIModelFilterCategory::cloud);
  EXPECT_TRUE(h.shows("aiKeyField"));
  EXPECT_FALSE(h.shows("aiCreditsHint"));
  EXPECT_FALSE(h.shows("aiKeySaved"));
  EXPECT_EQ(h.find<QLineEdit>("aiKeyField")->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(h.find<QAbstractButton>("aiKeySave")->isEnabled());

  QTest::keyClicks(h.find<QLineEdit>("aiKeyField"), "   ");
  EXPECT_FALSE(h.find<QAbstractButton>("aiKeySave")->isEnabled());
  QTest::keyClicks(h.find<QLineEdit>("aiKeyField"), "sk-live 42  ");
  h.click("aiKeySave");
  EXPECT_EQ(TarnKeychainStore::load(keyService, keyAccount), "sk-live 42");
  EXPECT_EQ(h.text("aiKeyFeedback"), "API key saved.");
  EXPECT_EQ(h.find<QLineEdit>("aiKeyField")->text(), "");
  EXPECT_EQ(h.card->apiKeyHost(), "api.openai.com");

  // The host reports the saved key: label, placeholder and clear button follow.
  h.card->setSavedAPIKey(true, "api.openai.com");
  EXPECT_TRUE(h.shows("aiKeySaved"));
  EXPECT_TRUE(h.shows("aiKeyClear"));
  EXPECT_EQ(h.find<QLineEdit>("aiKeyField")->placeholderText(), "Saved in Keychain — enter a new key to replace…");

  h.click("aiKeyClear");
  EXPECT_EQ(TarnKeychainStore::load(keyService, keyAccount), std::nullopt);
  EXPECT_EQ(h.text("aiKeyFeedback"), "API key removed.");
  EXPECT_TRUE(h.shows("aiKeySaved"));  // until the host says otherwise

  // Another provider: the feedback goes, the block under the tiles follows.
  h.click("aiProvider-ollamaLocal");
  EXPECT_EQ(h.config, TarnAIConfig(TarnAIProvider::ollamaLocal));
  EXPECT_EQ(h.card->uiState().selectedCategory, TarnAIModelFilterCategory::local);
  EXPECT_FALSE(h.shows("aiKeyFeedback"));
  EXPECT_FALSE(h.shows("aiKeyField"));
  EXPECT_FALSE(h.shows("aiCreditsHint"));
}

// A key saved in an earlier session shows as saved; without a clear action the
// card offers no clear button.
TEST(TarnAIUnifiedSettingsCardDesktop, ASavedKeyWithoutAClearAction) {
  TarnKeychainStore::save("sk-old", keyService, keyAccount);
  CardHarness h(TarnLanguage::en, /*withClear=*/false);
  h.config = TarnAIConfig(TarnAIProvider::openAI);
  h.card->rebuild();
  h.card->show();
  h.toggle("aiOwnKey");
  EXPECT_TRUE(h.shows("aiKeySaved"));
  EXPECT_EQ(h.find("aiKeyClear"), nullptr);
  TarnKeychainStore::remove(keyService, keyAccount);
}

}  // namespace
