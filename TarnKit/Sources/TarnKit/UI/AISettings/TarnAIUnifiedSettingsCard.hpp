// The AI settings card a host app puts in its settings window: how the app's AI
// requests are served (the credits gateway, an own OpenAI-compatible key or a
// local model server) and with which model. Five sections, top to bottom: the
// credits account, quick picks, the searchable model list, own key and
// provider, advanced settings.
//
// The card changes the host's TarnAIConfig only through its binding, and hands
// an own API key only to the host's save action; it never keeps, logs or shows
// a key. It observes the credits store and the catalog store and redraws when
// either changes; each time it is shown it refreshes a stale account and then
// the catalog with local discovery. Main thread.
#pragma once

#include "TarnKit/Cloud/TarnAIConfig.hpp"
#include "TarnKit/Cloud/TarnAIModelCatalogStore.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/UI/AISettings/TarnAIUnifiedSettingsUIState.hpp"
#include "TarnKit/UI/AISettings/TarnUnifiedModelRowItem.hpp"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace tarnkit {

class TarnAIAdvancedSettingsSection;
class TarnAIDisclosureCard;
class TarnAIModelListSection;
class TarnAIOwnKeySection;

// A two-way binding to a value the host owns.
struct TarnAIConfigBinding {
  std::function<TarnAIConfig()> get;
  std::function<void(const TarnAIConfig&)> set;
};

struct TarnAIUnifiedSettingsCardOptions {
  TarnAIConfigBinding config;
  bool hasSavedAPIKey = false;
  // The host the saved key was saved for, when the host knows it. Catalog
  // endpoints on other hosts never receive the key.
  std::optional<std::string> savedAPIKeyHost{};
  TarnSaveAPIKeyAction onSaveAPIKey;
  TarnClearAPIKeyAction onClearAPIKey{};      // none: no clear button
  std::function<void()> onConnectTarnMind{};  // none: no connect button
  QColor accentColor;
  std::optional<TarnLanguage> language{};  // none: the current interface language
  std::shared_ptr<TarnCreditsAccountStore> creditsStore;
  TarnAIModelCatalogStore* catalogStore = nullptr;
};

class TarnAIUnifiedSettingsCard : public QWidget {
 public:
  explicit TarnAIUnifiedSettingsCard(TarnAIUnifiedSettingsCardOptions options, QWidget* parent = nullptr);
  ~TarnAIUnifiedSettingsCard() override;

  // The host tells the card when its stored key changed.
  void setSavedAPIKey(bool hasSavedAPIKey, std::optional<std::string> host = std::nullopt);

  const TarnAIUnifiedSettingsCardOptions& options() const { return options_; }
  TarnAIUnifiedSettingsUIState& uiState() { return uiState_; }
  const TarnAIUnifiedSettingsUIState& uiState() const { return uiState_; }
  TarnLanguage language() const;
  std::string t(std::string_view en, std::string_view tr) const;
  TarnAIConfig config() const { return options_.config.get(); }
  // The host the own key is known to belong to: the one saved from this card,
  // else the one the host reported.
  std::optional<std::string> apiKeyHost() const;

  bool isRowSelected(const TarnUnifiedModelRowItem& row) const;
  void applyModelSelection(const TarnUnifiedModelRowItem& row);
  void selectProvider(TarnAIProvider provider);
  void saveAPIKey();
  void clearAPIKey();
  // Writes the whole configuration through the binding (the manual fields).
  void updateConfig(const TarnAIConfig& config);

  // The collapsible frame of a section: puts `content` in a disclosure card that
  // fills `section` and opens and closes with the UI state's `isExpanded` flag.
  TarnAIDisclosureCard* disclosureCard(QWidget& section, QWidget* content,
                                       bool TarnAIUnifiedSettingsUIState::*isExpanded, const char* name);

  // Redraws every section from the stores, the configuration and the UI state.
  void rebuild();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void setConfig(const TarnAIConfig& config);
  void scheduleRebuild();
  void rebuildCreditsSection(TarnLanguage language);
  void rebuildQuickPicks(const std::vector<TarnUnifiedModelRowItem>& rows);
  QWidget* quickPickTile(const struct TarnQuickPick& pick);

  TarnAIUnifiedSettingsCardOptions options_;
  TarnAIUnifiedSettingsUIState uiState_;
  std::optional<std::string> savedFromCardHost_;
  platform::ChangePublisher::Subscription creditsSubscription_;
  platform::ChangePublisher::Subscription catalogSubscription_;
  platform::ChangePublisher::Subscription languageSubscription_;
  std::uint64_t appearance_ = 0;  // a new number for each showing
  bool rebuildPending_ = false;

  QVBoxLayout* column_ = nullptr;
  QWidget* creditsSection_ = nullptr;
  std::optional<TarnLanguage> creditsSectionLanguage_;
  QWidget* quickPicksContent_ = nullptr;
  TarnAIModelListSection* modelList_ = nullptr;
  TarnAIOwnKeySection* ownKey_ = nullptr;
  TarnAIAdvancedSettingsSection* advanced_ = nullptr;
};

}  // namespace tarnkit
