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

namespace tarnkit {
namespace {

using Tokens = TarnGlassTokens;

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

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
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* catalogRow = new QHBoxLayout;
  catalogRow->setSpacing(8);
  status_ = tarnLabel(QString(), tarnSystemFont(11), Tokens::textSecondary(), true);
  status_->setObjectName(QStringLiteral("aiCatalogStatus"));
  catalogRow->addWidget(status_, 1);
  updateButton_ = new TarnButton({}, TarnGlassButtonStyle{.isActive = false});
  updateButton_->setObjectName(QStringLiteral("aiUpdateModels"));
  connect(updateButton_, &QAbstractButton::clicked, this, [this] {
    if (auto* store = card_.options().catalogStore) store->refresh(true, true);
  });
  catalogRow->addWidget(updateButton_);
  column->addLayout(catalogRow);

  auto* line = new TarnShapeBackground(TarnShapeStyle::roundedRectangle(0, Tokens::borderSubtle()));
  line->setFixedHeight(1);
  column->addWidget(line);

  auto* manual = new QVBoxLayout;
  manual->setSpacing(8);
  heading_ = tarnLabel(QString(), tarnSystemFont(11, QFont::DemiBold), Tokens::textSecondary());
  manual->addWidget(heading_);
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

  frame_ = new TarnAIDisclosureCard(content, [this] {
    card_.uiState().showAdvancedSettings = !card_.uiState().showAdvancedSettings;
    card_.rebuild();
  });
  frame_->setObjectName(QStringLiteral("aiAdvanced"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);
}

QLineEdit* TarnAIAdvancedSettingsSection::field(const char* name, bool isEndpoint) {
  auto* input = new QLineEdit;
  input->setObjectName(QString::fromLatin1(name));
  tarnGlassInputField(*input, {.cornerRadius = 8, .horizontalPadding = 9, .verticalPadding = 6});
  input->setFont(tarnMonospacedFont(12));
  // Each keystroke writes the one field back, exactly as typed.
  connect(input, &QLineEdit::textEdited, this, [this, isEndpoint](const QString& text) {
    TarnAIConfig config = card_.config();
    (isEndpoint ? config.endpointURL : config.model) = text.toStdString();
    card_.updateConfig(config);
  });
  return input;
}

void TarnAIAdvancedSettingsSection::update(const std::vector<TarnUnifiedModelRowItem>& rows) {
  frame_->update(qs(card_.t("Advanced settings (Catalog sync & manual endpoint)",
                            "Gelişmiş ayarlar (Katalog güncelleme ve özel uç nokta)")),
                 card_.uiState().showAdvancedSettings);
  const TarnAIModelCatalogStore* store = card_.options().catalogStore;
  const bool syncing = store && store->isSyncing();
  status_->setText(qs(tarnCatalogStatusLine(card_, store ? store->document().catalogVersion : std::string(),
                                            rows.size(), store ? store->discoveredLocalModels().size() : 0)));
  updateButton_->setLabel({.title = qs(card_.t("Update Model List", "Model Listesini Güncelle")),
                           .symbolName = "arrow.triangle.2.circlepath",
                           .spacing = 5,
                           .showsProgress = syncing});
  updateButton_->setEnabled(store && !syncing);

  heading_->setText(qs(card_.t("Manual Endpoint & Model Override", "Manuel Uç Nokta & Model Ayarı")));
  endpointLabel_->setText(qs(card_.t("Endpoint", "Uç Nokta")));
  modelLabel_->setText(qs(card_.t("Model ID", "Model Kimliği")));
  const TarnAIConfig config = card_.config();
  endpoint_->setPlaceholderText(qs(defaultEndpoint(config.provider)));
  model_->setPlaceholderText(qs(defaultModel(config.provider)));
  if (endpoint_->text().toStdString() != config.endpointURL) endpoint_->setText(qs(config.endpointURL));
  if (model_->text().toStdString() != config.model) model_->setText(qs(config.model));
}

}  // namespace tarnkit
