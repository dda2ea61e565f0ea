// The AI settings card's "all models" section: a collapsible card with a search
// field, the seven filter chips and the filtered model rows, each a button that
// selects its model through the card. The card redraws it with `update`.
// Main thread.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/UI/AISettings/TarnUnifiedModelRowItem.hpp"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tarnkit {

class TarnAIDisclosureCard;
class TarnAIUnifiedSettingsCard;
class TarnButton;
class ZivuZoveLayout;

class TarnAIModelListSection : public QWidget {
 public:
  explicit TarnAIModelListSection(TarnAIUnifiedSettingsCard& card, QWidget* parent = nullptr);
  void update(const std::vector<TarnUnifiedModelRowItem>& rows, TarnLanguage language);

 private:
  QWidget* makeRow(const TarnUnifiedModelRowItem& row, TarnLanguage language);
  void rebuildChips(TarnLanguage language);

  TarnAIUnifiedSettingsCard& card_;
  TarnAIDisclosureCard* frame_;
  QLineEdit* search_;
  TarnButton* clearSearch_;
  QWidget* chips_;
  ZivuZoveLayout* chipFlow_;
  QScrollArea* list_;
  QLabel* empty_;
};

}  // namespace tarnkit
