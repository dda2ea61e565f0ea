// Gallery entries for the palettes, tokens and glass components.
#include "Gallery.hpp"

#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Design/TarnColor.hpp"
#include "TarnKit/Design/TarnGlassCard.hpp"
#include "TarnKit/Design/TarnGlassInputField.hpp"
#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Design/TarnGroundBackground.hpp"
#include "TarnKit/Design/TarnToastBanner.hpp"
#include "TarnKit/Design/ZivuZoveLayout.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

using namespace tarnkit;
using kitgallery::GalleryContext;
using kitgallery::galleryText;
using kitgallery::onGround;

// Returns a label without a parent, so the caller has to add it to a layout, which gives it an
// owner. The colour goes into the WindowText role, the one a QLabel draws its text with.
QLabel* caption(const QString& text, const QColor& color = TarnGlassTokens::textSecondary()) {
  auto* label = new QLabel(text);
  label->setFont(tarnSystemFont(11, QFont::Medium));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A colour chip with its name under it.
class Swatch : public QWidget {
 public:
  // The fixed height of 64 fits what paintEvent draws: a chip 40 high, a gap of 4 and a text line
  // of 18, which ends at 62. Change these numbers together.
  Swatch(QColor color, QString name) : color_(color), name_(std::move(name)) { setFixedSize(96, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    tarnPaintShape(painter, QRectF(0, 0, width(), 40),
                   TarnShapeStyle::roundedRectangle(8, color_, TarnGlassTokens::borderSubtle()));
    painter.setPen(TarnGlassTokens::textSecondary());
    painter.setFont(tarnSystemFont(10));
    painter.drawText(QRectF(0, 44, width(), 18), Qt::AlignCenter, name_);
  }

 private:
  QColor color_;
  QString name_;
};

// Shows one palette's ground with its raw name at the top and its accent chip at the bottom, held
// apart by the stretch. The layout is installed on the ground, which thereby becomes the parent of
// both widgets.
std::unique_ptr<QWidget> makePalette(TarnProductPalette palette) {
  auto ground = std::make_unique<TarnGroundBackground>(palette);
  auto* column = new QVBoxLayout(ground.get());
  column->setContentsMargins(20, 20, 20, 20);
  // fromUtf8 gets only a pointer here and reads up to the terminating zero, so the raw value has
  // to be a zero-terminated string.
  column->addWidget(caption(QString::fromUtf8(platform::rawValue(palette).data()), TarnGlassTokens::textPrimary()));
  column->addStretch();
  column->addWidget(new Swatch(accentColor(palette), "accent"));
  ground->resize(360, 220);
  return ground;
}

// Lays the tokens out as swatches on a grid. The names are plain strings beside the calls, so a
// renamed or added token has to be entered here by hand.
std::unique_ptr<QWidget> makeTokens(const GalleryContext&) {
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  const std::pair<const char*, QColor> tokens[] = {
      {"surface1", TarnGlassTokens::surface1()},
      {"surface2", TarnGlassTokens::surface2()},
      {"surface3", TarnGlassTokens::surface3()},
      {"borderSubtle", TarnGlassTokens::borderSubtle()},
      {"borderStrong", TarnGlassTokens::borderStrong()},
      {"textPrimary", TarnGlassTokens::textPrimary()},
      {"textSecondary", TarnGlassTokens::textSecondary()},
      {"textMuted", TarnGlassTokens::textMuted()},
      {"success", TarnGlassTokens::success()},
      {"warning", TarnGlassTokens::warning()},
      {"danger", TarnGlassTokens::danger()},
      {"accentViolet", TarnGlassTokens::accentViolet()},
      {"accentCyan", TarnGlassTokens::accentCyan()},
  };
  int index = 0;
  for (const auto& [name, color] : tokens) {
    // Five swatches fill a row: index 4 lands in row 0, column 4, index 5 starts row 1, and the
    // last one, index 12, sits in row 2, column 2.
    layout->addWidget(new Swatch(color, name), index / 5, index % 5);
    ++index;
  }
  return onGround(grid);
}

std::unique_ptr<QWidget> makeCard(const GalleryContext& context) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  // No margins of its own, so that the card's padding of 16 is not added to the layout's default
  // ones.
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(caption(galleryText(context, "Glass card", "Cam kart"), TarnGlassTokens::textPrimary()));
  column->addWidget(caption(galleryText(context, "Secondary text on surface1", "surface1 üzerinde ikincil metin")));
  column->addWidget(caption(galleryText(context, "Muted text", "Soluk metin"), TarnGlassTokens::textMuted()));
  return onGround(new TarnGlassCard({.padding = 16, .cornerRadius = 14}, content), 360);
}

std::unique_ptr<QWidget> makeButtons(const GalleryContext& context) {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  const QString save = galleryText(context, "Save", "Kaydet");
  // One row of the page: the caption, the style to apply, whether the button is shown held down,
  // and the symbol beside its title.
  struct Variant {
    QString name;
    TarnButtonStyle style;
    bool pressed;
    std::string symbol;
  };
  const Variant variants[] = {
      {"primary", TarnPrimaryButtonStyle{}, false, ""},
      {"primary pressed", TarnPrimaryButtonStyle{}, true, ""},
      {"glass", TarnGlassButtonStyle{.isActive = false}, false, ""},
      {"glass active", TarnGlassButtonStyle{.isActive = true}, false, ""},
      {"glass pressed", TarnGlassButtonStyle{.isActive = false}, true, ""},
      {"glass with symbol", TarnGlassButtonStyle{.isActive = false}, false, "globe"},
  };
  int row = 0;
  for (const Variant& variant : variants) {
    auto* button = new TarnButton({.title = save, .symbolName = variant.symbol}, variant.style);
    // setDown changes the button's state but emits no signal. The pressed signal is therefore
    // emitted by hand, so that whatever is connected to it reacts as it would to a real press.
    button->setDown(variant.pressed);
    if (variant.pressed) emit button->pressed();
    grid->addWidget(caption(variant.name), row, 0);
    // With an alignment the button keeps its preferred width instead of stretching across the grid
    // cell.
    grid->addWidget(button, row, 1, Qt::AlignLeading);
    ++row;
  }
  return onGround(page);
}

// Puts chips of quite different lengths into a narrow card, so the line breaking and both spacings
// of the layout can be judged. The Turkish titles differ in length, so the breaks may fall
// elsewhere in that language.
std::unique_ptr<QWidget> makeFlowLayout(const GalleryContext& context) {
  auto* holder = new QWidget;
  auto* flow = new ZivuZoveLayout({.spacing = 8, .lineSpacing = 8}, holder);
  flow->setContentsMargins(0, 0, 0, 0);
  const std::pair<std::string_view, std::string_view> chips[] = {
      {"Credits", "Krediler"}, {"Own key", "Kendi anahtarım"}, {"Local Ollama", "Yerel Ollama"},
      {"Fast", "Hızlı"},       {"Vision", "Görsel"},           {"Reasoning models", "Akıl yürütme modelleri"},
      {"Cheap", "Ucuz"},       {"Long context", "Uzun bağlam"}};
  // Only the first chip is drawn active, so both looks appear side by side in the flow.
  bool first = true;
  for (const auto& [en, tr] : chips) {
    flow->addWidget(new TarnButton({.title = galleryText(context, en, tr)}, TarnGlassButtonStyle{.isActive = first}));
    first = false;
  }
  return onGround(new TarnGlassCard({.padding = 14, .cornerRadius = 14}, holder), 340);
}

// Shows the banner in its two forms. The last argument is false for the plain notice and true for
// the failure message.
std::unique_ptr<QWidget> makeToasts(const GalleryContext& context) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addWidget(new TarnToastBanner(galleryText(context, "Settings saved", "Ayarlar kaydedildi"), false));
  column->addWidget(
      new TarnToastBanner(galleryText(context, "Could not reach the server", "Sunucuya ulaşılamadı"), true));
  return onGround(page);
}

// Shows the field styling in three cases: a line with text, an empty line with its placeholder,
// and a multi-line editor. tarnGlassInputField takes an existing widget by reference, so each
// field is created and filled first and then styled.
std::unique_ptr<QWidget> makeInputFields(const GalleryContext& context) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(12);
  auto* filled = new QLineEdit(galleryText(context, "name@example.com", "ad@ornek.com"));
  tarnGlassInputField(*filled, {.cornerRadius = 8, .horizontalPadding = 10, .verticalPadding = 7});
  auto* empty = new QLineEdit;
  empty->setPlaceholderText(galleryText(context, "Your name (optional)", "Adınız (isteğe bağlı)"));
  tarnGlassInputField(*empty, {.cornerRadius = 8, .horizontalPadding = 10, .verticalPadding = 7});
  auto* editor = new QPlainTextEdit(
      galleryText(context, "A longer message\nover two lines.", "Daha uzun bir mesaj\niki satırda."));
  // A plain text editor would otherwise ask for far more height than two lines of text need.
  editor->setFixedHeight(72);
  tarnGlassInputField(*editor, {.cornerRadius = 10, .horizontalPadding = 10, .verticalPadding = 8});
  column->addWidget(filled);
  column->addWidget(empty);
  column->addWidget(editor);
  return onGround(page, 360);
}

std::vector<kitgallery::GalleryEntry> entries() {
  std::vector<kitgallery::GalleryEntry> list = {
      {.name = "glass-tokens", .make = makeTokens},   {.name = "glass-card", .make = makeCard},
      {.name = "glass-buttons", .make = makeButtons}, {.name = "glass-flow-layout", .make = makeFlowLayout},
      {.name = "glass-toast", .make = makeToasts},    {.name = "glass-input-field", .make = makeInputFields},
  };
  // Adds one entry for each palette, so a new palette case gets its page without a change here.
  // The lambda copies the palette because it is called after the loop variable has gone.
  for (TarnProductPalette palette : platform::allCases<TarnProductPalette>()) {
    list.push_back({.name = "palette-" + std::string(platform::rawValue(palette)),
                    .make = [palette](const GalleryContext&) { return makePalette(palette); }});
  }
  return list;
}

// entries() runs during static initialization, when no QApplication can be counted on. It may
// therefore only collect names and builders; a widget must not be created before its make is
// called.
const kitgallery::GalleryRegistration glassRegistration(entries());

}  // namespace
