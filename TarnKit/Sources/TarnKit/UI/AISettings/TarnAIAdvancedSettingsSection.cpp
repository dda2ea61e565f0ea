/*
 * Builds the advanced part of the AI settings and keeps it in step with the card. The constructor
 * lays out the widgets with empty texts, and update fills them in, so the section shows no wording
 * until update has run. Edits go the other way: a keystroke goes through the handler set in field
 * to the card's updateConfig, and the button asks the catalog store for a refresh. Configuration,
 * open state, language and store are all read from the card each time, so the section keeps no
 * copy that could go stale.
 */
#include "TarnKit/UI/AISettings/TarnAIAdvancedSettingsSection.hpp"

#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnGlassInputField.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/UI/AISettings/TarnAIDisclosureCard.hpp"
#include "TarnKit/UI/AISettings/TarnAIUnifiedSettingsCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnkit {
namespace {

using Tokens = TarnGlassTokens;

}  // namespace

// Both languages are put together and card.t picks one, so a change to the line's layout has to be
// made in both.
std::string tarnCatalogStatusLine(const TarnAIUnifiedSettingsCard& card, const std::string& catalogVersion,
                                  std::size_t rowCount, std::size_t localCount) {
  const std::string rows = std::to_string(rowCount);
  const std::string local = std::to_string(localCount);
  return card.t(catalogVersion + " · " + rows + " models · " + local + " local installed",
                catalogVersion + " · " + rows + " model · " + local + " yerel yüklü");
}

TarnAIAdvancedSettingsSection::TarnAIAdvancedSettingsSection(TarnAIUnifiedSettingsCard& card, QWidget* parent)
    : QWidget(parent), card_(card) {
  auto* content = new QWidget;
  auto* column = tarnColumnLayout(*content, 10);

  auto* catalogRow = new QHBoxLayout;
  catalogRow->setSpacing(8);
  status_ = tarnLabel(QString(), tarnSystemFont(11), Tokens::textSecondary(), true);
  status_->setObjectName(QStringLiteral("aiCatalogStatus"));
  catalogRow->addWidget(status_, 1);
  updateButton_ = new TarnButton({}, TarnGlassButtonStyle{.isActive = false});
  updateButton_->setObjectName(QStringLiteral("aiUpdateModels"));
  connect(updateButton_, &QAbstractButton::clicked, this, [this] {
    // The store is looked up at the click, and without one the click does nothing.
    if (auto* store = card_.options().catalogStore) store->refresh({.force = true, .discoverLocal = true});
  });
  catalogRow->addWidget(updateButton_);
  column->addLayout(catalogRow);

  column->addWidget(tarnDivider());

  auto* manual = new QVBoxLayout;
  manual->setSpacing(8);
  heading_ = tarnLabel(QString(), tarnSystemFont(11, QFont::DemiBold), Tokens::textSecondary());
  manual->addWidget(heading_);
  // The label comes as a reference to the member pointer, so each call fills endpointLabel_ or
  // modelLabel_, which update later needs for texts and widths.
  const auto fieldRow = [&](QLabel*& label, QLineEdit* input) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    label = tarnLabel(QString(), tarnSystemFont(11.5, QFont::Medium), Tokens::textSecondary());
    label->setFixedWidth(72);
    row->addWidget(label);
    row->addWidget(input, 1);
    manual->addLayout(row);
  };
  endpoint_ = field("aiEndpointField", true);
  model_ = field("aiModelField", false);
  fieldRow(endpointLabel_, endpoint_);
  fieldRow(modelLabel_, model_);
  column->addLayout(manual);

  // The member pointer names the flag that update also passes to the frame, so the open state
  // lives in the card's UI state.
  frame_ = card_.disclosureCard(*this, content, &TarnAIUnifiedSettingsUIState::showAdvancedSettings, "aiAdvanced");
}

// isEndpoint is captured by the edit handler and decides which of the two configuration values
// this field writes.
QLineEdit* TarnAIAdvancedSettingsSection::field(const char* name, bool isEndpoint) {
  auto* input = new QLineEdit;
  input->setObjectName(QString::fromLatin1(name));
  tarnGlassInputField(*input, {.cornerRadius = 8, .horizontalPadding = 9, .verticalPadding = 6});
  input->setFont(tarnMonospacedFont(12));
  // Each keystroke writes the one field back, exactly as typed.
  connect(input, &QLineEdit::textEdited, this, [this, isEndpoint](const QString& text) {
    // Starting from the card's current configuration sends the other field and the remaining
    // settings back unchanged. textEdited fires only for the user's edits, so the setText calls in
    // update do not come back here.
    TarnAIConfig config = card_.config();
    (isEndpoint ? config.endpointURL : config.model) = text.toStdString();
    card_.updateConfig(config);
  });
  return input;
}

void TarnAIAdvancedSettingsSection::update(const std::vector<TarnUnifiedModelRowItem>& rows) {
  frame_->update(QString::fromStdString(card_.t("Advanced settings (Catalog sync & manual endpoint)",
                                                "Gelişmiş ayarlar (Katalog güncelleme ve özel uç nokta)")),
                 card_.uiState().showAdvancedSettings);
  // The store may be null: the version is then empty, the local count 0 and the button disabled.
  const TarnAIModelCatalogStore* store = card_.options().catalogStore;
  const bool syncing = store && store->isSyncing();
  status_->setText(
      QString::fromStdString(tarnCatalogStatusLine(card_, store ? store->document().catalogVersion : std::string(),
                                                   rows.size(), store ? store->discoveredLocalModels().size() : 0)));
  updateButton_->setLabel({.title = QString::fromStdString(card_.t("Update Model List", "Model Listesini Güncelle")),
                           .symbolName = "arrow.triangle.2.circlepath",
                           .spacing = 5,
                           .showsProgress = syncing});
  // Disabled during a sync, so a second forced one cannot be started from this button.
  updateButton_->setEnabled(store && !syncing);

  heading_->setText(
      QString::fromStdString(card_.t("Manual Endpoint & Model Override", "Manuel Uç Nokta & Model Ayarı")));
  endpointLabel_->setText(QString::fromStdString(card_.t("Endpoint", "Uç Nokta")));
  modelLabel_->setText(QString::fromStdString(card_.t("Model ID", "Model Kimliği")));
  // 72 points wide, unless a translation needs more; both rows keep one width.
  const int labelWidth = std::max({72, endpointLabel_->fontMetrics().horizontalAdvance(endpointLabel_->text()),
                                   modelLabel_->fontMetrics().horizontalAdvance(modelLabel_->text())});
  // Text widths of 60 and 85 give both labels 85, so the two input fields start at the same edge.
  endpointLabel_->setFixedWidth(labelWidth);
  modelLabel_->setFixedWidth(labelWidth);
  const TarnAIConfig config = card_.config();
  // Placeholders show only while a field is empty, and they are set on each update because the
  // defaults depend on the provider.
  endpoint_->setPlaceholderText(QString::fromStdString(defaultEndpoint(config.provider)));
  model_->setPlaceholderText(QString::fromStdString(defaultModel(config.provider)));
  // setText moves the cursor to the end and clears the undo history, so a matching text is left
  // alone; otherwise a redraw after a keystroke in the middle of the text would pull the cursor
  // away.
  if (endpoint_->text().toStdString() != config.endpointURL)
    endpoint_->setText(QString::fromStdString(config.endpointURL));
  if (model_->text().toStdString() != config.model) model_->setText(QString::fromStdString(config.model));
}

}  // namespace tarnkit
