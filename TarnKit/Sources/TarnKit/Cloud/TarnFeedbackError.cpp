/*
 * Turns a feedback error into the sentence the user reads, in the language asked for. The variant
 * held by the error picks one overload of a visitor, which fills in limits, host or server text
 * and lets tarnText choose between English and Turkish.
 */
#include "TarnKit/Cloud/TarnFeedbackError.hpp"

#include "TarnKit/Cloud/TarnFeedbackService.hpp"
#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {
namespace {

// One overload per alternative of Case; std::visit does not compile when an alternative has none,
// so a new error case needs its text here.
struct DescribeFeedbackError {
  TarnLanguage language;

  std::string text(const std::string& en, const std::string& tr) const {
    return tarnText(en, tr, std::nullopt, language);
  }
  std::string operator()(const TarnFeedbackError::TooManyScreenshots& e) const {
    const std::string n = std::to_string(e.max);
    return text("You can attach up to " + n + " screenshots.", "En fazla " + n + " ekran görüntüsü ekleyebilirsiniz.");
  }
  std::string operator()(const TarnFeedbackError::ScreenshotTooLarge& e) const {
    const std::string n = std::to_string(e.maxMB);
    return text("Each screenshot must be smaller than " + n + " MB.",
                "Her ekran görüntüsü en fazla " + n + " MB olabilir.");
  }
  // Returned as it is in either language, because submit has already put the server's own words, a
  // status such as "HTTP 503" or a localized sentence into it.
  std::string operator()(const TarnFeedbackError::ServerRejected& e) const { return e.message; }
  std::string operator()(const TarnFeedbackError::NetworkFailure& e) const {
    // The host comes from the built-in site address, not from a base URL override.
    const std::string host = TarnFeedbackService::siteHost();
    return text(
        "Could not reach " + host + " (" + e.message + "). You can open the feedback page in your browser instead.",
        host + " adresine ulaşılamadı (" + e.message + "). Dilerseniz tarayıcıdan göndermeyi deneyebilirsiniz.");
  }
  std::string operator()(const TarnFeedbackError::InvalidEndpoint&) const {
    return text("Feedback server address could not be resolved.", "Geri bildirim sunucu adresi çözümlenemedi.");
  }
  std::string operator()(const TarnFeedbackError::InvalidEmail&) const {
    return text("Please enter a valid email address.", "Lütfen geçerli bir e-posta adresi girin.");
  }
  std::string operator()(const TarnFeedbackError::MessageTooShort&) const {
    return text("Please write a bit more detail (at least 10 characters).",
                "Lütfen en az 10 karakterlik kısa bir açıklama yazın.");
  }
};

}  // namespace

std::string TarnFeedbackError::localizedDescription(TarnLanguage language) const {
  return std::visit(DescribeFeedbackError{language}, value_);
}

}  // namespace tarnkit
