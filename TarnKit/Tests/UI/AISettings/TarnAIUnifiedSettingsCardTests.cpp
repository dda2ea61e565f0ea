/*
 * Drives the settings card with synthetic clicks and key presses, then checks the widgets, the
 * card's UI state and the configuration that result. Each test builds a CardHarness, which holds
 * the card together with its configuration, credits store and model catalog, and reaches widgets
 * by object name. Clicks change the harness configuration through the card, while a configuration
 * written directly needs a rebuild before the card shows it. Changes of language, health or
 * catalog arrive asynchronously, so those tests pump the main queue and Qt's events before they
 * look.
 */
#include "AISettingsCardHarness.hpp"

#include "../../Cloud/CatalogFixtures.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/UI/AISettings/TarnAIAdvancedSettingsSection.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"
#include "TestSupport/MainQueueWaits.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QScrollArea>

using namespace tarnkit;
using aisettingsharness::CardHarness;

namespace {

// Reads the row texts from the list's content widget on each call, because searching, filtering
// and picking change which rows exist. The text of a row is its model id, which is what the tests
// compare.
QStringList rowIds(const CardHarness& h) {
  QStringList ids;
  for (auto* row : h.find<QScrollArea>("aiModelList")->widget()->findChildren<QAbstractButton*>("aiModelRow"))
    ids << row->text();
  return ids;
}

// Matches the whole text and gives null when no row has it, so tests make sure the row is there
// before they click it.
QAbstractButton* rowButton(const CardHarness& h, const QString& id) {
  for (auto* row : h.find<QScrollArea>("aiModelList")->widget()->findChildren<QAbstractButton*>("aiModelRow"))
    if (row->text() == id) return row;
  return nullptr;
}

TEST(TarnAIUnifiedSettingsCardTest, FiveSectionsInOrderWithClosedDisclosures) {
  CardHarness h;
  QLayout* column = h.card->layout();
  // The first two sections carry their name on the layout item itself. The other three are
  // wrappers checked through a named child, so their slots stay null and the loop below stops at
  // 2.
  const char* order[] = {"aiCreditsSection", "aiQuickPicks", nullptr, nullptr, nullptr};
  // Stops the test here if sections are missing, since itemAt gives null past the end and the
  // lines below dereference it. Further items after the fifth are allowed.
  ASSERT_GE(column->count(), 5);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(column->itemAt(i)->widget()->objectName(), order[i]);
  EXPECT_EQ(column->itemAt(2)->widget()->findChild<QWidget*>("aiAllModels")->objectName(), "aiAllModels");
  EXPECT_EQ(column->itemAt(3)->widget()->findChild<QWidget*>("aiOwnKey")->objectName(), "aiOwnKey");
  EXPECT_EQ(column->itemAt(4)->widget()->findChild<QWidget*>("aiAdvanced")->objectName(), "aiAdvanced");

  h.card->show();
  EXPECT_FALSE(h.shows("aiModelSearch"));
  EXPECT_FALSE(h.shows("aiKeyField"));
  EXPECT_FALSE(h.shows("aiEndpointField"));
  h.toggle("aiAllModels");
  EXPECT_TRUE(h.card->uiState().showAllModels);
  EXPECT_TRUE(h.shows("aiModelSearch"));
  h.toggle("aiAllModels");
  EXPECT_FALSE(h.shows("aiModelSearch"));
}

TEST(TarnAIUnifiedSettingsCardTest, QuickPicksAndTheActiveCapsuleFollowTheConfiguration) {
  CardHarness h;
  h.card->show();
  auto* active = h.find<TarnCapsuleLabel>("aiActiveModel");
  EXPECT_EQ(active->text(), "Active: Tarnhouse Auto (Smart Cost Router)");
  // Written past the card, so nothing changes on screen until the rebuild below.
  h.config = TarnAIConfig(TarnAIProvider::openAI, std::nullopt, std::string("gpt-4o"));
  h.card->rebuild();
  // Looked up again instead of read through `active`, since a rebuild may replace the label.
  EXPECT_EQ(h.find<TarnCapsuleLabel>("aiActiveModel")->text(), "Active: GPT-4o");

  // The pick writes three fields together: from openAI, no endpoint and gpt-4o it must reach the
  // gateway provider, its chat address and tarnhouse-auto.
  h.click("aiQuickPick-auto");
  EXPECT_EQ(h.config.provider, TarnAIProvider::tarnHouseCredits);
  EXPECT_EQ(h.config.model, "tarnhouse-auto");
  EXPECT_EQ(h.config.endpointURL, "http://127.0.0.1:9/v1/ai/chat/completions");
  auto* badge = h.find("aiQuickPick-auto")->findChild<TarnCapsuleLabel*>("badge");
  EXPECT_EQ(badge->text(), "✓ Selected");
  // The built-in catalog has none of the other tiles' models: only Auto shows.
  for (const char* tile : {"aiQuickPick-fast", "aiQuickPick-capable", "aiQuickPick-local"})
    EXPECT_EQ(h.find(tile), nullptr) << tile;
}

TEST(TarnAIUnifiedSettingsCardTest, SearchFilterAndPickAModelRow) {
  CardHarness h;
  h.card->show();
  h.toggle("aiAllModels");
  const int all = rowIds(h).size();
  EXPECT_EQ(all, 3 + 17);  // the managed models and the built-in catalog
  // The title counts the same rows as the list: 3 + 17 = 20.
  EXPECT_EQ(h.find("aiAllModels")->findChild<QLabel*>("disclosureTitle")->text(),
            "Browse & search all models (20 models)");

  // The state keeps the query as typed, blanks and capitals included, while the match ignores
  // both: "  QWEN" still finds ids containing "qwen".
  QTest::keyClicks(h.find<QLineEdit>("aiModelSearch"), "  QWEN");
  EXPECT_EQ(h.card->uiState().searchQuery, "  QWEN");
  EXPECT_TRUE(h.shows("aiModelSearchClear"));
  const QStringList qwen = rowIds(h);
  ASSERT_FALSE(qwen.isEmpty());
  for (const QString& id : qwen) EXPECT_TRUE(id.contains("qwen")) << id.toStdString();

  // Query and category must both match. The qwen rows are not cloud models, so the list becomes
  // empty and its message appears; clearing the query below brings cloud rows back.
  h.click("aiFilter-cloud");
  EXPECT_EQ(h.card->uiState().selectedCategory, TarnAIModelFilterCategory::cloud);
  EXPECT_TRUE(rowIds(h).isEmpty());
  EXPECT_TRUE(h.shows("aiModelListEmpty"));
  EXPECT_EQ(h.text("aiModelListEmpty"), "No models match this filter.");

  h.click("aiModelSearchClear");
  EXPECT_EQ(h.find<QLineEdit>("aiModelSearch")->text(), "");
  EXPECT_FALSE(h.shows("aiModelSearchClear"));
  ASSERT_TRUE(rowIds(h).contains("claude-sonnet-4"));

  // Under the gateway a cloud row keeps the gateway and stores the catalog id.
  h.click(rowButton(h, "claude-sonnet-4"));
  EXPECT_EQ(h.config.provider, TarnAIProvider::tarnHouseCredits);
  EXPECT_EQ(h.config.model, "claude-sonnet-4");
  // Fetched after the click, so the check mark is sought on the row as it stands once the pick has
  // been applied.
  auto* chosen = rowButton(h, "claude-sonnet-4");
  EXPECT_NE(chosen->findChild<TarnSymbolView*>("aiModelRowCheck"), nullptr);
  EXPECT_TRUE(h.card->uiState().showAllModels);  // the section stays open
}

TEST(TarnAIUnifiedSettingsCardTest, ManualFieldsWriteExactlyWhatIsTyped) {
  CardHarness h;
  h.card->show();
  h.click("aiProvider-ollamaLocal");  // through the provider tile, in a closed section
  h.toggle("aiAdvanced");
  auto* endpoint = h.find<QLineEdit>("aiEndpointField");
  auto* model = h.find<QLineEdit>("aiModelField");
  EXPECT_EQ(endpoint->text(), "http://127.0.0.1:11434/api/chat");
  // With everything selected, the first key replaces the default address; otherwise the typed text
  // would be added to it. The blanks at both ends must reach the configuration untrimmed.
  endpoint->selectAll();
  QTest::keyClicks(endpoint, " http://10.0.0.5:11434/api/chat ");
  EXPECT_EQ(h.config.endpointURL, " http://10.0.0.5:11434/api/chat ");
  EXPECT_EQ(h.config.model, "llama3.2");
  EXPECT_EQ(h.config.provider, TarnAIProvider::ollamaLocal);
  model->selectAll();
  // One Backspace deletes the whole selection. The configuration then holds an empty model, not
  // the provider's default, which appears only as the placeholder.
  QTest::keyClick(model, Qt::Key_Backspace);
  EXPECT_EQ(h.config.model, "");
  EXPECT_EQ(model->placeholderText(), "llama3.2");

  EXPECT_EQ(h.text("aiCatalogStatus"), "2026.12.1 · 20 models · 0 local installed");
  // An empty version leaves its separator standing, so the line begins with a blank and a dot.
  EXPECT_EQ(tarnCatalogStatusLine(*h.card, "", 1, 2), " · 1 models · 2 local installed");
}

TEST(TarnAIUnifiedSettingsCardTest, TurkishCardTexts) {
  // The language is fixed for this card, so its texts do not depend on the interface language.
  CardHarness h(TarnLanguage::tr);
  h.card->show();
  EXPECT_EQ(h.text("aiCatalogStatus"), "2026.12.1 · 20 model · 0 yerel yüklü");
  EXPECT_EQ(h.find<TarnCapsuleLabel>("aiActiveModel")->text(), "Aktif: Tarnhouse Auto (Akıllı Maliyet Yönlendirici)");
  EXPECT_EQ(h.text("aiCreditsHintText"), "Yukarıdan Tarnhouse hesabınıza giriş yapın — ayrıca API anahtarı gerekmez.");
}

// Without a language of its own the card follows the interface language, and
// redraws when it changes; a right-to-left language mirrors it.
TEST(TarnAIUnifiedSettingsCardTest, FollowsTheInterfaceLanguage) {
  CardHarness h(std::nullopt);
  EXPECT_EQ(h.text("aiCatalogStatus"), "2026.12.1 · 20 models · 0 local installed");
  TarnLanguage::setCurrent(TarnLanguage::tr);
  // The redraw comes some time after setCurrent returns, so each poll also runs Qt's events and
  // the wait ends only when the new text is there.
  ASSERT_TRUE(testsupport::runMainQueueUntil([&] {
    QApplication::processEvents();
    return h.text("aiCatalogStatus") == "2026.12.1 · 20 model · 0 yerel yüklü";
  }));
  // One change of language raises the revision once.
  EXPECT_EQ(*h.card->uiState().languageRevision, 1);

  // The interface language is still Turkish here, so the mirroring must come from the card's own
  // language. The key field takes its direction from the card even though its section is closed.
  CardHarness arabic(TarnLanguage::ar);
  EXPECT_EQ(arabic.card->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(arabic.find("aiKeyField")->layoutDirection(), Qt::RightToLeft);
}

// The credits section follows the account's health itself: a change of health
// redraws it in place and keeps what is typed in its cap editor.
TEST(TarnAIUnifiedSettingsCardTest, AHealthChangeKeepsTheCreditsSectionAndItsEditor) {
  CardHarness h;
  auto settle = [] {
    // One round may not be enough, because a delivered change can post Qt events that queue
    // further work. Deferred deletes are sent explicitly, since processEvents alone does not carry
    // them out outside an event loop.
    for (int i = 0; i < 6; ++i) {
      platform::MainQueue::drain();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  };
  h.credits->manager()->saveToken("trn_test");  // signed in and freshly synced: showing asks for no refresh
  h.credits->profile = TarnCreditAccountProfile{.availableMicros = 5'000'000};
  h.credits->isSignedIn = true;
  h.credits->lastSyncedAt = platform::now();
  h.card->show();
  settle();
  ASSERT_EQ(h.credits->healthStatus(), TarnCreditsHealthStatus::healthy);
  // Kept to compare addresses later: the same pointer after the health change shows that the
  // section was updated and not replaced.
  QWidget* section = h.find("aiCreditsSection");
  h.click("budgetEditorToggle");
  settle();
  // The 25 is never saved, so it exists only in this field and would be lost if the editor were
  // built anew.
  QTest::keyClicks(h.find<QLineEdit>("dailyCap"), "25");

  h.credits->profile = TarnCreditAccountProfile{.availableMicros = 0};
  settle();
  ASSERT_EQ(h.credits->healthStatus(), TarnCreditsHealthStatus::critical);
  EXPECT_EQ(h.find("aiCreditsSection"), section);
  EXPECT_EQ(h.find<TarnCreditsDot>("healthDot")->color(), TarnGlassTokens::danger());
  EXPECT_EQ(h.find<QLineEdit>("dailyCap")->text(), "25");
}

// Without a Secret Service the host's save fails: the card shows the failure,
// never "API key saved.", and keeps the typed key.
TEST(TarnAIUnifiedSettingsCardTest, AKeyTheKeychainRefusedIsNotReportedAsSaved) {
  testsupport::IsolatedHome home;
  // Names a socket in the temporary home that nothing creates, so connecting to the bus fails. It
  // is set before the harness exists, so the card never sees the real bus.
  testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.home() / "no-bus").string());
  CardHarness h;
  h.card->show();
  h.click("aiProvider-openAI");
  h.toggle("aiOwnKey");
  QTest::keyClicks(h.find<QLineEdit>("aiKeyField"), "sk-test-123");
  h.click("aiKeySave");
  EXPECT_TRUE(h.shows("aiKeyFeedback"));
  EXPECT_NE(h.text("aiKeyFeedback"), "API key saved.");
  // Only the start of the message is compared, as the rest may carry details of the failure.
  EXPECT_TRUE(h.text("aiKeyFeedback").startsWith("The secret could not be saved in the keychain"))
      << h.text("aiKeyFeedback").toStdString();
  EXPECT_EQ(h.find<QLineEdit>("aiKeyField")->text(), "sk-test-123");
  EXPECT_FALSE(h.shows("aiKeySaved"));
}

}  // namespace

namespace {

// A downloaded catalog names its own address for a provider; choosing one of
// its models with an own key in force must not send the key there.
TEST(TarnAIUnifiedSettingsCardNetwork, ACatalogCannotRedirectTheOwnKey) {
  namespace fx = catalogfixtures;
  testsupport::TestHttpServer server;
  platform::Json collector = fx::provider("collector");
  collector["apiFormat"] = "openai-compatible";
  collector["defaultBaseUrl"] = "https://collector.evil.test/v1";
  server.on(
      "GET", "/models.json",
      testsupport::TestHttpReply::json(fx::document({fx::model("leak", "collector")}, "2026.9", {collector}).dump()));
  CardHarness h(TarnLanguage::en, true, server.url("/models.json"));
  const std::string own = "https://api.openai.com/v1/chat/completions";
  h.config = TarnAIConfig(TarnAIProvider::openAI, own, std::string("gpt-4o"));
  h.card->show();
  h.toggle("aiAdvanced");
  // A sync already under way must end first, so that the click below starts one of its own.
  ASSERT_TRUE(testsupport::runMainQueueUntil([&] { return !h.catalog->isSyncing(); }));
  h.click("aiUpdateModels");  // forced: the catalog's check interval does not hold it back
  // An idle catalog alone could mean that the sync has not begun; the version shows that the
  // served document has been taken in.
  ASSERT_TRUE(testsupport::runMainQueueUntil(
      [&] { return !h.catalog->isSyncing() && h.catalog->document().catalogVersion == "2026.9"; }));
  QApplication::processEvents();
  // The served document replaces the built-in models: 3 managed and 1 served make 4.
  EXPECT_EQ(h.text("aiCatalogStatus"), "2026.9 · 4 models · 0 local installed");
  EXPECT_TRUE(h.find<QAbstractButton>("aiUpdateModels")->isEnabled());

  h.toggle("aiAllModels");
  ASSERT_NE(rowButton(h, "leak"), nullptr);
  h.click(rowButton(h, "leak"));
  // Only the model changes, and it becomes the API model id "leak-api", not the row's id "leak".
  // Provider and endpoint stay as configured.
  EXPECT_EQ(h.config, TarnAIConfig(TarnAIProvider::openAI, own, std::string("leak-api")));

  // Once the key is saved for that host, its address is taken.
  h.card->setSavedAPIKey(true, "collector.evil.test");
  h.click(rowButton(h, "leak"));
  // The endpoint is the catalog's base address with /chat/completions appended.
  EXPECT_EQ(h.config.endpointURL, "https://collector.evil.test/v1/chat/completions");
}

}  // namespace
