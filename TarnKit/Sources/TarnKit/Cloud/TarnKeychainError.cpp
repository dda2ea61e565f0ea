/*
 * Puts the same untranslated detail behind an English and a Turkish sentence, so only the lead-in
 * is localized.
 */
#include "TarnKit/Cloud/TarnKeychainError.hpp"

#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {

std::string TarnKeychainError::description() const {
  return tarnText("The secret could not be saved in the keychain: " + detail_,
                  "Gizli bilgi anahtar zincirine kaydedilemedi: " + detail_);
}

}  // namespace tarnkit
