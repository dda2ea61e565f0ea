// Gallery entries for the AI settings card, one per provider: the credits
// gateway with the model list open, the own key with a saved key and the key
// block open, and local Ollama with the advanced settings open; and the card as
// an account error arrives while it is on screen. The stores are the gallery's
// own: a signed-out account and the kit's built-in catalog.
#include "CreditsGallerySupport.hpp"
#include "Gallery.hpp"

#include "TarnKit/Cloud/TarnAIModelCatalogStore.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/AISettings/TarnAIUnifiedSettingsCard.hpp"

#include <QTemporaryDir>

namespace {

using namespace tarnkit;

// Stores kept apart from the user's account and catalog cache.
struct GalleryStores {
  // Has to stay the first member: members are initialized in order of declaration, and both stores
  // below take their directories from this folder. It is also destroyed last, so the directory is
  // removed after the catalog is gone and this struct's hold on the credits store has been
  // released.
  QTemporaryDir folder;
  // The gateway points at port 9 on the loopback address and the account lives in the temporary
  // folder, so a card can neither reach a real account nor write to one. openURL answers false
  // without opening a browser.
  std::shared_ptr<TarnCreditsAccountStore> credits = TarnCreditsAccountStore::create(
      {.manager = std::make_shared<TarnCreditsAccountManager>(TarnCreditsAccountManagerOptions{
           .accountDirectory = folder.filePath("account").toStdString(), .gatewayURLOverride = "http://127.0.0.1:9"}),
       .openURL = [](const std::string&) { return false; }});
  TarnAIModelCatalogStore catalog{std::make_shared<TarnAIModelRegistry>(
      TarnAIModelRegistryOptions{.cacheDirectory = folder.filePath("cache").toStdString(),
                                 .remoteURLOverride = "http://127.0.0.1:9/models.json",
                                 .session = {}})};
  // The instance is built on the first call, not at program start, and then serves all cards of
  // this file. Anything one entry changes in these stores is still there for the next.
  static GalleryStores& shared() {
    static GalleryStores stores;
    return stores;
  }
};

// The default argument is evaluated only when a caller leaves `credits` out, so an entry can bring
// its own account store. The catalog comes from the shared stores either way.
std::unique_ptr<QWidget> makeSettingsCard(
    const kitgallery::GalleryContext& context, TarnAIConfig initial,
    const std::function<void(TarnAIUnifiedSettingsCard&)>& prepare,
    std::shared_ptr<TarnCreditsAccountStore> credits = GalleryStores::shared().credits) {
  // Both accessors below hold this one copy, so a value written through `set` is what the next
  // `get` returns, and it lives as long as the lambdas do. hasSavedAPIKey is read from it once,
  // here: true for an openAI start, and a later change of provider does not alter it.
  auto config = std::make_shared<TarnAIConfig>(std::move(initial));
  GalleryStores& stores = GalleryStores::shared();
  const TarnProductPalette palette = TarnProductPalette::deepIndigo;
  auto* card = new TarnAIUnifiedSettingsCard({
      .config = {.get = [config] { return *config; }, .set = [config](const TarnAIConfig& value) { *config = value; }},
      .hasSavedAPIKey = config->provider == TarnAIProvider::openAI,
      .onSaveAPIKey = [](const std::string&, const std::string&) {},
      .onClearAPIKey = [] {},
      .onConnectTarnMind = [] {},
      .accentColor = accentColor(palette),
      .language = context.language,
      .creditsStore = std::move(credits),
      .catalogStore = &stores.catalog,
  });
  // The entry writes its wishes into the card's state first, and the rebuild that follows makes
  // the widgets from them. Fields set after the rebuild would depend on the card noticing them by
  // itself.
  prepare(*card);
  card->rebuild();
  return kitgallery::onGround(card, 640, palette);
}

// The card signed out, as the store reports a failed sign-in after the card is
// on screen.
std::unique_ptr<QWidget> makeCardWithArrivingError(const kitgallery::GalleryContext& context) {
  std::shared_ptr<TarnCreditsAccountStore> credits = kitgallery::sharedGalleryCreditsStore();
  auto page = makeSettingsCard(
      context, TarnAIConfig(TarnAIProvider::tarnHouseCredits), [](TarnAIUnifiedSettingsCard&) {}, credits);
  // Runs after this function has returned, so it captures the store by shared pointer and the
  // language by value instead of holding on to `context`. Setting the error here, and not before
  // the card is built, is what makes the card meet it as a change.
  kitgallery::whenShown(*page, [credits, language = context.language] {
    credits->lastError = tarnText("The sign-in page did not answer in time. Try again, or use a device code.",
                                  "Giriş sayfası zamanında yanıt vermedi. Yeniden deneyin ya da cihaz kodu kullanın.",
                                  std::nullopt, language);
  });
  return page;
}

// Built during static initialization, so the entries carry functions and not widgets: a QWidget
// cannot be made before the QApplication exists.
const kitgallery::GalleryRegistration aiSettingsRegistration({
    {.name = "ai-settings-card-error-arrives", .make = makeCardWithArrivingError},
    {.name = "ai-settings-card-credits",
     .make =
         [](const kitgallery::GalleryContext& context) {
           return makeSettingsCard(context, TarnAIConfig(TarnAIProvider::tarnHouseCredits),
                                   [](TarnAIUnifiedSettingsCard& card) {
                                     card.uiState().showAllModels = true;
                                     card.uiState().showOwnKeySection = true;
                                   });
         }},
    {.name = "ai-settings-card-own-key",
     .make =
         [](const kitgallery::GalleryContext& context) {
           // The openAI provider also makes makeSettingsCard report a saved key, which fits the
           // feedback text set below.
           return makeSettingsCard(context, TarnAIConfig(TarnAIProvider::openAI, std::nullopt, std::string("gpt-4o")),
                                   [&](TarnAIUnifiedSettingsCard& card) {
                                     card.uiState().showOwnKeySection = true;
                                     card.uiState().showAllModels = true;
                                     card.uiState().selectedCategory = TarnAIModelFilterCategory::cloud;
                                     // Taken from the card's own translation, so the message is in
                                     // the language the card was given.
                                     card.uiState().apiKeyFeedback =
                                         card.t("API key saved.", "API anahtarı kaydedildi.");
                                   });
         }},
    {.name = "ai-settings-card-ollama",
     .make =
         [](const kitgallery::GalleryContext& context) {
           return makeSettingsCard(context,
                                   TarnAIConfig(TarnAIProvider::ollamaLocal, std::nullopt, std::string("qwen2.5:7b")),
                                   [](TarnAIUnifiedSettingsCard& card) {
                                     card.uiState().showOwnKeySection = true;
                                     card.uiState().showAdvancedSettings = true;
                                     card.uiState().showAllModels = true;
                                     card.uiState().selectedCategory = TarnAIModelFilterCategory::local;
                                     // The query is the beginning of the model chosen above,
                                     // qwen2.5:7b, and goes with the local category.
                                     card.uiState().searchQuery = "qwen";
                                   });
         }},
});

}  // namespace
