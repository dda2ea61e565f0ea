// The three back ends that answer AI requests: a local Ollama server, any
// endpoint speaking the OpenAI chat-completions protocol with the user's own key,
// and the maker's pay-per-use credits gateway. The AI configuration names one;
// the settings views show its label and default endpoint.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace tarnkit {

enum class TarnAIProvider { ollamaLocal, openAI, tarnHouseCredits };

// The full address of the chat endpoint a provider answers at by default; the
// credits gateway's follows the gateway address in force at the moment of asking.
std::string defaultEndpoint(TarnAIProvider provider);
std::string defaultModel(TarnAIProvider provider);
// The provider's label in the current interface language.
std::string displayName(TarnAIProvider provider);

// The public OpenAI chat-completions endpoint, a setting of the build.
#ifndef TARNKIT_OPENAI_CHAT_ENDPOINT
#define TARNKIT_OPENAI_CHAT_ENDPOINT "https://api.openai.com/v1/chat/completions"
#endif

}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnAIProvider> {
  static constexpr std::pair<tarnkit::TarnAIProvider, std::string_view> table[] = {
      {tarnkit::TarnAIProvider::ollamaLocal, "ollamaLocal"},
      {tarnkit::TarnAIProvider::openAI, "openAI"},
      {tarnkit::TarnAIProvider::tarnHouseCredits, "tarnHouseCredits"},
  };
};
