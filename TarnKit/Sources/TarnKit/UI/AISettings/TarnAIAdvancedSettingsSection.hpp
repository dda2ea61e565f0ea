// The AI settings card's advanced section: a collapsible card with the catalog's
// status line and its "Update Model List" button (a forced sync with local
// discovery), and the endpoint and model fields that edit the configuration by
// hand, stored exactly as typed. The card redraws it with `update`. Main thread.
#pragma once

#include "TarnKit/UI/AISettings/TarnUnifiedModelRowItem.hpp"

#include <QWidget>

#include <cstddef>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;

namespace tarnkit {

class TarnAIDisclosureCard;
class TarnAIUnifiedSettingsCard;
class TarnButton;

// "2025.06 · 57 models · 2 local installed", in English or Turkish.
std::string tarnCatalogStatusLine(const TarnAIUnifiedSettingsCard& card, const std::string& catalogVersion,
                                  std::size_t rowCount, std::size_t localCount);

class TarnAIAdvancedSettingsSection : public QWidget {
 public:
  explicit TarnAIAdvancedSettingsSection(TarnAIUnifiedSettingsCard& card, QWidget* parent = nullptr);
  void update(const std::vector<TarnUnifiedModelRowItem>& rows);

 private:
  QLineEdit* field(const char* name, bool isEndpoint);

  TarnAIUnifiedSettingsCard& card_;
  TarnAIDisclosureCard* frame_;
  QLabel* status_;
  TarnButton* updateButton_;
  QLabel* heading_;
  QLabel* endpointLabel_;
  QLabel* modelLabel_;
  QLineEdit* endpoint_;
  QLineEdit* model_;
};

}  // namespace tarnkit
