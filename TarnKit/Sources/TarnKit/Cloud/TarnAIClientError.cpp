/*
 * Turns an AI client error into text for the user in the requested interface language. The error
 * holds a variant of cases; localizedDescription visits it with a function object that carries the
 * language and the portal host, and the overload for the stored case builds the text. The two
 * credit cases also append the detail that came with the error, untranslated.
 */
#include "TarnKit/Cloud/TarnAIClientError.hpp"

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {
namespace {

// " (<detail>)" for a detail that is not blank.
std::string detailSuffix(const std::optional<std::string>& detail) {
  // Absent, empty and white-space details all give an empty string, so callers append the result
  // without a check; "  limit 5 " becomes " (limit 5)", with the leading space that parts it from
  // the sentence.
  if (!detail) return {};
  std::string trimmed = platform::text::trimmed(*detail);
  return trimmed.empty() ? std::string() : " (" + trimmed + ")";
}

struct DescribeAIClientError {
  TarnLanguage language;
  std::string host = TarnCreditsAccountManager::portalHost();

  std::string operator()(const TarnAIClientError::AppBudgetExceeded& e) const {
    // A blank name counts as absent: " Notes " opens the text with "Notes", while "  " opens it
    // with "This app" or "Bu uygulama".
    std::string app = e.app ? platform::text::trimmed(*e.app) : std::string();
    std::string en = app.empty() ? "This app" : app;
    std::string tr = app.empty() ? "Bu uygulama" : app;
    en += " reached its Tarnhouse credit spending limit. Increase or remove the limit from the Credits menu or " +
          host + "/en/usage, or switch to your own API key / local Ollama.";
    tr += " için belirlediğiniz Tarnhouse kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi menüsünden veya " +
          host +
          "/kullanim sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.";
    return tarnText(en, tr, std::nullopt, language) + detailSuffix(e.detail);
  }
  std::string operator()(const TarnAIClientError::InsufficientCredits& e) const {
    return tarnText(
               "Insufficient Tarnhouse Credits. Top up at " + host +
                   "/en/credits or switch to your own API key / local Ollama.",
               "Tarnhouse Krediniz yetersiz. " + host +
                   "/kredi üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.",
               std::nullopt, language) +
           detailSuffix(e.detail);
  }
  std::string operator()(const TarnAIClientError::HttpError& e) const {
    // Not translated: status 503 with the message "busy" reads "HTTP 503: busy" in both languages.
    return "HTTP " + std::to_string(e.statusCode) + ": " + e.message;
  }
  std::string operator()(const TarnAIClientError::InvalidEndpoint&) const {
    return tarnText("Invalid AI endpoint URL.", "Geçersiz AI uç noktası adresi.", std::nullopt, language);
  }
  std::string operator()(const TarnAIClientError::MissingAPIKey&) const {
    return tarnText("API key or Tarnhouse credit token is required for this provider.",
                    "Bu sağlayıcı için API anahtarı veya Tarnhouse kredi jetonu gereklidir.", std::nullopt, language);
  }
  std::string operator()(const TarnAIClientError::EmptyResponse&) const {
    return tarnText("Provider returned an empty response.", "Sağlayıcı boş yanıt döndürdü.", std::nullopt, language);
  }
  std::string operator()(const TarnAIClientError::ReplyTooLarge& e) const {
    const std::string limit = platform::byteLimitText(e.limitBytes);
    return tarnText("The provider's reply went past the limit of " + limit + " and was stopped.",
                    "Sağlayıcının yanıtı " + limit + " sınırını aştığı için durduruldu.", std::nullopt, language);
  }
};

}  // namespace

std::string TarnAIClientError::localizedDescription(TarnLanguage language) const {
  // The visitor needs an overload for each alternative of Case, so a new case without one does not
  // compile. Only the language is given here; host takes its default, asked for anew on each call.
  return std::visit(DescribeAIClientError{language}, value_);
}

}  // namespace tarnkit
