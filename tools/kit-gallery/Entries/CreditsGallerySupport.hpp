// Credits stores for the gallery's credits pages: each lives for the whole run,
// keeps its token in a private folder and points at a closed local port, and
// counts as freshly synced, so a page that appears asks no gateway for anything.
#pragma once

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"

#include <QColor>

#include <memory>

namespace kitgallery {

// The accent the credits pages are shown in.
inline const QColor creditsAccent(0xA9, 0x8B, 0xFF);

// A signed-out store.
tarnkit::TarnCreditsAccountStore& galleryCreditsStore();
// The same, for a view that shares the store's ownership.
std::shared_ptr<tarnkit::TarnCreditsAccountStore> sharedGalleryCreditsStore();
// A store signed in with a sample account: balance, held amount, e-mail, the
// current app's caps (nearly reached this month) and one warning in `language`.
tarnkit::TarnCreditsAccountStore& gallerySignedInStore(tarnkit::TarnLanguage language, bool withBudget = true);

// Lets the changes made to a page's stores and states reach its views before
// the page is measured.
void settleCreditsViews();

}  // namespace kitgallery
