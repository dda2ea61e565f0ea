/*
 * Runs the host's save and clear actions for the API key and turns their outcome, exceptions
 * included, into the feedback text and error flag in the shared UI state. Neither function
 * redraws; the caller does that.
 */
#include "TarnKit/UI/AISettings/TarnAIUnifiedSettingsUIState.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/Utilities/LocalizedError.hpp"

#include <exception>

namespace tarnkit {
namespace {

void report(TarnAIUnifiedSettingsUIState& state, std::string text, bool isError) {
  state.apiKeyFeedback = std::move(text);
  state.apiKeyFeedbackIsError = isError;
}

}  // namespace

// Returns false, with the state untouched, if the trimmed key is empty or there is no action. True
// means the action ran, even if it threw, so callers must also read apiKeyFeedbackIsError.
bool tarnSaveAPIKey(TarnAIUnifiedSettingsUIState& state, const TarnSaveAPIKeyAction& save, const std::string& host,
                    TarnLanguage language) {
  const std::string key = platform::text::trimmed(state.apiKeyInput);
  if (key.empty() || !save) return false;
  try {
    save(key, host);
  } catch (...) {
    // The typed key stays in the field so that it can be saved again.
    report(state, describeError(std::current_exception()), true);
    return true;
  }
  state.apiKeyInput.clear();
  report(state, tarnText("API key saved.", "API anahtarı kaydedildi.", std::nullopt, language), false);
  return true;
}

void tarnClearAPIKey(TarnAIUnifiedSettingsUIState& state, const TarnClearAPIKeyAction& clear, TarnLanguage language) {
  if (!clear) return;
  try {
    clear();
  } catch (...) {
    report(state, describeError(std::current_exception()), true);
    return;
  }
  // Reached only on success; a failed clear leaves the typed text alone.
  state.apiKeyInput.clear();
  report(state, tarnText("API key removed.", "API anahtarı silindi.", std::nullopt, language), false);
}

}  // namespace tarnkit
