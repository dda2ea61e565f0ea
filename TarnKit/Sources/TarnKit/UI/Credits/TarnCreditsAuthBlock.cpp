/*
 * Builds every sign-in widget once, without titles, and from then on only updates them. `render`
 * asks the shared state for a visibility record computed from the store and the open disclosures,
 * and applies it along with the texts of the current language. Clicks never touch the widgets'
 * visibility: they change the state or call the store, and the change publishers of those two
 * bring `render` back. The typed connection code lives in the state, and the field is kept equal
 * to it in both directions.
 */
#include "TarnKit/UI/Credits/TarnCreditsAuthBlock.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Design/TarnAdaptiveRow.hpp"
#include "TarnKit/Design/TarnGlassInputField.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Design/TarnWrappingPlaceholderField.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

// The device user code on its `surface2` plate.
class CodePlate : public QLabel {
 public:
  CodePlate() {
    setFont(tarnMonospacedFont(14, QFont::Bold));
    setContentsMargins(10, 5, 10, 5);
    // The code can also be selected with the mouse, so it can be taken without the Copy button.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    tarnPaintShape(painter, QRectF(rect()), TarnShapeStyle::roundedRectangle(8, TarnGlassTokens::surface2()));
    // The label opens its own painter on this widget, and Qt allows only one active painter per
    // device, so this one must end first. The plate is painted before the text so that it lies
    // behind it.
    painter.end();
    QLabel::paintEvent(event);
  }
};

}  // namespace

std::string TarnCreditsAuthBlock::connectionCodePlaceholder(TarnLanguage language) {
  const std::string host = TarnCreditsAccountManager::portalHost();
  // Copied into a string so that it can be joined with `+` below; the English text then contains
  // "(trn_…)".
  const std::string prefix(tokenPrefix);
  return tarnText("Paste " + host + " connection code (" + prefix + "…)…",
                  host + " bağlantı kodunu yapıştırın (" + prefix + "…)…", std::nullopt, language);
}

TarnCreditsAuthBlock::TarnCreditsAuthBlock(TarnCreditsAccountStore& store, QColor accentColor, TarnLanguage language,
                                           bool compact, QWidget* parent)
    : QWidget(parent), store_(store), accentColor_(accentColor), language_(language), compact_(compact) {
  // `render` uses the child pointers without checking them, so they must all exist before it runs,
  // whether from a subscription or from the direct call that gives the block its first look.
  build();
  storeSubscription_ = store_.objectWillChange.subscribe([this] { render(); });
  stateSubscription_ = state_->objectWillChange.subscribe([this] { render(); });
  render();
}

void TarnCreditsAuthBlock::build() {
  auto* column = tarnColumnLayout(*this, 8);

  switchRow_ = new TarnCreditsDisclosureRow({.spacing = 6,
                                             .chevronPoints = 10,
                                             .chevronColor = TarnGlassTokens::textSecondary(),
                                             .textPoints = 11,
                                             .textWeight = QFont::Medium,
                                             .textColor = TarnGlassTokens::textSecondary()});
  switchRow_->setObjectName("switchAccount");
  // The handler only flips the flag; `render` then opens or closes the controls through the
  // state's subscription.
  connect(switchRow_, &QAbstractButton::clicked, this,
          [this] { state_->showReconnectOptions = !*state_->showReconnectOptions; });
  column->addWidget(switchRow_);

  // One container holds all the sign-in controls, so folding the block for a signed-in account
  // takes a single visibility change.
  controls_ = new QWidget;
  auto* controls = tarnColumnLayout(*controls_, 8);
  column->addWidget(controls_);

  // 1. browser sign-in
  browser_ = tarnCreditsButton(
      {}, TarnPrimaryButtonStyle{}, "signInBrowser", [this] { store_.startOneClickSignIn(); }, "safari");
  controls->addWidget(browser_, 0, Qt::AlignLeading);

  // 2. progress of a running sign-in: the status and its buttons share a row
  // where they fit; in a narrow place (the wallet popover) the status wraps and
  // the buttons go under it.
  auto* status = new QWidget;
  auto* statusRow = tarnRowLayout(*status, 8);
  statusRow->addWidget(new TarnSpinner({.side = 16, .track = tarnWhite(0.18), .lineWidth = 2, .arcDegrees = 100}), 0,
                       Qt::AlignTop);
  progressText_ = new TarnWrappingLabel;
  progressText_->setObjectName("signInStatus");
  progressText_->setFont(tarnSystemFont(11, QFont::Normal));
  tarnSetTextColour(*progressText_, TarnGlassTokens::textSecondary());
  // The stretch gives the text all the width the spinner leaves, which is the width it wraps in.
  statusRow->addWidget(progressText_, 1);
  auto* buttons = new QWidget;
  auto* buttonRow = tarnRowLayout(*buttons, 8);
  openBrowser_ = tarnCreditsButton({}, TarnGlassButtonStyle{}, "openBrowser", [this] {
    // The address is looked up at the click, not remembered from the last render, so nothing opens
    // once the sign-in has no page to offer.
    if (auto url = state_->visibility(store_).openBrowserURL) store_.openWebPage(*url);
  });
  buttonRow->addWidget(openBrowser_);
  cancel_ = tarnCreditsButton({}, TarnGlassButtonStyle{}, "cancelSignIn", [this] { store_.cancelPendingSignIn(); });
  buttonRow->addWidget(cancel_);
  progressRow_ = new TarnAdaptiveRow(status, buttons, {.spacing = 8, .lineSpacing = 8});
  progressRow_->setObjectName("signInProgress");
  controls->addWidget(progressRow_);

  // 3. device code
  deviceRow_ = new QWidget;
  auto* device = tarnRowLayout(*deviceRow_, 8);
  deviceRow_->setObjectName("deviceCode");
  userCode_ = new CodePlate;
  userCode_->setObjectName("userCode");
  device->addWidget(userCode_);
  // The writer is read from the member at each click, so one set after construction takes effect
  // without rebuilding the button.
  copy_ = tarnCreditsButton({}, TarnGlassButtonStyle{}, "copyCode",
                            [this] { state_->copyUserCode(store_, pasteboardWriter_); });
  device->addWidget(copy_);
  openDevice_ = tarnCreditsButton({}, TarnGlassButtonStyle{}, "openVerification", [this] {
    if (auto url = state_->visibility(store_).deviceOpenURL) store_.openWebPage(*url);
  });
  device->addWidget(openDevice_);
  // Takes up the spare width, keeping the code and its buttons together at the leading edge.
  device->addStretch();
  controls->addWidget(deviceRow_);

  // 4. the other ways in
  otherRow_ = new TarnCreditsDisclosureRow({.spacing = 5,
                                            .chevronPoints = 9.5,
                                            .chevronColor = TarnGlassTokens::textMuted(),
                                            .textPoints = 11,
                                            .textWeight = QFont::Medium,
                                            .textColor = TarnGlassTokens::textSecondary()});
  otherRow_->setObjectName("otherSignInOptions");
  connect(otherRow_, &QAbstractButton::clicked, this,
          [this] { state_->showOtherOptions = !*state_->showOtherOptions; });
  controls->addWidget(otherRow_);

  otherOptions_ = new QWidget;
  auto* other = tarnColumnLayout(*otherOptions_, 8);
  deviceCode_ = tarnCreditsButton(
      {}, TarnGlassButtonStyle{}, "startDeviceSignIn", [this] { store_.startDeviceSignIn(); }, "qrcode");
  connectionCode_ = tarnCreditsButton(
      {}, TarnGlassButtonStyle{}, "connectionCode", [this] { state_->showManualToken = !*state_->showManualToken; },
      "key.fill");
  // This toggle and the device button share a flow, while the code field it reveals sits in a row
  // of its own below them.
  other->addWidget(tarnButtonFlow({deviceCode_, connectionCode_}, 7));

  manualRow_ = new QWidget;
  auto* manual = tarnRowLayout(*manualRow_, 6);
  manualRow_->setObjectName("connectionCodeRow");
  manualField_ = new TarnWrappingPlaceholderField;
  manualField_->setObjectName("connectionCodeField");
  // The pasted code works like a password, so its characters are masked on screen.
  manualField_->setEchoMode(QLineEdit::Password);
  tarnGlassInputField(*manualField_, {.cornerRadius = 8, .horizontalPadding = 8, .verticalPadding = 6});
  // `textEdited` fires for the user's edits but not for `setText`, so when `render` writes to the
  // field it does not feed back into the state.
  connect(manualField_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { state_->manualTokenInput = typed.toStdString(); });
  manual->addWidget(manualField_, 1);
  saveToken_ = tarnCreditsButton({}, TarnPrimaryButtonStyle{}, "saveConnectionCode",
                                 [this] { state_->saveManualToken(store_); });
  manual->addWidget(saveToken_);
  other->addWidget(manualRow_);
  controls->addWidget(otherOptions_);
}

void TarnCreditsAuthBlock::setLanguage(TarnLanguage language) {
  // No widget is rebuilt: all the texts are set in `render`, so the open disclosures and the typed
  // code survive a language change.
  language_ = language;
  render();
}

void TarnCreditsAuthBlock::setPasteboardWriter(TarnCreditsAuthUIState::PasteboardWriter writer) {
  pasteboardWriter_ = std::move(writer);
}

// Sets everything from scratch on each call, so it can run after any change, in any order. When
// the block is folded, the record's other fields keep their false or empty defaults, and the rows
// they govern are hidden along with `controls_`.
void TarnCreditsAuthBlock::render() {
  const TarnCreditsAuthVisibility v = state_->visibility(store_);
  const TarnCreditsAuthUIState& state = *state_;
  auto text = [this](std::string_view en, std::string_view tr) { return tarnViewText(language_, en, tr); };

  switchRow_->setVisible(v.switchAccountRow);
  switchRow_->setState(*state.showReconnectOptions, text("Switch Account", "Hesap Değiştir"));
  controls_->setVisible(v.controls);

  browser_->setTitle(text("Sign In via Browser ↗", "Tarayıcı Üzerinden Giriş Yap ↗"));
  browser_->setBusy(v.browserSpinner);
  browser_->setEnabled(v.browserEnabled);

  progressRow_->setVisible(v.progressRow);
  // A pending device code chooses the first text; a browser sign-in gets the second.
  progressText_->setText(v.waitingForDevice
                             ? text("Waiting for device approval in browser…", "Tarayıcıda cihaz onayı bekleniyor…")
                             : text("Complete sign-in in your browser…", "Tarayıcıda oturum açmayı tamamlayın…"));
  openBrowser_->setTitle(text("Open Browser ↗", "Tarayıcıda Aç ↗"));
  openBrowser_->setVisible(v.openBrowserURL.has_value());
  cancel_->setTitle(text("Cancel", "İptal"));

  deviceRow_->setVisible(v.deviceCodeRow);
  // Without a pending sign-in the old code stays in the label, but its row is hidden then.
  if (const auto& device = *store_.pendingDeviceSignIn) userCode_->setText(tarnQString(device->userCode));
  tarnSetTextColour(*userCode_, accentColor_);
  copy_->setTitle(*state.copiedCode ? text("Copied", "Kopyalandı") : text("Copy", "Kopyala"));
  openDevice_->setTitle(text("Open ↗", "Aç ↗"));
  openDevice_->setVisible(v.deviceOpenURL.has_value());

  // This row has no visibility of its own: it shows whenever the controls do, and only its open
  // state changes.
  otherRow_->setState(v.otherOptions, text("Other sign-in options (Device Code, Connection Code)",
                                           "Diğer giriş yöntemleri (Cihaz Kodu, Bağlantı Kodu)"));
  otherOptions_->setVisible(v.otherOptions);
  deviceCode_->setTitle(text("Device Code", "Cihaz Koduyla Bağlan"));
  deviceCode_->setEnabled(v.deviceButtonEnabled);
  connectionCode_->setTitle(text("Connection Code", "Bağlantı Kodu Gir"));
  connectionCode_->setButtonStyle(TarnGlassButtonStyle{.isActive = v.connectionCodeActive});
  manualRow_->setVisible(v.manualRow);
  manualField_->setPlaceholder(tarnQString(connectionCodePlaceholder(language_)));
  // Writing only on a difference matters while the user types: the state already equals the field
  // then, and `setText` would move the cursor to the end and drop the undo history. After a
  // successful save the state is empty and the field is not, so this line clears it.
  if (manualField_->text().toStdString() != *state.manualTokenInput)
    manualField_->setText(tarnQString(*state.manualTokenInput));
  saveToken_->setTitle(text("Save", "Kaydet"));
  saveToken_->setEnabled(v.saveEnabled);
  // Repeated on every render so that the labels also follow a switch between languages of
  // different direction.
  tarnAlignLabelsToLeadingEdge(*this, language_);
}

}  // namespace tarnkit
