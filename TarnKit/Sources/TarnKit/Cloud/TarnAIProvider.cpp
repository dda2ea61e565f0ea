/*
 * Maps each back end to its default chat address, default model name and label, with one switch
 * for each question. The switches have no default case, so a compiler that warns about unhandled
 * enumerators points to each place where a new provider needs an entry.
 */
#include "TarnKit/Cloud/TarnAIProvider.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"
#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {

std::string defaultEndpoint(TarnAIProvider provider) {
  switch (provider) {
    case TarnAIProvider::ollamaLocal: return "http://127.0.0.1:11434/api/chat";
    case TarnAIProvider::openAI: return TARNKIT_OPENAI_CHAT_ENDPOINT;
    case TarnAIProvider::tarnHouseCredits:
      return TarnCreditsAccountManager::resolvedGatewayURL() + "/v1/ai/chat/completions";
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast; the caller
  // then gets an empty string.
  return {};
}

std::string defaultModel(TarnAIProvider provider) {
  switch (provider) {
    case TarnAIProvider::ollamaLocal: return "llama3.2";
    case TarnAIProvider::openAI: return "gpt-4o-mini";
    case TarnAIProvider::tarnHouseCredits: return "tarnhouse-auto";
  }
  return {};
}

// The label is built anew at each call, so the credits entry names the portal host that the
// account manager gives at that moment.
std::string displayName(TarnAIProvider provider) {
  switch (provider) {
    case TarnAIProvider::ollamaLocal: return tarnText("Local Ollama (100% Offline)", "Yerel Ollama (%100 Çevrimdışı)");
    case TarnAIProvider::openAI: return tarnText("OpenAI-Compatible (BYO Key)", "OpenAI Uyumlu (Kendi Anahtarın)");
    case TarnAIProvider::tarnHouseCredits: {
      const std::string host = TarnCreditsAccountManager::portalHost();
      return tarnText("Tarnhouse Credits (" + host + ")", "Tarnhouse Kredisi (" + host + ")");
    }
  }
  return {};
}

}  // namespace tarnkit
