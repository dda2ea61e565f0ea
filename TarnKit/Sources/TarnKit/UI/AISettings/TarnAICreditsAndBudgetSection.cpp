#include "TarnKit/UI/AISettings/TarnAICreditsAndBudgetSection.hpp"

namespace tarnkit {

TarnAICreditsAndBudgetSection::TarnAICreditsAndBudgetSection(TarnCreditsAccountStore&, TarnCreditsHealthStatus,
                                                             TarnLanguage, QColor, bool&, QWidget* parent)
    : QWidget(parent) {}

}  // namespace tarnkit
