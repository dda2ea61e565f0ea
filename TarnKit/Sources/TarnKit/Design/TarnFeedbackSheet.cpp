#include "TarnKit/Design/TarnFeedbackSheet.hpp"

#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"
#include "TarnKit/Design/TarnBrandMark.hpp"
#include "TarnKit/Design/TarnFeedbackSheetThumbnail.hpp"
#include "TarnKit/Design/TarnGlassScrollArea.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/UI/TarnViewLanguage.hpp"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

// The form's colours on its dark ground; translucent ones are white at an opacity.
QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }
const QColor surface1 = white(0.06);
const QColor surface2 = white(0.10);
const QColor surface3 = white(0.16);
const QColor borderSubtle = white(0.14);
const QColor textSecondary = white(0.72);
const QColor textMuted = white(0.50);
const QColor danger(255, 69, 58);
const QColor warning(255, 176, 32);
const QColor success(48, 209, 88);

// Text sizes standing for the platform's text styles.
constexpr int caption2 = 10;
constexpr int caption = 11;
constexpr int callout = 12;
constexpr int headline = 13;

QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QFont fontOf(int pixels, QFont::Weight weight = QFont::Normal, bool monospaced = false) {
  QFont font;
  if (monospaced) font.setStyleHint(QFont::Monospace), font.setFamily(QStringLiteral("monospace"));
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

QLabel* labelOf(const QString& text, int pixels, QFont::Weight weight, const QColor& colour, bool wraps = false) {
  auto* label = new QLabel(text);
  label->setFont(fontOf(pixels, weight));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
  label->setWordWrap(wraps);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

// A rounded, translucent card with a hairline border, holding `layout`.
QFrame* cardOf(QLayout* layout, int padding, const char* name) {
  auto* card = new QFrame;
  card->setObjectName(QString::fromLatin1(name));
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                          .arg(QString::fromLatin1(name), css(surface1), css(borderSubtle)));
  layout->setContentsMargins(padding, padding, padding, padding);
  card->setLayout(layout);
  return card;
}

QString glassButtonStyle() {
  return QStringLiteral(
             "QPushButton { color: white; background: %1; border: 1px solid %2; border-radius: 8px; padding: 5px 10px; }"
             "QPushButton:hover { background: %3; }")
      .arg(css(surface2), css(borderSubtle), css(surface3));
}

QPushButton* glassButton(const QString& glyph, const QString& text, const char* name) {
  auto* button = new QPushButton(glyph.isEmpty() ? text : glyph + QStringLiteral("  ") + text);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(fontOf(caption));
  button->setStyleSheet(glassButtonStyle());
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* prominentButton(const QString& text, const QColor& accent, const char* name) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(fontOf(callout, QFont::DemiBold));
  button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 7px;"
                                       " padding: 7px 14px; }"
                                       "QPushButton:disabled { background: %2; color: %3; }")
                            .arg(css(accent), css(accent.darker(160)), css(textSecondary)));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QString fieldStyle() {
  return QStringLiteral("color: white; background: %1; border: 1px solid %2; border-radius: 6px; padding: 4px 6px;"
                        " selection-background-color: %3;")
      .arg(css(surface1), css(borderSubtle), css(white(0.3)));
}

// The glyphs standing for the topics' symbols.
QString glyphOf(TarnFeedbackKind kind) {
  switch (kind) {
    case TarnFeedbackKind::bug: return QStringLiteral("✱");
    case TarnFeedbackKind::feature: return QStringLiteral("✦");
    case TarnFeedbackKind::newApp: return QStringLiteral("☀");
    case TarnFeedbackKind::general: return QStringLiteral("✉");
  }
  return {};
}

// The small turning arc shown in the send button while a send runs.
class Spinner : public QWidget {
 public:
  Spinner() {
    setFixedSize(14, 14);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(rect().adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
  }

 private:
  QTimer timer_;
  int angle_ = 0;
};

std::vector<std::filesystem::path> chooseImageFiles(QWidget* parent, const QString& title) {
  const QStringList files = QFileDialog::getOpenFileNames(
      parent, title, QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif)"));
  std::vector<std::filesystem::path> paths;
  for (const QString& file : files) paths.emplace_back(file.toStdString());
  return paths;
}

}  // namespace

TarnFeedbackSheet::TarnFeedbackSheet(TarnFeedbackSheetOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), pasteboardReader_(&TarnFeedbackService::readScreenshotFromPasteboard) {
  fileChooser_ = [this](QWidget* owner) {
    return chooseImageFiles(owner, qs(text("Choose Image…", "Görsel Seç…")));
  };
  setMinimumSize(560, 540);
  tarnLocaleEnvironment(*this, options_.language);
  tarnContentLayoutDirection(*this, options_.language);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  column->addWidget(makeHeader());
  composer_ = makeComposer();
  column->addWidget(composer_);
  column->addWidget(makeReceiptCard());
  column->addStretch();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(tarnGlassScrollArea(page));

  if (options_.onClose) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { options_.onClose(); });
  }
  if (options_.language.isRTL()) alignTextsToTheRight();
  render();
}

// A text in a left-to-right script (a fallback to English, an app name) would
// otherwise keep to the left of its place in a mirrored form.
void TarnFeedbackSheet::alignTextsToTheRight() {
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->alignment() & Qt::AlignLeft) {
      label->setAlignment((label->alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight | Qt::AlignAbsolute);
    }
  }
}

TarnFeedbackSheet::~TarnFeedbackSheet() {
  // The send's transfer ends at once on a stop request; its result is dropped.
  sendTask_.request_stop();
}

void TarnFeedbackSheet::setState(TarnFeedbackSheetState state) {
  state_ = std::move(state);
  render();
}

void TarnFeedbackSheet::setPasteboardReader(TarnFeedbackSheetState::PasteboardReader reader) {
  pasteboardReader_ = std::move(reader);
}

void TarnFeedbackSheet::setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

std::string TarnFeedbackSheet::text(std::string_view en, std::string_view tr) const {
  return tarnText(en, tr, std::nullopt, options_.language);
}

void TarnFeedbackSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient ground(0, 0, 0, height());
  ground.setColorAt(0, options_.groundTop);
  ground.setColorAt(1, options_.groundBottom);
  painter.fillRect(rect(), ground);
  // A faint wash of the accent at the top corner.
  QRadialGradient glow(QPointF(width() * 0.15, 0), width() * 0.7);
  QColor tint = options_.accentColor;
  tint.setAlphaF(0.18f);
  glow.setColorAt(0, tint);
  glow.setColorAt(1, Qt::transparent);
  painter.fillRect(rect(), glow);
}

QWidget* TarnFeedbackSheet::makeHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);

  // The app's own emblem when its name is a suite app's, else the running app's.
  TarnBrandMarkStyle style{TarnBrandMarkStyle::CurrentApp{}};
  if (auto app = TarnAppIdentity::resolve(options_.appName))
    style = TarnBrandMarkStyle{TarnBrandMarkStyle::App{std::string(app->rawValue())}};
  auto* mark = new TarnBrandMark(28, style);
  row->addWidget(mark, 0, Qt::AlignTop);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(labelOf(qs(text("We continuously improve our programs by listening to you",
                                    "Sizi dinleyerek programlarımızı sürekli geliştiriyoruz")),
                            16, QFont::Bold, Qt::white, true));
  const std::string subtitle =
      text("Spotted a bug in " + options_.appName +
               ", have a feature wish, or a new app idea? Share your email and an optional screenshot.",
           options_.appName +
               " içinde bir hata mı gördünüz, özellik öneriniz ya da yeni bir program fikriniz mi var? E-postanız ve "
               "ekran görüntüsüyle bize yazın.");
  titles->addWidget(labelOf(qs(subtitle), caption, QFont::Normal, textSecondary, true));
  row->addLayout(titles, 1);

  if (options_.onClose) {
    auto* close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("feedbackClose"));
    close->setFixedSize(22, 22);
    close->setFont(fontOf(13, QFont::Bold));
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 11px; }")
                             .arg(css(Qt::black), css(textSecondary)));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, [this] { options_.onClose(); });
    row->addWidget(close, 0, Qt::AlignTop);
  }
  return header;
}

QWidget* TarnFeedbackSheet::makeComposer() {
  auto* composer = new QWidget;
  auto* column = new QVBoxLayout(composer);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(makeTopicCard());
  column->addWidget(makeFieldsCard());
  column->addWidget(makeScreenshotsCard());
  column->addWidget(makeErrorRow());
  column->addWidget(makeActionRow());
  return composer;
}

QWidget* TarnFeedbackSheet::makeTopicCard() {
  auto* column = new QVBoxLayout;
  column->setSpacing(10);
  column->addWidget(labelOf(qs(text("What is this about?", "Konu türü")), caption, QFont::DemiBold, textSecondary));
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(8);
  grid->setHorizontalSpacing(8);
  const TarnFeedbackKind kinds[] = {TarnFeedbackKind::bug, TarnFeedbackKind::feature, TarnFeedbackKind::newApp,
                                    TarnFeedbackKind::general};
  int index = 0;
  for (TarnFeedbackKind kind : kinds) {
    auto* chip = new QPushButton;
    chip->setObjectName(QStringLiteral("feedbackKind-") + qs(platform::rawValue(kind)));
    chip->setCursor(Qt::PointingHandCursor);
    auto* label = new QHBoxLayout(chip);
    label->setContentsMargins(10, 8, 10, 8);
    label->setSpacing(8);
    auto* icon = labelOf(glyphOf(kind), 13, QFont::Normal, textSecondary);
    icon->setObjectName(QStringLiteral("icon"));
    auto* title = labelOf(qs(tarnkit::title(kind, options_.language)), caption, QFont::Medium, Qt::white);
    title->setObjectName(QStringLiteral("title"));
    for (QLabel* part : {icon, title}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(icon);
    label->addWidget(title);
    label->addStretch();
    chip->setMinimumHeight(label->sizeHint().height());
    connect(chip, &QPushButton::clicked, this, [this, kind] {
      state_.kind = kind;
      render();
    });
    grid->addWidget(chip, index / 2, index % 2);
    chips_.emplace_back(kind, chip);
    ++index;
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  return cardOf(column, 14, "topicCard");
}

QWidget* TarnFeedbackSheet::makeFieldsCard() {
  auto group = [](const QString& title, QWidget* input) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(labelOf(title, caption, QFont::DemiBold, textSecondary));
    column->addWidget(input);
    return column;
  };
  auto lineEdit = [this](const QString& placeholder, const char* name, std::string TarnFeedbackSheetState::*field) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(fieldStyle());
    edit->setFont(fontOf(13));
    connect(edit, &QLineEdit::textChanged, this,
            [this, field](const QString& value) { state_.*field = value.toStdString(); });
    return edit;
  };
  email_ = lineEdit(qs(text("you@example.com", "siz@ornek.com.tr")), "feedbackEmail", &TarnFeedbackSheetState::email);
  senderName_ = lineEdit(qs(text("Optional", "Opsiyonel")), "feedbackName", &TarnFeedbackSheetState::senderName);
  subject_ = lineEdit(qs(text("Summarize in one line…", "Konuyu tek cümlede özetleyin…")), "feedbackSubject",
                      &TarnFeedbackSheetState::subject);
  message_ = new QPlainTextEdit;
  message_->setObjectName(QStringLiteral("feedbackDetails"));
  message_->setFixedHeight(105);
  message_->setFont(fontOf(13));
  message_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: white; background: %1; border: 1px solid %2;"
                                         " border-radius: 8px; padding: 6px; }")
                              .arg(css(surface1), css(borderSubtle)));
  connect(message_, &QPlainTextEdit::textChanged, this,
          [this] { state_.message = message_->toPlainText().toStdString(); });

  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  auto* pair = new QHBoxLayout;
  pair->setSpacing(10);
  pair->addLayout(group(qs(text("Your Email *", "E-posta Adresiniz *")), email_), 1);
  pair->addLayout(group(qs(text("Name (optional)", "Adınız (opsiyonel)")), senderName_), 1);
  column->addLayout(pair);
  column->addLayout(group(qs(text("Short Title *", "Kısa Başlık *")), subject_));
  column->addLayout(group(qs(text("Details *", "Detaylar / Fikriniz *")), message_));
  return cardOf(column, 14, "fieldsCard");
}

QWidget* TarnFeedbackSheet::makeScreenshotsCard() {
  auto* column = new QVBoxLayout;
  column->setSpacing(10);
  auto* heading = new QHBoxLayout;
  heading->addWidget(labelOf(QStringLiteral("▣  ") + qs(text("Screenshots (optional, up to 5)",
                                                              "Ekran Görüntüleri (opsiyonel, en fazla 5)")),
                             caption, QFont::DemiBold, Qt::white));
  heading->addStretch();
  auto* paste = glassButton(QStringLiteral("❐"), qs(text("Paste Clipboard", "Panodan Yapıştır")), "feedbackPaste");
  auto* choose = glassButton(QStringLiteral("⊕"), qs(text("Choose Image…", "Görsel Seç…")), "feedbackChoose");
  connect(paste, &QPushButton::clicked, this, &TarnFeedbackSheet::pasteFromClipboard);
  connect(choose, &QPushButton::clicked, this, &TarnFeedbackSheet::pickScreenshotsFromDisk);
  heading->addWidget(paste);
  heading->addWidget(choose);
  column->addLayout(heading);

  statusHint_ = labelOf(QString(), caption2, QFont::Normal, textSecondary, true);
  statusHint_->setObjectName(QStringLiteral("feedbackStatusHint"));
  column->addWidget(statusHint_);

  auto* strip = new QScrollArea;
  strip->setObjectName(QStringLiteral("feedbackTiles"));
  strip->setFrameShape(QFrame::NoFrame);
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setWidgetResizable(true);
  strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  strip->viewport()->setAutoFillBackground(false);
  auto* row = new QWidget;
  tiles_ = new QHBoxLayout(row);
  tiles_->setContentsMargins(0, 0, 0, 0);
  tiles_->setSpacing(10);
  strip->setWidget(row);
  row->setAutoFillBackground(false);
  tileStrip_ = strip;
  column->addWidget(strip);
  return cardOf(column, 14, "screenshotsCard");
}

QWidget* TarnFeedbackSheet::makeTile(const TarnFeedbackScreenshot& shot) {
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("feedbackTile"));
  tile->setFixedWidth(124);
  tile->setStyleSheet(QStringLiteral("QFrame#feedbackTile { background: %1; border-radius: 10px; }").arg(css(surface1)));
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);
  if (auto thumbnail = tarnFeedbackThumbnail(shot.data, QSize(112, 68))) {
    QPixmap clipped(112, 68);
    clipped.fill(Qt::transparent);
    QPainter painter(&clipped);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, 112, 68), 8, 8);
    painter.setClipPath(corners);
    painter.drawImage(0, 0, *thumbnail);
    painter.end();
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("feedbackThumbnail"));
    picture->setPixmap(clipped);
    picture->setFixedSize(112, 68);
    column->addWidget(picture);
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  auto* size = labelOf(qs(shot.formattedSize()), caption2, QFont::Normal, textMuted);
  size->setFont(fontOf(caption2, QFont::Normal, true));
  row->addWidget(size);
  row->addStretch();
  auto* remove = new QPushButton(QStringLiteral("✕"));
  remove->setObjectName(QStringLiteral("feedbackRemove"));
  remove->setFixedSize(16, 16);
  remove->setFont(fontOf(9, QFont::Bold));
  remove->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; }")
                            .arg(css(danger)));
  remove->setCursor(Qt::PointingHandCursor);
  const platform::UUID id = shot.id;
  connect(remove, &QPushButton::clicked, this, [this, id] {
    state_.removeScreenshot(id);
    render();
  });
  row->addWidget(remove);
  column->addLayout(row);
  return tile;
}

QWidget* TarnFeedbackSheet::makeErrorRow() {
  errorRow_ = new QFrame;
  errorRow_->setObjectName(QStringLiteral("feedbackErrorRow"));
  QColor fill = danger;
  fill.setAlphaF(0.22f);
  errorRow_->setStyleSheet(
      QStringLiteral("QFrame#feedbackErrorRow { background: %1; border-radius: 10px; }").arg(css(fill)));
  auto* row = new QHBoxLayout(errorRow_);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(8);
  row->addWidget(labelOf(QStringLiteral("⚠"), 13, QFont::Bold, warning), 0, Qt::AlignTop);
  errorText_ = labelOf(QString(), caption, QFont::Normal, Qt::white, true);
  errorText_->setObjectName(QStringLiteral("feedbackError"));
  row->addWidget(errorText_, 1);
  return errorRow_;
}

QWidget* TarnFeedbackSheet::makeActionRow() {
  auto* actions = new QWidget;
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* browser = glassButton(QStringLiteral("◎"), qs(text("Open in Browser", "Tarayıcıda Aç")), "feedbackBrowser");
  connect(browser, &QPushButton::clicked, this, [this] {
    TarnFeedbackService::openInBrowser(options_.appName, options_.version, state_.kind, options_.language,
                                       options_.baseURL);
  });
  row->addWidget(browser);
  row->addStretch();
  auto* footer = labelOf(qs(options_.appName + " " + options_.version.tag()), caption2, QFont::Normal, textMuted);
  footer->setFont(fontOf(caption2, QFont::Normal, true));
  row->addWidget(footer);

  send_ = prominentButton(QString(), options_.accentColor, "feedbackSend");
  auto* inside = new QHBoxLayout(send_);
  inside->setContentsMargins(10, 0, 0, 0);
  spinner_ = new Spinner;
  spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
  inside->addWidget(spinner_, 0, Qt::AlignVCenter);
  inside->addStretch();
  connect(send_, &QPushButton::clicked, this, &TarnFeedbackSheet::submitFeedback);
  row->addWidget(send_);
  return actions;
}

QWidget* TarnFeedbackSheet::makeReceiptCard() {
  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(labelOf(QStringLiteral("✔"), 22, QFont::Bold, success));
  heading->addWidget(labelOf(qs(text("Thank you for sharing!", "Zaman ayırıp yazdığınız için teşekkürler!")), headline,
                             QFont::DemiBold, Qt::white, true),
                     1);
  column->addLayout(heading);
  receiptMessage_ = labelOf(QString(), callout, QFont::Normal, textSecondary, true);
  receiptMessage_->setObjectName(QStringLiteral("feedbackReceiptMessage"));
  column->addWidget(receiptMessage_);

  auto* codes = new QHBoxLayout;
  codes->setSpacing(10);
  receiptReference_ = new QLabel;
  receiptReference_->setObjectName(QStringLiteral("feedbackReference"));
  receiptReference_->setFont(fontOf(caption, QFont::Bold, true));
  receiptReference_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  receiptReference_->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 5px 10px;")
                                       .arg(css(surface2)));
  codes->addWidget(receiptReference_);
  receiptAttachments_ = labelOf(QString(), caption, QFont::Normal, textSecondary);
  receiptAttachments_->setObjectName(QStringLiteral("feedbackAttachments"));
  codes->addWidget(receiptAttachments_);
  codes->addStretch();
  column->addLayout(codes);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 4, 0, 0);
  auto* another = glassButton(QString(), qs(text("Send Another Note", "Yeni Bildirim Gönder")), "feedbackSendAnother");
  connect(another, &QPushButton::clicked, this, [this] {
    state_.sendAnother();
    render();
  });
  buttons->addWidget(another);
  buttons->addStretch();
  if (options_.onClose) {
    auto* done = prominentButton(qs(text("Done", "Tamam")), options_.accentColor, "feedbackDone");
    done->setFont(fontOf(caption, QFont::DemiBold));
    connect(done, &QPushButton::clicked, this, [this] { options_.onClose(); });
    buttons->addWidget(done);
  }
  column->addLayout(buttons);
  receiptCard_ = cardOf(column, 20, "feedbackReceipt");
  return receiptCard_;
}

void TarnFeedbackSheet::pasteFromClipboard() {
  state_.pasteFromClipboard(options_.language, pasteboardReader_);
  render();
}

void TarnFeedbackSheet::pickScreenshotsFromDisk() {
  state_.errorMessage.reset();
  render();
  const std::vector<std::filesystem::path> files = fileChooser_(this);
  if (files.empty()) return;
  state_.addChosenFiles(files);
  render();
}

void TarnFeedbackSheet::submitFeedback() {
  TarnFeedbackSubmission submission = state_.beginSubmit(TarnFeedbackSheetInputs{
      .appName = options_.appName,
      .version = options_.version,
      .language = options_.language,
      .baseURL = options_.baseURL,
  });
  render();
  sendTask_ = std::jthread([this, submission = std::move(submission)](std::stop_token stop) mutable {
    submission.stop = stop;
    TarnFeedbackSendOutcome outcome = TarnFeedbackSheetState::send(submission);
    if (stop.stop_requested()) return;
    // Delivered on the main thread; dropped with the form if it is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, outcome = std::move(outcome)]() mutable {
          state_.finishSubmit(std::move(outcome));
          render();
        },
        Qt::QueuedConnection);
  });
}

void TarnFeedbackSheet::render() {
  composer_->setVisible(!state_.receipt);
  receiptCard_->setVisible(state_.receipt.has_value());
  if (state_.receipt) renderReceipt();

  for (auto& [kind, chip] : chips_) {
    const bool selected = kind == state_.kind;
    QColor stroke = options_.accentColor;
    stroke.setAlphaF(0.85f);
    chip->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                            .arg(chip->objectName(), css(selected ? surface3 : surface1),
                                 css(selected ? stroke : borderSubtle)));
    auto* icon = chip->findChild<QLabel*>(QStringLiteral("icon"));
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                            .arg(css(selected ? options_.accentColor : textSecondary)));
    auto* title = chip->findChild<QLabel*>(QStringLiteral("title"));
    title->setFont(fontOf(caption, selected ? QFont::DemiBold : QFont::Medium));
  }

  // Only a change from outside (a new note) is written back into the inputs.
  const auto sync = [](QLineEdit* edit, const std::string& value) {
    if (edit->text().toStdString() != value) edit->setText(QString::fromStdString(value));
  };
  sync(email_, state_.email);
  sync(senderName_, state_.senderName);
  sync(subject_, state_.subject);
  if (message_->toPlainText().toStdString() != state_.message) message_->setPlainText(QString::fromStdString(state_.message));

  statusHint_->setVisible(state_.statusHint.has_value());
  statusHint_->setText(state_.statusHint ? QString::fromStdString(*state_.statusHint) : QString());
  renderTiles();

  errorRow_->setVisible(state_.errorMessage.has_value());
  errorText_->setText(state_.errorMessage ? QString::fromStdString(*state_.errorMessage) : QString());

  send_->setEnabled(!state_.isSubmitting);
  spinner_->setVisible(state_.isSubmitting);
  const QString label = qs(state_.isSubmitting ? text("Sending…", "Gönderiliyor…")
                                               : text("Send Feedback", "Geri Bildirimi Gönder"));
  send_->setText(state_.isSubmitting ? QStringLiteral("     ") + label : label);
}

void TarnFeedbackSheet::renderTiles() {
  while (QLayoutItem* item = tiles_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const TarnFeedbackScreenshot& shot : state_.screenshots) tiles_->addWidget(makeTile(shot));
  tiles_->addStretch();
  tileStrip_->setVisible(!state_.screenshots.empty());
  if (!state_.screenshots.empty()) tileStrip_->setFixedHeight(tiles_->sizeHint().height());
}

void TarnFeedbackSheet::renderReceipt() {
  const TarnFeedbackReceipt& receipt = *state_.receipt;
  receiptMessage_->setText(QString::fromStdString(receipt.message));
  receiptReference_->setText(qs(text("Reference", "Takip Kodu")) + QStringLiteral(": ") +
                             QString::fromStdString(receipt.referenceCode));
  receiptAttachments_->setVisible(receipt.attachmentsCount >= 1);
  receiptAttachments_->setText(QStringLiteral("\U0001F4F7 ") + QString::number(receipt.attachmentsCount));
}

}  // namespace tarnkit
