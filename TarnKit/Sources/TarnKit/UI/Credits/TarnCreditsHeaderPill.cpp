/*
 * Paints the capsule and keeps its wallet popover in step with one flag, isPopoverPresented. A
 * click flips the flag, the state subscription leads to render, and render opens or closes the
 * window to match. A window that closes on an outside click writes the flag back. Store changes
 * run through the same render, so text, tooltip, size and paint are refreshed together. The static
 * functions work out what to show from the store alone.
 */
#include "TarnKit/UI/Credits/TarnCreditsHeaderPill.hpp"

#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnPanelGeometry.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsBalanceText.hpp"
#include "TarnKit/UI/Credits/TarnCreditsViewParts.hpp"
#include "TarnKit/UI/Credits/TarnCreditsWalletPopover.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tarnkit {
namespace {

constexpr qreal horizontalInset = 9;
constexpr qreal verticalInset = 4.5;
constexpr qreal spacing = 5;
constexpr qreal dotSide = 7;
constexpr qreal popoverGap = 6;

QFont labelFont() { return tarnSystemFont(11.5, QFont::DemiBold); }
int glyphSide() { return tarnSymbolSize(10); }

// The popover's window: it closes on a click outside and then tells the pill.
// It opens centred 6 points below its anchor and, where the anchor's screen
// ends, flips above it or shifts sideways; it keeps that rule as its content
// grows or shrinks.
class PopoverWindow : public QWidget {
 public:
  PopoverWindow(QWidget& anchor, std::function<void()> onClose)
      : QWidget(nullptr, Qt::Popup), anchor_(&anchor), onClose_(std::move(onClose)) {
    // Closing also deletes the window; the pill holds it in a QPointer, which then turns null
    // without further bookkeeping.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout holds the window at its size hint, so a change of content resizes it, and
    // resizeEvent then places it anew.
    layout->setSizeConstraint(QLayout::SetFixedSize);
  }

  void place() {
    // The anchor is held weakly: once the pill is gone the window stays where it is.
    if (!anchor_) return;
    const QRectF anchor(anchor_->mapToGlobal(QPoint(0, 0)), QSizeF(anchor_->size()));
    // Centred under the anchor: a pill 100 wide at x 200 and a window 300 wide give 250 - 150 =
    // 100. This origin stands when no screen frame is found.
    QPointF origin(anchor.center().x() - width() / 2.0, anchor.bottom() + popoverGap);
    if (const auto visible = tarnScreenVisibleFrameAt(anchor.center())) {
      origin = tarnPopoverOrigin(anchor, QSizeF(size()), *visible, popoverGap);
    }
    move(origin.toPoint());
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }

  // Runs for an outside click as well as for close() from presentPopover, so the callback has to
  // cope with both.
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    if (onClose_) onClose_();
  }

 private:
  QPointer<QWidget> anchor_;
  std::function<void()> onClose_;
};

}  // namespace

TarnCreditsPillColors TarnCreditsHeaderPill::colors(TarnCreditsHealthStatus health) {
  switch (health) {
    case TarnCreditsHealthStatus::disconnected:
      return {TarnGlassTokens::textMuted(), TarnGlassTokens::borderSubtle(), TarnGlassTokens::warning()};
    case TarnCreditsHealthStatus::healthy:
      return {TarnGlassTokens::success(), TarnGlassTokens::borderSubtle(), TarnGlassTokens::warning()};
    case TarnCreditsHealthStatus::warning:
      return {TarnGlassTokens::warning(), tarnWithOpacity(TarnGlassTokens::warning(), 0.55),
              TarnGlassTokens::warning()};
    case TarnCreditsHealthStatus::critical:
      return {TarnGlassTokens::danger(), tarnWithOpacity(TarnGlassTokens::danger(), 0.65), TarnGlassTokens::danger()};
  }
  // Covers a value outside the four cases, which then looks disconnected.
  return colors(TarnCreditsHealthStatus::disconnected);
}

std::string TarnCreditsHeaderPill::label(const TarnCreditsAccountStore& store, TarnLanguage language) {
  if (TarnCreditsBalanceText::showsSignedInBody(store))
    return TarnCreditsBalanceText::available(**store.profile, language);
  return tarnText("Credits", "Kredi", std::nullopt, language);
}

std::string TarnCreditsHeaderPill::tooltip(const TarnCreditsAccountStore& store, TarnLanguage language) {
  const std::string host = TarnCreditsAccountManager::portalHost();
  if (!TarnCreditsBalanceText::showsSignedInBody(store)) {
    return tarnText("Connect your " + host + " shared credits wallet", host + " ortak kredi cüzdanınızı bağlayın",
                    std::nullopt, language);
  }
  // The early return above guarantees a profile here, which makes the double dereference valid.
  const TarnCreditAccountProfile& profile = **store.profile;
  std::string text = TarnCreditsBalanceText::available(profile, language) + " \u00B7 " +
                     TarnCreditsBalanceText::email(profile).value_or(host);
  // Only the first warning is quoted, which keeps the tooltip to one line of text per state.
  const auto warnings = store.budgetWarnings();
  if (!warnings.empty()) text += " \u2014 " + warnings.front().message;
  return text;
}

// Signed out gives no glyph at all. Otherwise one sign is enough: a low balance, a budget warning,
// or a health of warning or critical. sizeHint and paintEvent both ask this function, so the
// reserved room and the painted glyph follow the same rule.
bool TarnCreditsHeaderPill::showsWarningGlyph(const TarnCreditsAccountStore& store) {
  if (!*store.isSignedIn) return false;
  if (store.profile->has_value() && (*store.profile)->lowBalance) return true;
  if (!store.budgetWarnings().empty()) return true;
  const auto health = store.healthStatus();
  return health == TarnCreditsHealthStatus::warning || health == TarnCreditsHealthStatus::critical;
}

TarnCreditsHeaderPill::TarnCreditsHeaderPill(TarnCreditsAccountStore& store, QColor accentColor,
                                             std::optional<TarnLanguage> language, QWidget* parent)
    : QAbstractButton(parent), store_(store), accentColor_(accentColor), languageOverride_(language) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this,
          [this] { uiState_->isPopoverPresented = !*uiState_->isPopoverPresented; });
  storeSubscription_ = store_.objectWillChange.subscribe([this] { render(); });
  stateSubscription_ = uiState_->objectWillChange.subscribe([this] { render(); });
  // Fills text, tooltip and direction at once, without waiting for a first change.
  render();
}

TarnCreditsHeaderPill::~TarnCreditsHeaderPill() {
  // Dropping this subscription first keeps changes of uiState_ from reaching render while the pill
  // is being torn down. The popover window has no parent widget, so the pill must delete it
  // itself.
  stateSubscription_.reset();
  if (popover_) delete popover_.data();
}

TarnLanguage TarnCreditsHeaderPill::effectiveLanguage() const {
  return languageOverride_.value_or(TarnLanguage::current());
}

void TarnCreditsHeaderPill::render() {
  const TarnLanguage language = effectiveLanguage();
  setText(tarnQString(label(store_, language)));
  setToolTip(tarnQString(tooltip(store_, language)));
  setLayoutDirection(language.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
  presentPopover(*uiState_->isPopoverPresented);
  // The size hint depends on the text and the glyph, and the size policy is fixed, so the layout
  // has to be told to ask again.
  updateGeometry();
  update();
}

void TarnCreditsHeaderPill::presentPopover(bool present) {
  // When flag and window already agree nothing happens, so a store change while the popover is
  // open does not build a second window.
  if (present == static_cast<bool>(popover_)) return;
  if (!present) {
    popover_->close();
    return;
  }
  // After an outside click the flag is still true and must be cleared, or the next click would
  // merely clear it instead of opening the popover. When presentPopover closed the window the flag
  // is already false, and the test avoids another change.
  auto* window = new PopoverWindow(*this, [this] {
    if (*uiState_->isPopoverPresented) uiState_->isPopoverPresented = false;
  });
  window->layout()->addWidget(new TarnCreditsWalletPopover(store_, accentColor_, effectiveLanguage()));
  // The size must be settled before place, which centres the window by its width.
  window->adjustSize();
  window->place();
  // Set before show, so a render that happens while the window appears finds it and does not open
  // another.
  popover_ = window;
  window->show();
}

QSize TarnCreditsHeaderPill::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  // Must add up the same parts that paintEvent lays out. A text 50 wide without a glyph needs 7 +
  // 5 + 50 + 2 * 9 = 80.
  qreal width = dotSide + spacing + metrics.horizontalAdvance(text());
  if (showsWarningGlyph(store_)) width += spacing + glyphSide();
  return QSize(int(std::ceil(width + 2 * horizontalInset)), int(std::ceil(metrics.height() + 2 * verticalInset)));
}

void TarnCreditsHeaderPill::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  store_.refreshIfStale(tarnCreditsStaleAfterSeconds);
}

void TarnCreditsHeaderPill::paintEvent(QPaintEvent*) {
  const TarnCreditsPillColors palette = colors(store_.healthStatus());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  tarnPaintShape(painter, bounds, TarnShapeStyle::capsule(TarnGlassTokens::surface2(), palette.border));

  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QFont font = labelFont();
  const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
  const bool glyph = showsWarningGlyph(store_);
  // Laid out from the leading edge, mirrored for right-to-left languages.
  auto place = [&](qreal x, qreal w) { return rtl ? bounds.width() - x - w : x; };
  // x runs from the leading edge and place mirrors each part. In a pill 80 wide the dot at x 9 is
  // painted at 80 - 9 - 7 = 64 for right-to-left.
  qreal x = horizontalInset;
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.dot);
  painter.drawEllipse(QRectF(place(x, dotSide), (bounds.height() - dotSide) / 2, dotSide, dotSide));
  x += dotSide + spacing;
  painter.setFont(font);
  painter.setPen(TarnGlassTokens::textPrimary());
  // The rectangle is already mirrored, so AlignAbsolute keeps Qt from swapping the alignment a
  // second time. The extra 1 leaves some room beyond the measured advance.
  painter.drawText(QRectF(place(x, textWidth + 1), 0, textWidth + 1, bounds.height()),
                   Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft, text());
  x += textWidth + spacing;
  if (glyph) {
    const qreal side = glyphSide();
    tarnPaintSymbol(painter, QRectF(place(x, side), (bounds.height() - side) / 2, side, side),
                    "exclamationmark.triangle.fill", palette.glyph);
  }
}

}  // namespace tarnkit
