/*
 * Turns a click on the version capsule into a window-modal dialog and keeps the presented state in
 * step with it. The click calls present(), which builds the dialog and the panel inside it; the
 * panel's close action leads back to dismiss(). `sheet_` and `isPresented` change together, and
 * both dismiss() and the dialog's `finished` signal can clear them, so each checks first whether
 * the other has already done so.
 */
#include "TarnKit/UI/Suite/TarnVersionBadgeButton.hpp"

#include "TarnKit/Design/TarnFeedbackButton.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/Suite/TarnSuiteViewParts.hpp"
#include "TarnKit/UI/Suite/TarnVersionBadge.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

// The badge as a button without chrome: clicks anywhere on the capsule.
class BadgeFace : public QAbstractButton {
 public:
  BadgeFace(const TarnAppVersion& version, bool showBuild) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    badge_ = new TarnVersionBadge(version, showBuild);
    // The badge covers the whole button, so it has to let mouse events through for the button
    // beneath to be clicked.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(badge_);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // With the fixed size policy this hint is the button's size in a layout, so the clickable area
  // matches the capsule.
  QSize sizeHint() const override { return badge_->sizeHint(); }

 protected:
  // QAbstractButton leaves painting pure virtual; the child badge draws itself, so nothing is
  // drawn here.
  void paintEvent(QPaintEvent*) override {}

 private:
  TarnVersionBadge* badge_;
};

}  // namespace

std::string tarnVersionBadgeButtonTooltip(const TarnAppVersion& version, TarnLanguage language) {
  const std::string detailed = version.detailedDisplay();
  return tarnText("Version " + detailed + " — Click to view Release History & Logs",
                  "Sürüm " + detailed + " — Sürüm Geçmişi ve Logları görmek için tıklayın", std::nullopt, language);
}

TarnVersionBadgeButton::TarnVersionBadgeButton(TarnVersionBadgeButtonOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  // Resolved once and stored, so logger() and each sheet opened later use the same logger.
  if (!options_.logger) options_.logger = TarnAppLogger::shared(options_.appName);
  tarnLocaleEnvironment(*this, options_.language);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  auto* face = new BadgeFace(options_.version, options_.showBuild);
  face->setObjectName("badgeButton");
  face->setToolTip(tarnQString(tarnVersionBadgeButtonTooltip(options_.version, options_.language)));
  connect(face, &QAbstractButton::clicked, this, [this] { present(); });
  row->addWidget(face, 0, Qt::AlignVCenter);
  if (options_.showFeedbackButton) {
    auto* feedback = new TarnFeedbackButton({.appName = options_.appName,
                                             .version = options_.version,
                                             .kind = TarnFeedbackKind::feature,
                                             .language = options_.language,
                                             .baseURL = std::nullopt},
                                            TarnFeedbackButtonStyle::compactIcon);
    feedback->setObjectName("feedback");
    row->addWidget(feedback, 0, Qt::AlignVCenter);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  tarnContentLayoutDirection(*this, options_.language);
}

// The dialog is a child of the window, not of this button, and its close action captures `this`,
// so it must be closed before the button goes away.
TarnVersionBadgeButton::~TarnVersionBadgeButton() { dismiss(); }

void TarnVersionBadgeButton::present() {
  // One sheet at a time: a second call while it is open does nothing.
  if (*state_.isPresented) return;
  auto* sheet = new QDialog(window());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setMinimumSize(sheetMinimumWidth, sheetMinimumHeight);
  sheet->setWindowTitle(tarnQString(options_.appName));
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new TarnVersionAndLogsView({
      .appName = options_.appName,
      .version = options_.version,
      .logger = options_.logger,
      .palette = options_.palette,
      .language = options_.language,
      .fallbackReleases = {},
      .onClose = [this] { dismiss(); },
  });
  view->setObjectName("versionAndLogs");
  layout->addWidget(view);
  sheet_ = sheet;
  state_.isPresented = true;
  // Any way the sheet ends (its close button, Escape, the window's own close)
  // ends the presentation.
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    // A dialog that dismiss() has already let go no longer matches, so its signal cannot clear the
    // state of a newer sheet.
    if (sheet_ != sheet) return;
    sheet_ = nullptr;
    state_.isPresented = false;
  });
  sheet->show();
}

void TarnVersionBadgeButton::dismiss() {
  if (!*state_.isPresented) return;
  // The state is cleared before close(), because closing emits `finished`, whose handler then
  // finds no match and returns.
  QDialog* sheet = sheet_;
  sheet_ = nullptr;
  state_.isPresented = false;
  if (sheet) sheet->close();
}

}  // namespace tarnkit
