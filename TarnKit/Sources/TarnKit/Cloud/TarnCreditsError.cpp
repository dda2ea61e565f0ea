/*
 * Turns each credits error into the sentence the user reads, in English or Turkish.
 * `localizedDescription` passes the stored case to a visitor that carries the language and the
 * portal host and has one overload per case. Server and sign-in failures show the message they
 * carry, whatever the language; the other cases have fixed texts, some of them naming the host.
 */
#include "TarnKit/Cloud/TarnCreditsError.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {
namespace {

struct DescribeCreditsError {
  TarnLanguage language;
  // Filled by its default, since the visitor is built from the language alone.
  std::string host = TarnCreditsAccountManager::portalHost();

  std::string text(const std::string& en, const std::string& tr) const {
    return tarnText(en, tr, std::nullopt, language);
  }
  std::string operator()(const TarnCreditsError::InsufficientCredits&) const {
    return text("Insufficient Tarnhouse Credits. Top up at " + host + " or switch to your own API key / local Ollama.",
                "Tarnhouse Krediniz yetersiz. " + host +
                    " üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.");
  }
  std::string operator()(const TarnCreditsError::ServerError& e) const {
    // Status 0, used when no HTTP answer came, reads "HTTP 0: No HTTP response".
    return "HTTP " + std::to_string(e.status) + ": " + e.message;
  }
  std::string operator()(const TarnCreditsError::SignInFailed& e) const { return e.message; }
  std::string operator()(const TarnCreditsError::InvalidGatewayURL&) const {
    return text("Invalid Tarnhouse API gateway URL.", "Geçersiz Tarnhouse API geçit adresi.");
  }
  std::string operator()(const TarnCreditsError::NotSignedIn&) const {
    return text("Connect your " + host + " account first to use Tarnhouse Credits.",
                "Tarnhouse Kredisi kullanmak için önce " + host + " hesabınızı bağlayın.");
  }
  std::string operator()(const TarnCreditsError::Unauthorized&) const {
    return text("Your Tarnhouse session expired. Please reconnect your " + host + " account.",
                "Tarnhouse oturumunuzun süresi doldu. Lütfen " + host + " hesabınızı yeniden bağlayın.");
  }
  std::string operator()(const TarnCreditsError::SignInTimedOut&) const {
    return text("Browser sign-in timed out. Please try connecting again.",
                "Tarayıcı bağlantısı zaman aşımına uğradı. Lütfen yeniden bağlanmayı deneyin.");
  }
  std::string operator()(const TarnCreditsError::SignInCancelled&) const {
    return text("Sign-in was cancelled.", "Hesap bağlantısı iptal edildi.");
  }
};

}  // namespace

std::string TarnCreditsError::localizedDescription(TarnLanguage language) const {
  // `std::visit` needs an overload for every alternative, so a case added to the variant without a
  // text fails to compile.
  return std::visit(DescribeCreditsError{language}, value_);
}

}  // namespace tarnkit
