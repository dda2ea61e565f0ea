// The first section of the AI settings card: the credits account, its balance
// and the app's spending caps. A placeholder until the section itself lands;
// the card builds it first among its sections.
#pragma once

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Cloud/TarnCreditsHealthStatus.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <QColor>
#include <QWidget>

namespace tarnkit {

class TarnAICreditsAndBudgetSection : public QWidget {
 public:
  TarnAICreditsAndBudgetSection(TarnCreditsAccountStore& store, TarnCreditsHealthStatus health,
                                TarnLanguage language, QColor accentColor, bool& showBudgetEditor,
                                QWidget* parent = nullptr);
};

}  // namespace tarnkit
