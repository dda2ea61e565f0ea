// Gallery entries for the AI settings card's credits and budget section: signed
// out, signed in with caps and warnings, signed in without any, with the cap
// editor open, and with the store's last error.
#include "CreditsGallerySupport.hpp"
#include "Gallery.hpp"

#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/AISettings/TarnAICreditsAndBudgetSection.hpp"
#include "TarnKit/UI/Credits/TarnAppBudgetEditorBlock.hpp"

namespace {

using namespace tarnkit;
using kitgallery::GalleryContext;

std::unique_ptr<QWidget> makeSection(const GalleryContext& context, TarnCreditsAccountStore& store,
                                     bool showEditor = false) {
  // The card's field outlives the section; the gallery keeps one per page.
  static std::vector<std::unique_ptr<bool>> fields;
  fields.push_back(std::make_unique<bool>(showEditor));
  auto* section = new TarnAICreditsAndBudgetSection(store, context.language, kitgallery::creditsAccent, *fields.back());
  kitgallery::settleCreditsViews();
  if (auto* editor = section->findChild<TarnAppBudgetEditorBlock*>("budgetEditor")) {
    editor->state()->toggleExpanded(store.currentAppBudget());
    kitgallery::settleCreditsViews();
  }
  return kitgallery::onGround(section, 620);
}

std::unique_ptr<QWidget> makeEditorOpen(const GalleryContext& context) {
  return makeSection(context, kitgallery::gallerySignedInStore(context.language), true);
}

std::unique_ptr<QWidget> makeError(const GalleryContext& context) {
  auto& store = kitgallery::gallerySignedInStore(context.language, false);
  store.lastError =
      tarnText("Could not reach the credits service. Check your connection and try again.",
               "Kredi hizmetine ulaşılamadı. Bağlantınızı denetleyip yeniden deneyin.", std::nullopt, context.language);
  return makeSection(context, store);
}

const kitgallery::GalleryRegistration aiSettingsCreditsRegistration({
    {.name = "ai-credits-section-signed-out",
     .make = [](const GalleryContext& c) { return makeSection(c, kitgallery::galleryCreditsStore()); }},
    {.name = "ai-credits-section-signed-in",
     .make = [](const GalleryContext& c) { return makeSection(c, kitgallery::gallerySignedInStore(c.language)); }},
    {.name = "ai-credits-section-no-budget",
     .make =
         [](const GalleryContext& c) { return makeSection(c, kitgallery::gallerySignedInStore(c.language, false)); }},
    {.name = "ai-credits-section-editor-open", .make = makeEditorOpen},
    {.name = "ai-credits-section-error", .make = makeError},
});

}  // namespace
