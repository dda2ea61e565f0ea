/*
 * Gives the held error case a number, taken from its place in the variant, and a message in the
 * requested language.
 */
#include "TarnKit/Vision/TarnVisionError.hpp"

#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {

// ImageTooLarge has index 2, so its code is 3; reordering the variant's cases would renumber the
// errors.
int TarnVisionError::code() const { return static_cast<int>(value_.index()) + 1; }

std::string TarnVisionError::localizedDescription(TarnLanguage language) const {
  if (is<FeaturePrintUnavailable>())
    return tarnText("Could not compute image feature print.", "Görüntü parmak izi hesaplanamadı.", std::nullopt,
                    language);
  if (is<UnreadableImage>())
    return tarnText("The image could not be read.", "Görüntü okunamadı.", std::nullopt, language);
  if (const auto* e = get<ImageTooLarge>()) {
    const std::string size = std::to_string(e->width) + "×" + std::to_string(e->height);
    return tarnText("The image is too large to read (" + size + " pixels).",
                    "Görüntü okunamayacak kadar büyük (" + size + " piksel).", std::nullopt, language);
  }
  // Only RequestFailed is left; a new case without a branch above would make std::get throw.
  const auto& e = std::get<RequestFailed>(value_);
  return tarnText("Image analysis failed: " + e.detail, "Görüntü analizi başarısız oldu: " + e.detail, std::nullopt,
                  language);
}

}  // namespace tarnkit
