/*
 * Turns one list of language entries into two controls, a combo box and a pill button with a
 * pop-up menu. Both pass a choice to the same two functions, which store the preference, update
 * the control's state and call the owner's handler. A choice leaves the control's own language
 * alone until the owner calls setLanguage. When a control is shown it reads the follow-system flag
 * again: in the combo box a change arrives through onChange, while the button looks at the flag
 * when its menu opens.
 */
#include "TarnKit/Design/TarnLanguagePicker.hpp"

#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnMenuStyle.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace tarnkit {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string languageTitle(TarnLanguage language) { return tarnText("Language", "Dil", std::nullopt, language); }

// The picker's rows: the system entry, then (after the divider row) each language.
constexpr int kSystemRow = 0;
// The separator takes row 1 of the combo box, so the languages start at 2. Both constants depend
// on the order built by tarnLanguageMenuEntries and must change with it.
constexpr int kFirstLanguageRow = 2;

}  // namespace

// ---- state and choices ----------------------------------------------------------

TarnLanguagePickerState::TarnLanguagePickerState() : isFollowingSystem_(TarnLanguage::isFollowingSystem()) {}

// The field is assigned before onChange runs, because the picker's callback reads it back through
// isFollowingSystem. An unchanged value ends here without a callback.
void TarnLanguagePickerState::setFollowingSystem(bool value) {
  if (value == isFollowingSystem_) return;
  isFollowingSystem_ = value;
  if (onChange) onChange(value);
}

void TarnLanguagePickerState::syncFromDefaults() { setFollowingSystem(TarnLanguage::isFollowingSystem()); }

std::string tarnSystemLanguageEntryText(TarnLanguage language) {
  return tarnText("System Language", "Sistem Dili", std::nullopt, language) + " (" +
         std::string(TarnLanguage::systemResolved().nativeName()) + ")";
}

// At most one kind of entry is checked: while following the system the language entries stay
// unchecked, even the one equal to `language`. With English active and following off, the English
// row alone is checked.
std::vector<TarnLanguageMenuEntry> tarnLanguageMenuEntries(TarnLanguage language, bool isFollowingSystem) {
  std::vector<TarnLanguageMenuEntry> entries;
  entries.push_back({.kind = TarnLanguageMenuEntry::Kind::system,
                     .text = tarnSystemLanguageEntryText(language),
                     .checked = isFollowingSystem});
  entries.push_back({.kind = TarnLanguageMenuEntry::Kind::divider});
  for (TarnLanguage candidate : TarnLanguage::sortedCases()) {
    entries.push_back({.kind = TarnLanguageMenuEntry::Kind::language,
                       .language = candidate,
                       .text = candidate.displayName(),
                       .checked = !isFollowingSystem && candidate == language});
  }
  return entries;
}

// The state changes first, so onChange has already run when the owner hears of the choice. The
// handler receives the resolved language rather than a "system" value, and it runs inside
// applyFollowSystem so that a setCurrent made by the owner does not end the following. An empty
// handler is accepted.
void tarnChooseSystemLanguage(TarnLanguagePickerState& state, const TarnLanguageSelectHandler& onSelect) {
  state.setFollowingSystem(true);
  TarnLanguage::applyFollowSystem([&] {
    if (onSelect) onSelect(TarnLanguage::systemResolved());
  });
}

// The handler comes last, so the owner finds the preference stored and the state updated when it
// is called.
void tarnChooseLanguage(TarnLanguagePickerState& state, TarnLanguage language,
                        const TarnLanguageSelectHandler& onSelect) {
  TarnLanguage::setCurrent(language);
  state.setFollowingSystem(false);
  if (onSelect) onSelect(language);
}

// ---- pop-up picker --------------------------------------------------------------

TarnLanguagePicker::TarnLanguagePicker(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), title_(new QLabel), combo_(new QComboBox) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // Both widgets were created without a parent; adding them to this layout makes the picker their
  // parent and owner.
  row->addWidget(title_);
  row->addWidget(combo_);
  // The title stands on the glass ground like the other texts of the look.
  QPalette titlePalette = title_->palette();
  titlePalette.setColor(QPalette::WindowText, TarnGlassTokens::textPrimary());
  title_->setPalette(titlePalette);
  if (!options_.showTitle) {
    title_->hide();
    // Long entries neither widen nor collapse the bare picker.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo_->setMinimumWidth(190);
    combo_->setMaximumWidth(260);
    row->addStretch();  // the bare picker keeps to the leading edge of a wider row
  }
  rebuild();
  connect(combo_, &QComboBox::activated, this, [this](int index) { activated(index); });
  state_.onChange = [this](bool) { showSelection(); };
}

void TarnLanguagePicker::setLanguage(TarnLanguage language) {
  options_.language = language;
  rebuild();
}

// Fills the combo box from scratch, so a change of language also renews the title and the system
// entry's text. The signals are blocked because clearing and adding rows move the current index.
// `false` is passed for the follow flag since the check marks are not used here; showSelection
// picks the row instead.
void TarnLanguagePicker::rebuild() {
  title_->setText(qt(options_.title ? *options_.title : languageTitle(options_.language)));
  const QSignalBlocker blocker(combo_);
  combo_->clear();
  for (const TarnLanguageMenuEntry& entry : tarnLanguageMenuEntries(options_.language, false)) {
    switch (entry.kind) {
      case TarnLanguageMenuEntry::Kind::system: combo_->addItem(qt(entry.text)); break;
      case TarnLanguageMenuEntry::Kind::divider: combo_->insertSeparator(combo_->count()); break;
      case TarnLanguageMenuEntry::Kind::language:
        // The raw value stored with the row is what showSelection searches for and what activated
        // turns back into a language.
        combo_->addItem(qt(entry.text), qt(entry.language->rawValue()));
        break;
    }
  }
  showSelection();
}

// Selects the row from the state and the owner's language, not from the last click. If no row
// carries the language, findData returns -1 and the combo box shows no selection.
void TarnLanguagePicker::showSelection() {
  const QSignalBlocker blocker(combo_);
  if (state_.isFollowingSystem()) {
    combo_->setCurrentIndex(kSystemRow);
  } else {
    combo_->setCurrentIndex(combo_->findData(qt(options_.language.rawValue())));
  }
}

void TarnLanguagePicker::activated(int index) {
  if (index == kSystemRow) {
    tarnChooseSystemLanguage(state_, options_.onSelect);
  } else if (index >= kFirstLanguageRow) {
    // A row whose data does not parse as a language is ignored.
    if (auto language = TarnLanguage::fromRawValue(combo_->itemData(index).toString().toStdString()))
      tarnChooseLanguage(state_, *language, options_.onSelect);
  }
  // The combo box has already moved to the clicked row, so it is set back to what the owner's
  // language says. If English is shown, German is picked and the owner does not call setLanguage,
  // the box returns to English. onChange alone would not do this, as it stays silent when the flag
  // keeps its value.
  showSelection();
}

void TarnLanguagePicker::showEvent(QShowEvent* event) {
  // The preference may have changed elsewhere while the picker was hidden; a difference moves the
  // selection through onChange.
  state_.syncFromDefaults();
  QWidget::showEvent(event);
}

// ---- menu button ----------------------------------------------------------------

namespace {

TarnButtonLabel pillLabel(TarnLanguage language) {
  return {.title = qt(language.shortCode()),
          .symbolName = "globe",
          .font = tarnSystemFont(11, QFont::DemiBold),
          .spacing = 4};
}

TarnButtonStyle pillStyle() {
  TarnShapeStyle capsule = TarnShapeStyle::capsule(TarnGlassTokens::surface2(), TarnGlassTokens::borderSubtle());
  capsule.borderCentred = true;
  return TarnPlainButtonStyle{.fixedLook = {.font = tarnSystemFont(11, QFont::DemiBold),
                                            .foreground = TarnGlassTokens::textPrimary(),
                                            .horizontalPadding = 8,
                                            .verticalPadding = 4,
                                            .background = capsule}};
}

}  // namespace

TarnLanguageMenuButton::TarnLanguageMenuButton(TarnLanguage language, TarnLanguageSelectHandler onSelect,
                                               QWidget* parent)
    : TarnButton(pillLabel(language), pillStyle(), parent), language_(language), onSelect_(std::move(onSelect)) {
  setToolTip(qt(languageTitle(language_)));
  connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

// The label and tooltip are both derived from the language and have to be renewed together. A menu
// that is already open keeps its old texts, since entries are built in openMenu.
void TarnLanguageMenuButton::setLanguage(TarnLanguage language) {
  language_ = language;
  setLabel(pillLabel(language));
  setToolTip(qt(languageTitle(language_)));
}

void TarnLanguageMenuButton::showEvent(QShowEvent* event) {
  state_.syncFromDefaults();
  TarnButton::showEvent(event);
}

// Builds a new menu for each opening, so texts, check marks and direction are current. The
// previous menu is deleted here and not when it closes, which keeps menu() valid in between; on
// the first opening the pointer is null and the delete does nothing.
void TarnLanguageMenuButton::openMenu() {
  delete menu_;
  menu_ = new QMenu(this);
  // A popup is a window of its own and does not inherit the direction by itself.
  menu_->setLayoutDirection(layoutDirection());
  tarnUseKitMenuStyle(*menu_);
  const QIcon check(tarnSymbolPixmap("checkmark", 16, palette().color(QPalette::Text), devicePixelRatioF()));
  for (const TarnLanguageMenuEntry& entry : tarnLanguageMenuEntries(language_, state_.isFollowingSystem())) {
    if (entry.kind == TarnLanguageMenuEntry::Kind::divider) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(qt(entry.text));
    if (entry.checked) action->setIcon(check);
    if (entry.kind == TarnLanguageMenuEntry::Kind::system) {
      connect(action, &QAction::triggered, this, [this] { tarnChooseSystemLanguage(state_, onSelect_); });
    } else {
      // Copied by value, because the action fires after the entry list of this loop is gone.
      const TarnLanguage chosen = *entry.language;
      connect(action, &QAction::triggered, this, [this, chosen] { tarnChooseLanguage(state_, chosen, onSelect_); });
    }
  }
  // popup returns at once, without waiting for a choice, so the menu must outlive this call.
  menu_->popup(mapToGlobal(layoutDirection() == Qt::RightToLeft ? rect().bottomRight() : rect().bottomLeft()));
}

}  // namespace tarnkit
