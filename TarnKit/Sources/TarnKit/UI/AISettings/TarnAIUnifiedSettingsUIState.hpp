// What the AI settings card remembers between redraws: the model search and
// filter, the own key while it is typed and the line that reports its save, and
// which sections are open. The card owns one for as long as it exists; its
// actions on the own key are plain functions here, so tests call them directly.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/UI/AISettings/TarnUnifiedModelRowItem.hpp"
#include "TarnKit/UI/Credits/TarnLanguageAwareUIState.hpp"

namespace tarnkit {

// Its base raises `languageRevision` on every change of the interface language.
struct TarnAIUnifiedSettingsUIState : TarnLanguageAwareUIState {
  std::string searchQuery;
  TarnAIModelFilterCategory selectedCategory = TarnAIModelFilterCategory::all;
  std::string apiKeyInput;
  std::optional<std::string> apiKeyFeedback{};
  // The feedback reports a failed keychain call rather than a success.
  bool apiKeyFeedbackIsError = false;
  bool showBudgetEditor = false;
  bool showAllModels = false;
  bool showOwnKeySection = false;
  bool showAdvancedSettings = false;
};

// Stores an own API key; throws when the key could not be stored. `host` is the
// host of the endpoint the key is saved for.
using TarnSaveAPIKeyAction = std::function<void(const std::string& key, const std::string& host)>;
// Deletes the stored key; throws when it could not be deleted.
using TarnClearAPIKeyAction = std::function<void()>;

// Hands the typed key, trimmed, to `save`. On success the input is emptied and
// "API key saved." shows; on failure the input stays and the error shows. A
// blank key calls nothing; the result says whether `save` was called.
bool tarnSaveAPIKey(TarnAIUnifiedSettingsUIState& state, const TarnSaveAPIKeyAction& save, const std::string& host,
                    TarnLanguage language);
// Calls `clear`; "API key removed." only once it succeeded, else the error.
void tarnClearAPIKey(TarnAIUnifiedSettingsUIState& state, const TarnClearAPIKeyAction& clear, TarnLanguage language);

}  // namespace tarnkit
