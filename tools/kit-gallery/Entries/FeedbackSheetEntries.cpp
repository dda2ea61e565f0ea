// Gallery entries for the feedback form: the composer with a chosen topic, typed
// fields and an attachment; the same with a refused send in the error row; and
// the receipt after a successful send.
#include "Gallery.hpp"

#include "TarnKit/Design/TarnFeedbackSheet.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

using tarnkit::TarnFeedbackSheet;
using tarnkit::TarnFeedbackSheetState;

// A made-up window capture for the attachment tile.
tarnkit::TarnFeedbackScreenshot sampleScreenshot() {
  // A new QImage has undefined pixels, so the gradient fill over the whole rectangle has to come
  // before the window shapes.
  QImage image(640, 400, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 640, 400);
  sky.setColorAt(0, QColor(60, 90, 200));
  sky.setColorAt(1, QColor(190, 80, 140));
  painter.fillRect(image.rect(), sky);
  painter.fillRect(QRect(60, 50, 520, 300), QColor(245, 245, 250));
  painter.fillRect(QRect(60, 50, 520, 28), QColor(210, 212, 220));
  // The painter has to finish before the image is encoded, so that all drawing has reached the
  // pixels.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A buffer has no file name to take the format from, so PNG is named here, in step with the file
  // name and MIME type below.
  image.save(&buffer, "PNG");
  return {.id = platform::UUID(), .filename = "capture.png", .mimeType = "image/png", .data = bytes.toStdString()};
}

// Common starting state of all three entries. The error and receipt entries change a few fields of
// the result, so an edit here shows in each of them.
TarnFeedbackSheetState composed(tarnkit::TarnLanguage language) {
  auto text = [&](const char* en, const char* tr) { return tarnkit::tarnText(en, tr, std::nullopt, language); };
  TarnFeedbackSheetState state;
  state.kind = tarnkit::TarnFeedbackKind::bug;
  state.email = "ada@example.org";
  state.senderName = "Ada";
  state.subject = text("Export stalls on large workflows", "Büyük iş akışlarında dışa aktarma takılıyor");
  state.message = text("Exporting a workflow with forty steps never finishes; the progress stays at 90%.",
                       "Kırk adımlı bir iş akışını dışa aktarmak hiç bitmiyor; ilerleme %90'da kalıyor.");
  state.screenshots.push_back(sampleScreenshot());
  state.statusHint = text("Screenshot pasted from clipboard.", "Panodaki ekran görüntüsü eklendi.");
  return state;
}

// Takes the state by value and moves it into the sheet, so callers can pass a temporary or give up
// their own. The close callback does nothing, which keeps the sheet in place when it is used.
std::unique_ptr<QWidget> makeSheet(const kitgallery::GalleryContext& context, TarnFeedbackSheetState state) {
  auto sheet = std::make_unique<TarnFeedbackSheet>(tarnkit::TarnFeedbackSheetOptions{
      .appName = "ZivuZove",
      .version = {"2.3.1", "41"},
      .palette = tarnkit::TarnProductPalette::deepCobalt,
      .language = context.language,
      .onClose = [] {},
  });
  sheet->setState(std::move(state));
  sheet->resize(600, 820);
  return sheet;
}

// The builders run only when an entry's make is called, and take the language from the context
// they get then.
const kitgallery::GalleryRegistration feedbackSheetRegistration({
    {.name = "feedback-sheet-composer",
     .make = [](const kitgallery::GalleryContext& context) { return makeSheet(context, composed(context.language)); }},
    {.name = "feedback-sheet-error",
     .make =
         [](const kitgallery::GalleryContext& context) {
           TarnFeedbackSheetState state = composed(context.language);
           // The address has no dot after the @, so the field shows input that fits the invalid
           // e-mail error set below. The error is put straight into the state; nothing is sent.
           state.email = "ada@example";
           // The gallery's language stands for the interface language here.
           state.errorMessage = tarnkit::TarnFeedbackError(tarnkit::TarnFeedbackError::InvalidEmail{})
                                    .localizedDescription(context.language);
           return makeSheet(context, std::move(state));
         }},
    {.name = "feedback-sheet-receipt",
     .make =
         [](const kitgallery::GalleryContext& context) {
           // Starts from the composed state, whose single screenshot agrees with the attachment
           // count of 1 in the receipt.
           TarnFeedbackSheetState state = composed(context.language);
           state.receipt =
               tarnkit::TarnFeedbackReceipt{.referenceCode = "TARN-FB-2041",
                                            .attachmentsCount = 1,
                                            .message = tarnkit::tarnText("Thank you! Your feedback has been received.",
                                                                         "Teşekkürler! Geri bildiriminiz bize ulaştı.",
                                                                         std::nullopt, context.language)};
           auto sheet = makeSheet(context, std::move(state));
           // Replaces the 820 height set by makeSheet with a lower one for the receipt.
           sheet->resize(600, 560);
           return sheet;
         }},
});

}  // namespace
