/*
 * Builds a feedback form and its receipt once, then keeps both in step with a single state object.
 * Chips, screenshot actions and sending change state_ and call render(), which writes it back to
 * the widgets; the text inputs only store their value, as they already show it. Sending runs on a
 * worker thread with its own submission, and the outcome is posted to the main thread before it
 * touches state_. The make functions fill the widget pointers that render() uses, so they must all
 * run before the first render().
 */
#include "TarnKit/Design/TarnFeedbackSheet.hpp"

#include "TarnKit/Design/TarnBrandMark.hpp"
#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnFeedbackSheetThumbnail.hpp"
#include "TarnKit/Design/TarnGlassCard.hpp"
#include "TarnKit/Design/TarnGlassInputField.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGlassWidgets.hpp"
#include "TarnKit/Design/TarnGroundBackground.hpp"
#include "TarnKit/Design/TarnSymbols.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace tarnkit {
namespace {

using Tokens = TarnGlassTokens;

// Sizes standing for the platform's text styles.
constexpr qreal caption2 = tarnCaption2Size;
constexpr qreal caption = tarnCaptionSize;
constexpr qreal callout = tarnCalloutSize;
constexpr qreal headline = tarnHeadlineSize;

// The button has no parent yet; the layout it is added to provides one. An empty symbol gives a
// button with the title alone, as the receipt's "Send Another Note" uses it.
TarnButton* glassButton(std::string_view symbol, const QString& title, const char* name) {
  auto* button = new TarnButton({.title = title, .symbolName = std::string(symbol), .font = tarnSystemFont(caption)},
                                TarnGlassButtonStyle{.isActive = false});
  button->setObjectName(QString::fromLatin1(name));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Blocks until the dialog closes. Cancelling gives an empty list, which pickScreenshotsFromDisk()
// takes as nothing chosen.
std::vector<std::filesystem::path> chooseImageFiles(QWidget* parent, const QString& title) {
  const QStringList files = QFileDialog::getOpenFileNames(parent, title, QString(),
                                                          QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif)"));
  std::vector<std::filesystem::path> paths;
  for (const QString& file : files) paths.emplace_back(file.toStdString());
  return paths;
}

}  // namespace

TarnFeedbackSheet::TarnFeedbackSheet(TarnFeedbackSheetOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      pasteboardReader_(&TarnFeedbackService::readScreenshotFromPasteboard) {
  // The options have been moved into options_ by now, so text() can read the language. The title
  // is looked up each time the dialog opens.
  fileChooser_ = [this](QWidget* owner) {
    return chooseImageFiles(owner, tarnQString(text("Choose Image…", "Görsel Seç…")));
  };
  setMinimumSize(560, 540);
  tarnLocaleEnvironment(*this, options_.language);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  column->addWidget(makeHeader());
  // The form and the receipt card share this column, and render() shows one of them at a time. The
  // stretch below them keeps the visible one at the top.
  composer_ = makeComposer();
  column->addWidget(composer_);
  column->addWidget(makeReceiptCard());
  column->addStretch();

  auto* scroll = tarnGlassScrollArea(page);
  auto* ground = new TarnGroundBackground(options_.palette);
  ground->setObjectName(QStringLiteral("feedbackGround"));
  auto* onGround = new QVBoxLayout(ground);
  onGround->setContentsMargins(0, 0, 0, 0);
  onGround->addWidget(scroll);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(ground);

  // Without a close callback there is nothing to leave to, so Escape, the header's close button
  // and the receipt's Done button are all left out. They call options_.onClose unchecked and rely
  // on this condition.
  if (options_.onClose) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limits Escape to times when the focus is inside the sheet, so a sheet embedded in a larger
    // window leaves the key alone elsewhere.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { options_.onClose(); });
  }
  tarnContentLayoutDirection(*this, options_.language);
  tarnAlignLabelsToLeadingEdge(*this, options_.language);
  // Needed even for an empty state: it hides the receipt card and the error row, draws the chip
  // icons and gives the send button its label.
  render();
}

TarnFeedbackSheet::~TarnFeedbackSheet() {
  // The send's transfer ends at once on a stop request; its result is dropped.
  sendTask_.request_stop();
}

// Replaces everything at once, including the typed texts; render() copies the new values into the
// inputs.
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

QWidget* TarnFeedbackSheet::makeHeader() {
  auto* header = new QWidget;
  auto* row = tarnRowLayout(*header, 12);

  auto* mark = new TarnBrandMark(28, TarnBrandMarkStyle::forAppName(options_.appName));
  row->addWidget(mark, 0, Qt::AlignTop);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(tarnLabel(tarnQString(text("We continuously improve our programs by listening to you",
                                               "Sizi dinleyerek programlarımızı sürekli geliştiriyoruz")),
                              tarnSystemFont(16, QFont::Bold), Qt::white, true));
  const std::string subtitle =
      text("Spotted a bug in " + options_.appName +
               ", have a feature wish, or a new app idea? Share your email and an optional screenshot.",
           options_.appName +
               " içinde bir hata mı gördünüz, özellik öneriniz ya da yeni bir program fikriniz mi var? E-postanız ve "
               "ekran görüntüsüyle bize yazın.");
  titles->addWidget(tarnLabel(tarnQString(subtitle), tarnSystemFont(caption), Tokens::textSecondary(), true));
  // The titles take all spare width, which gives the long texts room to wrap and pushes the close
  // button to the far edge.
  row->addLayout(titles, 1);

  if (options_.onClose) {
    auto* close = tarnSymbolButton("xmark.circle.fill", 18, Tokens::textSecondary());
    close->setObjectName(QStringLiteral("feedbackClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { options_.onClose(); });
    row->addWidget(close, 0, Qt::AlignTop);
  }
  return header;
}

// Everything editable hangs under this one widget, so render() can swap the form for the receipt
// by hiding a single item.
QWidget* TarnFeedbackSheet::makeComposer() {
  auto* composer = new QWidget;
  auto* column = tarnColumnLayout(*composer, 14);
  column->addWidget(makeTopicCard());
  column->addWidget(makeFieldsCard());
  column->addWidget(makeScreenshotsCard());
  column->addWidget(makeErrorRow());
  column->addWidget(makeActionRow());
  return composer;
}

QWidget* TarnFeedbackSheet::makeTopicCard() {
  auto* content = new QWidget;
  auto* column = tarnColumnLayout(*content, 10);
  column->addWidget(tarnLabel(tarnQString(text("What is this about?", "Konu türü")),
                              tarnSystemFont(caption, QFont::DemiBold), Tokens::textSecondary()));
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(8);
  grid->setHorizontalSpacing(8);
  const TarnFeedbackKind kinds[] = {TarnFeedbackKind::bug, TarnFeedbackKind::feature, TarnFeedbackKind::newApp,
                                    TarnFeedbackKind::general};
  int index = 0;
  for (TarnFeedbackKind kind : kinds) {
    auto* chip = new TarnShapeButton;
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chip->setObjectName(QStringLiteral("feedbackKind-") + tarnQString(platform::rawValue(kind)));
    // The visible text is the child label made below from chip->text(); the chip also keeps it as
    // its own button text.
    chip->setText(tarnQString(tarnkit::title(kind, options_.language)));
    auto* label = new QHBoxLayout(chip);
    label->setContentsMargins(10, 8, 10, 8);
    label->setSpacing(8);
    auto* icon = new QLabel;
    // The labels cover much of the chip. Letting mouse events through them means that a click on
    // the icon or the title still presses the chip.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* title = tarnLabel(chip->text(), tarnSystemFont(caption, QFont::Medium), Qt::white);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(icon);
    label->addWidget(title);
    label->addStretch();
    // The kind is captured by value because the loop variable changes on each pass.
    connect(chip, &QAbstractButton::clicked, this, [this, kind] {
      state_.kind = kind;
      render();
    });
    // Fills two columns row by row: index 0 goes to (0, 0), 1 to (0, 1), 2 to (1, 0) and 3 to (1,
    // 1).
    grid->addWidget(chip, index / 2, index % 2);
    // Kept so that renderChips() can restyle the chip; the icon label has no picture until then.
    chips_.push_back({kind, chip, icon, title});
    ++index;
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  auto* card = new TarnGlassCard({.padding = 14, .cornerRadius = 14}, content);
  card->setObjectName(QStringLiteral("topicCard"));
  return card;
}

QWidget* TarnFeedbackSheet::makeFieldsCard() {
  auto group = [](const QString& title, QWidget* input) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(tarnLabel(title, tarnSystemFont(caption, QFont::DemiBold), Tokens::textSecondary()));
    column->addWidget(input);
    return column;
  };
  // The pointer to member tells the shared handler which string of state_ to write, so one lambda
  // serves the email, name and subject inputs.
  auto lineEdit = [this](const QString& placeholder, const char* name, std::string TarnFeedbackSheetState::*field) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    tarnGlassInputField(*edit, {.cornerRadius = 6, .horizontalPadding = 6, .verticalPadding = 4});
    // The handler does not call render(). When render() itself sets a text, this only stores the
    // same value again, so the two cannot loop.
    connect(edit, &QLineEdit::textChanged, this,
            [this, field](const QString& value) { state_.*field = value.toStdString(); });
    return edit;
  };
  email_ = lineEdit(tarnQString(text("you@example.com", "siz@ornek.com.tr")), "feedbackEmail",
                    &TarnFeedbackSheetState::email);
  senderName_ =
      lineEdit(tarnQString(text("Optional", "Opsiyonel")), "feedbackName", &TarnFeedbackSheetState::senderName);
  subject_ = lineEdit(tarnQString(text("Summarize in one line…", "Konuyu tek cümlede özetleyin…")), "feedbackSubject",
                      &TarnFeedbackSheetState::subject);
  message_ = new QPlainTextEdit;
  message_->setObjectName(QStringLiteral("feedbackDetails"));
  tarnGlassInputField(*message_, {.cornerRadius = 8, .horizontalPadding = 6, .verticalPadding = 6});
  message_->setFont(tarnSystemFont(13));
  message_->setFixedHeight(105);
  // This signal carries no text, unlike the line edit's, so the whole document is read again after
  // each change.
  connect(message_, &QPlainTextEdit::textChanged, this,
          [this] { state_.message = message_->toPlainText().toStdString(); });

  auto* content = new QWidget;
  auto* column = tarnColumnLayout(*content, 12);
  auto* pair = new QHBoxLayout;
  pair->setSpacing(10);
  // Equal stretch factors split the row evenly between email and name.
  pair->addLayout(group(tarnQString(text("Your Email *", "E-posta Adresiniz *")), email_), 1);
  pair->addLayout(group(tarnQString(text("Name (optional)", "Adınız (opsiyonel)")), senderName_), 1);
  column->addLayout(pair);
  column->addLayout(group(tarnQString(text("Short Title *", "Kısa Başlık *")), subject_));
  column->addLayout(group(tarnQString(text("Details *", "Detaylar / Fikriniz *")), message_));
  auto* card = new TarnGlassCard({.padding = 14, .cornerRadius = 14}, content);
  card->setObjectName(QStringLiteral("fieldsCard"));
  return card;
}

QWidget* TarnFeedbackSheet::makeScreenshotsCard() {
  auto* content = new QWidget;
  auto* column = tarnColumnLayout(*content, 10);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(6);
  heading->addWidget(new TarnSymbolView("photo.on.rectangle.angled", caption, Qt::white));
  heading->addWidget(
      tarnLabel(tarnQString(text("Screenshots (optional, up to 5)", "Ekran Görüntüleri (opsiyonel, en fazla 5)")),
                tarnSystemFont(caption, QFont::DemiBold), Qt::white));
  heading->addStretch();
  auto* paste =
      glassButton("doc.on.clipboard", tarnQString(text("Paste Clipboard", "Panodan Yapıştır")), "feedbackPaste");
  auto* choose = glassButton("plus.circle", tarnQString(text("Choose Image…", "Görsel Seç…")), "feedbackChoose");
  connect(paste, &QAbstractButton::clicked, this, &TarnFeedbackSheet::pasteFromClipboard);
  connect(choose, &QAbstractButton::clicked, this, &TarnFeedbackSheet::pickScreenshotsFromDisk);
  heading->addWidget(paste);
  heading->addWidget(choose);
  column->addLayout(heading);

  statusHint_ = tarnLabel(QString(), tarnSystemFont(caption2), Tokens::textSecondary(), true);
  statusHint_->setObjectName(QStringLiteral("feedbackStatusHint"));
  column->addWidget(statusHint_);

  auto* strip = new QScrollArea;
  strip->setObjectName(QStringLiteral("feedbackTiles"));
  tarnGlassScrollArea(*strip);
  // With both scroll bars off, the strip needs a height that fits its tiles; renderTiles() sets it
  // each time.
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the scroll area resize the row as tiles come and go, instead of leaving it at the size it
  // had when it was set.
  strip->setWidgetResizable(true);
  auto* row = new QWidget;
  // Filled and emptied by renderTiles(); the row widget is handed to the strip, which then owns
  // it.
  tiles_ = tarnRowLayout(*row, 10);
  strip->setWidget(row);
  row->setAutoFillBackground(false);
  tileStrip_ = strip;
  column->addWidget(strip);
  auto* card = new TarnGlassCard({.padding = 14, .cornerRadius = 14}, content);
  card->setObjectName(QStringLiteral("screenshotsCard"));
  return card;
}

QWidget* TarnFeedbackSheet::makeTile(const TarnFeedbackScreenshot& shot) {
  auto* tile = new TarnShapeBackground(TarnShapeStyle::roundedRectangle(10, Tokens::surface1()));
  tile->setObjectName(QStringLiteral("feedbackTile"));
  // The 112 pixel thumbnail plus the 6 pixel margin on both sides.
  tile->setFixedWidth(124);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);
  // Data that gives no thumbnail still gets a tile, with only the size and the remove button, so
  // the user can take it out again.
  if (auto thumbnail = tarnFeedbackThumbnail(shot.data, QSize(112, 68))) {
    QPixmap clipped(112, 68);
    // A new pixmap has undefined contents. Clearing it keeps the corners outside the clip path
    // transparent, so the tile shows through them.
    clipped.fill(Qt::transparent);
    QPainter painter(&clipped);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(tarnContinuousRoundedRect(QRectF(0, 0, 112, 68), 8));
    painter.drawImage(0, 0, *thumbnail);
    // Painting has to finish before the pixmap is handed to the label.
    painter.end();
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("feedbackThumbnail"));
    picture->setPixmap(clipped);
    picture->setFixedSize(112, 68);
    column->addWidget(picture);
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(tarnLabel(tarnQString(shot.formattedSize()), tarnMonospacedFont(caption2), Tokens::textMuted()));
  row->addStretch();
  auto* remove = tarnSymbolButton("xmark.circle.fill", caption, Tokens::danger());
  remove->setObjectName(QStringLiteral("feedbackRemove"));
  // The shot is a reference into state_.screenshots, which removal changes, so the handler keeps
  // its own copy of the id. An id also stays right when earlier tiles have gone, where a position
  // would not.
  const platform::UUID id = shot.id;
  connect(remove, &QAbstractButton::clicked, this, [this, id] {
    state_.removeScreenshot(id);
    render();
  });
  row->addWidget(remove);
  column->addLayout(row);
  return tile;
}

QWidget* TarnFeedbackSheet::makeErrorRow() {
  QColor fill = Tokens::danger();
  // Weakens only the row's background; the icon and the text keep their full colours.
  fill.setAlphaF(0.22f);
  errorRow_ = new TarnShapeBackground(TarnShapeStyle::roundedRectangle(10, fill));
  errorRow_->setObjectName(QStringLiteral("feedbackErrorRow"));
  auto* row = new QHBoxLayout(errorRow_);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(8);
  row->addWidget(new TarnSymbolView("exclamationmark.triangle.fill", caption, Tokens::warning()));
  errorText_ = tarnLabel(QString(), tarnSystemFont(caption), Qt::white, true);
  errorText_->setObjectName(QStringLiteral("feedbackError"));
  row->addWidget(errorText_, 1);
  return errorRow_;
}

QWidget* TarnFeedbackSheet::makeActionRow() {
  auto* actions = new QWidget;
  auto* row = tarnRowLayout(*actions, 10);
  auto* browser = glassButton("safari", tarnQString(text("Open in Browser", "Tarayıcıda Aç")), "feedbackBrowser");
  // The topic is read at the time of the click, so the page opens with the chip chosen by then.
  // The typed texts and screenshots are not passed along.
  connect(browser, &QAbstractButton::clicked, this, [this] {
    TarnFeedbackService::openInBrowser(options_.appName, options_.version, state_.kind, options_.language,
                                       options_.baseURL);
  });
  row->addWidget(browser);
  row->addStretch();
  row->addWidget(tarnLabel(tarnQString(options_.appName + " " + options_.version.tag()), tarnMonospacedFont(caption2),
                           Tokens::textMuted()));

  // Starts without a label and with default padding; renderSendButton() sets both, first from the
  // constructor's render().
  send_ = new TarnButton({}, tarnProminentButtonStyle({.tint = accentColor(options_.palette)}));
  send_->setObjectName(QStringLiteral("feedbackSend"));
  send_->setCursor(Qt::PointingHandCursor);
  connect(send_, &QAbstractButton::clicked, this, &TarnFeedbackSheet::submitFeedback);
  row->addWidget(send_);
  return actions;
}

// Built together with the form but left empty. renderReceipt() fills in the message, the reference
// and the attachment count once the state holds a receipt.
QWidget* TarnFeedbackSheet::makeReceiptCard() {
  auto* content = new QWidget;
  auto* column = tarnColumnLayout(*content, 12);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(new TarnSymbolView("checkmark.seal.fill", 22, Tokens::success()));
  heading->addWidget(tarnLabel(tarnQString(text("Thank you for sharing!", "Zaman ayırıp yazdığınız için teşekkürler!")),
                               tarnSystemFont(headline, QFont::DemiBold), Qt::white, true),
                     1);
  column->addLayout(heading);
  receiptMessage_ = tarnLabel(QString(), tarnSystemFont(callout), Tokens::textSecondary(), true);
  receiptMessage_->setObjectName(QStringLiteral("feedbackReceiptMessage"));
  column->addWidget(receiptMessage_);

  auto* codes = new QHBoxLayout;
  codes->setSpacing(10);
  auto* pill = new TarnShapeBackground(TarnShapeStyle::roundedRectangle(8, Tokens::surface2()));
  auto* inPill = new QHBoxLayout(pill);
  inPill->setContentsMargins(10, 5, 10, 5);
  receiptReference_ = tarnLabel(QString(), tarnMonospacedFont(caption, QFont::Bold), Tokens::textPrimary());
  receiptReference_->setObjectName(QStringLiteral("feedbackReference"));
  // Lets the user select the reference code with the mouse and copy it.
  receiptReference_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  inPill->addWidget(receiptReference_);
  codes->addWidget(pill);
  receiptAttachments_ = tarnLabel(QString(), tarnSystemFont(caption), Tokens::textSecondary());
  receiptAttachments_->setObjectName(QStringLiteral("feedbackAttachments"));
  codes->addWidget(receiptAttachments_);
  codes->addStretch();
  column->addLayout(codes);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 4, 0, 0);
  auto* another =
      glassButton({}, tarnQString(text("Send Another Note", "Yeni Bildirim Gönder")), "feedbackSendAnother");
  // The state decides what a new note keeps. render() then writes it into the inputs and, once the
  // receipt is gone from the state, brings the form back.
  connect(another, &QAbstractButton::clicked, this, [this] {
    state_.sendAnother();
    render();
  });
  buttons->addWidget(another);
  buttons->addStretch();
  if (options_.onClose) {
    auto* done = new TarnButton({.title = tarnQString(text("Done", "Tamam"))},
                                tarnProminentButtonStyle({.tint = accentColor(options_.palette)}));
    done->setObjectName(QStringLiteral("feedbackDone"));
    done->setCursor(Qt::PointingHandCursor);
    connect(done, &QAbstractButton::clicked, this, [this] { options_.onClose(); });
    buttons->addWidget(done);
  }
  column->addLayout(buttons);
  receiptCard_ = new TarnGlassCard({.padding = 20, .cornerRadius = 14}, content);
  receiptCard_->setObjectName(QStringLiteral("feedbackReceipt"));
  return receiptCard_;
}

// The reader is passed in, so a replacement set by setPasteboardReader() is used from the next
// paste on. render() shows any hint, error or new tile that results.
void TarnFeedbackSheet::pasteFromClipboard() {
  state_.pasteFromClipboard(options_.language, pasteboardReader_);
  render();
}

void TarnFeedbackSheet::pickScreenshotsFromDisk() {
  // The old error is cleared and the form redrawn before the dialog blocks, so it does not stay
  // visible behind it. Cancelling leaves it cleared.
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
  // Shows what beginSubmit() changed before the worker starts; while isSubmitting is set, this
  // disables the send button and so blocks a second click.
  render();
  // Assigning a std::jthread first stops and joins the one it held, so at most one worker exists
  // at a time.
  sendTask_ = std::jthread([this, submission = std::move(submission)](std::stop_token stop) mutable {
    // Passes the thread's stop token to the transfer, which is how the destructor's stop request
    // reaches it.
    submission.stop = stop;
    // Works on the submission alone. The worker must not touch state_ or any widget, since the
    // main thread uses both without a lock.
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

// Can be called after any change, as it derives everything from state_ and keeps nothing of its
// own. It must run on the main thread.
void TarnFeedbackSheet::render() {
  composer_->setVisible(!state_.receipt);
  receiptCard_->setVisible(state_.receipt.has_value());
  if (state_.receipt) renderReceipt();
  renderChips();

  // Only a change from outside (a new note) is written back into the inputs.
  const auto sync = [](QLineEdit* edit, const std::string& value) {
    // Setting a text moves the cursor to its end, so rewriting an equal value would disturb a user
    // in the middle of typing.
    if (edit->text().toStdString() != value) edit->setText(QString::fromStdString(value));
  };
  sync(email_, state_.email);
  sync(senderName_, state_.senderName);
  sync(subject_, state_.subject);
  // The same guard matters more here, because setPlainText() also drops the undo history.
  if (message_->toPlainText().toStdString() != state_.message)
    message_->setPlainText(QString::fromStdString(state_.message));

  statusHint_->setVisible(state_.statusHint.has_value());
  statusHint_->setText(state_.statusHint ? QString::fromStdString(*state_.statusHint) : QString());
  renderTiles();

  errorRow_->setVisible(state_.errorMessage.has_value());
  errorText_->setText(state_.errorMessage ? QString::fromStdString(*state_.errorMessage) : QString());
  renderSendButton();
}

void TarnFeedbackSheet::renderChips() {
  const QColor accent = accentColor(options_.palette);
  QColor stroke = accent;
  stroke.setAlphaF(0.85f);
  for (const Chip& chip : chips_) {
    const bool selected = chip.kind == state_.kind;
    chip.button->setShape(TarnShapeStyle::roundedRectangle(10, selected ? Tokens::surface3() : Tokens::surface1(),
                                                           selected ? stroke : Tokens::borderSubtle()));
    // The colour is fixed when the pixmap is made, so a change of selection needs a new picture,
    // not just a new style.
    chip.icon->setPixmap(
        tarnSymbolPixmap(symbolName(chip.kind), tarnSymbolSize(13), selected ? accent : Tokens::textSecondary()));
    chip.title->setFont(tarnSystemFont(caption, selected ? QFont::DemiBold : QFont::Medium));
  }
}

void TarnFeedbackSheet::renderSendButton() {
  const bool sending = state_.isSubmitting;
  send_->setEnabled(!sending);
  // A prominent style holds finished colours and does not follow the button's enabled state, so it
  // is built again on each render. While sending, the plate drops to 0.45 alpha and the text to
  // 0.72 white.
  send_->setButtonStyle(tarnProminentButtonStyle(
      {.tint = accentColor(options_.palette), .enabled = !sending, .horizontalPadding = 14, .verticalPadding = 7}));
  // There is no symbol, so the progress arc appears in front of the title during a send and the
  // title stands alone otherwise.
  send_->setLabel({.title = tarnQString(sending ? text("Sending…", "Gönderiliyor…")
                                                : text("Send Feedback", "Geri Bildirimi Gönder")),
                   .font = tarnSystemFont(callout, QFont::DemiBold),
                   .showsProgress = sending});
}

void TarnFeedbackSheet::renderTiles() {
  tarnDiscardLayoutItems(*tiles_);  // a tile's own remove button may be running
  for (const TarnFeedbackScreenshot& shot : state_.screenshots) tiles_->addWidget(makeTile(shot));
  // The stretch is a layout item too and goes with the old tiles, so it is added again each time
  // to keep the tiles at the leading edge.
  tiles_->addStretch();
  tileStrip_->setVisible(!state_.screenshots.empty());
  // Measured after the tiles are in place, because a tile without a thumbnail is lower than one
  // with it. An empty strip is hidden and its height no longer matters.
  if (!state_.screenshots.empty()) tileStrip_->setFixedHeight(tiles_->sizeHint().height());
}

void TarnFeedbackSheet::renderReceipt() {
  // The receipt must be present, as the optional is read without a check; render() calls this only
  // when it is.
  const TarnFeedbackReceipt& receipt = *state_.receipt;
  receiptMessage_->setText(QString::fromStdString(receipt.message));
  receiptReference_->setText(tarnQString(text("Reference", "Takip Kodu")) + QStringLiteral(": ") +
                             QString::fromStdString(receipt.referenceCode));
  // A count of 0 hides the label, so "0" is never shown beside the camera sign.
  receiptAttachments_->setVisible(receipt.attachmentsCount >= 1);
  receiptAttachments_->setText(QStringLiteral("\U0001F4F7 ") + QString::number(receipt.attachmentsCount));
}

}  // namespace tarnkit
