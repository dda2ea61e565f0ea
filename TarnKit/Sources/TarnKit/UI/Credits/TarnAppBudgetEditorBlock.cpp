/*
 * Builds the widgets once and afterwards only refreshes them. Clicks and typing go into the UI
 * state or through it to the store; both announce changes, and each announcement runs render(),
 * which copies the current values back into the widgets. No handler changes a label or button
 * directly, so render() is the one place that decides what is visible, enabled and written. It
 * needs the header and panel to exist before its first run.
 */
#include "TarnKit/UI/Credits/TarnAppBudgetEditorBlock.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Design/TarnGlassInputField.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

// The field is returned without a parent; it gets one when its layout is placed in the panel.
QLineEdit* capField(const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  tarnGlassInputField(*field, {.cornerRadius = 8, .horizontalPadding = 8, .verticalPadding = 5});
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return field;
}

}  // namespace

// Keeps a reference to the store, which must therefore outlive the block.
TarnAppBudgetEditorBlock::TarnAppBudgetEditorBlock(TarnCreditsAccountStore& store, TarnLanguage language,
                                                   QWidget* parent)
    : QWidget(parent), store_(store), language_(language) {
  auto* column = tarnColumnLayout(*this, 8);
  header_ = new TarnCreditsDisclosureRow({.spacing = 6,
                                          .chevronPoints = 10,
                                          .chevronColor = TarnGlassTokens::textSecondary(),
                                          .textPoints = 11.5,
                                          .textWeight = QFont::DemiBold,
                                          .textColor = TarnGlassTokens::textPrimary(),
                                          .trailingPoints = 11,
                                          .trailingColor = TarnGlassTokens::textSecondary()});
  header_->setObjectName("budgetEditorHeader");
  // The budget is read at the moment of the click, so the state receives the caps the store holds
  // then, not those from construction.
  connect(header_, &QAbstractButton::clicked, this, [this] { state_->toggleExpanded(store_.currentAppBudget()); });
  column->addWidget(header_);
  panel_ = makePanel();
  column->addWidget(panel_);

  // Both subscriptions are members, so they last as long as the block whose `this` they capture.
  storeSubscription_ = store_.objectWillChange.subscribe([this] { render(); });
  stateSubscription_ = state_->objectWillChange.subscribe([this] { render(); });
  // The labels and buttons were made with empty texts; this first call fills them in.
  render();
}

QWidget* TarnAppBudgetEditorBlock::makePanel() {
  auto* panel = new TarnShapeBackground(
      TarnShapeStyle::roundedRectangle(10, TarnGlassTokens::surface1(), TarnGlassTokens::borderSubtle()));
  panel->setObjectName("budgetEditorPanel");
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);

  auto* fields = new QHBoxLayout;
  fields->setSpacing(8);
  // Makes one labelled field. The two reference parameters set the block's members, and the member
  // pointer `text` names the state value that the field edits, so both caps share this code.
  auto fieldColumn = [&](QLabel*& label, QLineEdit*& field, const char* name,
                         platform::Published<std::string> TarnBudgetEditorUIState::*text) {
    auto* holder = new QVBoxLayout;
    holder->setSpacing(3);
    label = tarnLabel({}, tarnSystemFont(10.5, QFont::Medium), TarnGlassTokens::textSecondary());
    field = capField(name);
    // textEdited fires for the user's edits but not for setText, so what render() writes into the
    // field does not come back as input.
    connect(field, &QLineEdit::textEdited, this,
            [this, text](const QString& typed) { (*state_).*text = typed.toStdString(); });
    holder->addWidget(label);
    holder->addWidget(field);
    fields->addLayout(holder, 1);
  };
  fieldColumn(dailyLabel_, daily_, "dailyCap", &TarnBudgetEditorUIState::dailyLimitText);
  fieldColumn(monthlyLabel_, monthly_, "monthlyCap", &TarnBudgetEditorUIState::monthlyLimitText);
  column->addLayout(fields);

  message_ = tarnLabel({}, tarnSystemFont(11, QFont::Normal), TarnGlassTokens::danger(), true);
  message_->setObjectName("budgetEditorMessage");
  column->addWidget(message_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  // The handlers read language_ when clicked, so a later setLanguage also applies to them.
  save_ = tarnCreditsButton({}, TarnPrimaryButtonStyle{}, "saveCaps", [this] { state_->saveCaps(store_, language_); });
  clear_ = tarnCreditsButton({}, TarnGlassButtonStyle{.isActive = false}, "clearCaps",
                             [this] { state_->clearCaps(store_, language_); });
  buttons->addWidget(save_);
  buttons->addWidget(clear_);
  buttons->addStretch();
  column->addLayout(buttons);
  return panel;
}

// Redraws the fixed texts in the new language. A message already held by the state is a finished
// string and is shown as it stands.
void TarnAppBudgetEditorBlock::setLanguage(TarnLanguage language) {
  language_ = language;
  render();
}

// Runs on every change of the store or the state, including each keystroke, so it must stay cheap
// and must not write to either of them.
void TarnAppBudgetEditorBlock::render() {
  const TarnBudgetEditorUIState& state = *state_;
  const bool open = *state.isExpanded;
  header_->setState(open, tarnViewText(language_, "App Spending Caps", "Uygulama Harcama Limitleri"),
                    open ? tarnViewText(language_, "Hide", "Gizle") : tarnViewText(language_, "Edit", "Düzenle"));
  panel_->setVisible(open);

  dailyLabel_->setText(tarnViewText(language_, "Daily Cap (cr)", "Günlük Limit (kr)"));
  monthlyLabel_->setText(tarnViewText(language_, "Monthly Cap (cr)", "Aylık Limit (kr)"));
  const QString unlimited = tarnViewText(language_, "Unlimited", "Limitsiz");
  // The pairs hold the address of the state's own strings, so nothing is copied just to compare
  // it.
  for (auto [field, text] :
       {std::pair{daily_, &*state.dailyLimitText}, std::pair{monthly_, &*state.monthlyLimitText}}) {
    field->setPlaceholderText(unlimited);
    // Only a change from outside the field is written back, so typing keeps its cursor.
    if (field->text().toStdString() != *text) field->setText(tarnQString(*text));
  }

  // An error takes precedence over a notice if both are set. With neither, the label keeps its old
  // text and is hidden below.
  if (*state.validationError) {
    message_->setText(tarnQString(**state.validationError));
    tarnSetTextColour(*message_, TarnGlassTokens::danger());
  } else if (*state.savedNotice) {
    message_->setText(tarnQString(**state.savedNotice));
    tarnSetTextColour(*message_, TarnGlassTokens::success());
  }
  message_->setVisible(state.validationError->has_value() || state.savedNotice->has_value());

  // Both buttons are locked while a save runs, so a second save or a clear cannot be started from
  // here in the meantime; the fields stay editable.
  const bool saving = *store_.isSavingBudget;
  save_->setTitle(tarnViewText(language_, "Save Caps", "Limitleri Kaydet"));
  save_->setBusy(saving);
  save_->setEnabled(!saving);
  clear_->setTitle(tarnViewText(language_, "Clear", "Kaldır"));
  // Depends on the caps the store holds, not on what is typed in the fields.
  clear_->setVisible(TarnBudgetEditorUIState::showsClear(store_.currentAppBudget()));
  clear_->setEnabled(!saving);
  // The reading direction can change with the language, so the labels are aligned again on each
  // redraw.
  tarnAlignLabelsToLeadingEdge(*this, language_);
}

}  // namespace tarnkit
