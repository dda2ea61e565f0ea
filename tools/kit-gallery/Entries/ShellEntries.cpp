// Gallery entries for the brand mark, the language pickers and the feedback button.
#include "Gallery.hpp"

#include "TarnKit/Design/TarnBrandMark.hpp"
#include "TarnKit/Design/TarnFeedbackButton.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnLanguagePicker.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

using namespace tarnkit;
using kitgallery::GalleryContext;
using kitgallery::onGround;

// Lines the widgets up with 14 pixels between them. Centring them vertically gives marks of
// different sizes a common middle line, and the closing stretch keeps the group at the leading
// edge. The widgets come without a parent and end up as children of the holder.
QWidget* row(std::initializer_list<QWidget*> widgets) {
  auto* holder = new QWidget;
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  for (QWidget* widget : widgets) layout->addWidget(widget, 0, Qt::AlignVCenter);
  layout->addStretch();
  return holder;
}

std::unique_ptr<QWidget> makeBrandMarks(const GalleryContext&) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  // The suite mark at three sizes. The second row repeats these sizes with app marks: the current
  // app, then two apps named explicitly.
  column->addWidget(row({new TarnBrandMark(28, {TarnBrandMarkStyle::TarnholdSuite{}}),
                         new TarnBrandMark(44, {TarnBrandMarkStyle::TarnholdSuite{}}),
                         new TarnBrandMark(96, {TarnBrandMarkStyle::TarnholdSuite{}})}));
  column->addWidget(row({new TarnBrandMark(28, {TarnBrandMarkStyle::CurrentApp{}}),
                         new TarnBrandMark(44, {TarnBrandMarkStyle::App{TarnAppIdentity::zivuZove}}),
                         new TarnBrandMark(96, {TarnBrandMarkStyle::App{TarnAppIdentity::tarnDesk}})}));
  return onGround(page);
}

// Ignores the choice: the builders take their language from the context, so picking another one
// leaves the page as it is.
void printChoice(TarnLanguage) {}

std::unique_ptr<QWidget> makePickers(const GalleryContext& context) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(12);
  column->addWidget(new TarnLanguagePicker({.language = context.language, .showTitle = true, .onSelect = printChoice}));
  column->addWidget(
      new TarnLanguagePicker({.language = context.language, .showTitle = false, .onSelect = printChoice}));
  // The first button follows the gallery's language; the other three stay fixed, so regional and
  // script variants are seen in every run.
  column->addWidget(row({new TarnLanguageMenuButton(context.language, printChoice),
                         new TarnLanguageMenuButton(TarnLanguage::ptPT, printChoice),
                         new TarnLanguageMenuButton(TarnLanguage::zhHant, printChoice),
                         new TarnLanguageMenuButton(TarnLanguage::ptBR, printChoice)}));
  return onGround(page, 380);
}

// The menu button's menu as it opens, so its entries and check mark can be seen:
// a picture of the open popup.
std::unique_ptr<QWidget> makeLanguageMenu(const GalleryContext& context) {
  // Lives only for this call and takes the button, its child, with it at the end. What is returned
  // is a separate label holding a picture.
  QWidget holder;
  tarnContentLayoutDirection(holder, context.language);
  auto* button = new TarnLanguageMenuButton(context.language, printChoice, &holder);
  // Has to be set before show(): the holder then counts as shown, with layout and events, but no
  // window appears on the screen.
  holder.setAttribute(Qt::WA_DontShowOnScreen);
  holder.show();
  // The steps below rely on click() returning while the menu is still open. Pending events are
  // then handled before the picture is taken.
  button->click();
  QApplication::processEvents();
  auto picture = std::make_unique<QLabel>();
  picture->setPixmap(button->menu()->grab());
  picture->adjustSize();
  // Closed while the button still exists; the grabbed pixmap is a copy and does not need the menu
  // any more.
  button->menu()->close();
  return picture;
}

std::unique_ptr<QWidget> makeFeedbackButtons(const GalleryContext& context) {
  const TarnFeedbackPageRequest request{.appName = "ZivuZove",
                                        .version = {"1.0.0", "100"},
                                        .kind = TarnFeedbackKind::general,
                                        .language = context.language,
                                        .baseURL = std::nullopt};
  // Takes the place of opening the feedback page, so a click on either button leads nowhere.
  auto open = [](const TarnFeedbackPageRequest&) {};
  return onGround(row({new TarnFeedbackButton(request, TarnFeedbackButtonStyle::compactIcon, open),
                       new TarnFeedbackButton(request, TarnFeedbackButtonStyle::labeledPill, open)}));
}

// Only function pointers are stored at this point; the widgets are created when an entry's make is
// called.
const kitgallery::GalleryRegistration shellRegistration({
    {.name = "brand-mark", .make = makeBrandMarks},
    {.name = "language-pickers", .make = makePickers},
    {.name = "language-menu", .make = makeLanguageMenu},
    {.name = "feedback-button", .make = makeFeedbackButtons},
});

}  // namespace
