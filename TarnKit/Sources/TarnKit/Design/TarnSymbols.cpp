/*
 * Turns a symbol name into a tinted square image. A constant table gives each name either a theme
 * icon name or a function returning a path; a drawing is used first, then the icon theme, and a
 * framed question mark stands in when neither yields an image. The theme's search paths and
 * fallback are set up once, on the first lookup that needs a theme icon. Painting into a rectangle
 * goes through the same pixmap, rendered at the target device's pixel ratio.
 */
#include "TarnKit/Design/TarnSymbols.hpp"

#include "TarnKit/Design/TarnSymbolDrawings.hpp"

#include <QIcon>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>
#include <utility>

namespace tarnkit {
namespace {

Q_LOGGING_CATEGORY(symbolsLog, "tarnkit.symbols")

// What a symbol is drawn from: an icon of the freedesktop theme (Adwaita's
// symbolic set), or one of our own drawings where the theme has nothing that
// reads as the symbol.
struct SymbolSource {
  // Views a string literal, so names handed out to callers stay valid for the life of the program.
  // Empty means the row has a drawing instead.
  std::string_view themeName{};
  QPainterPath (*drawing)() = nullptr;
};

// Symbol name -> its source; one row per name the views use.
constexpr std::pair<std::string_view, SymbolSource> kSymbols[] = {
    {"arrow.clockwise", {.themeName = "view-refresh-symbolic"}},
    {"arrow.triangle.2.circlepath", {.themeName = "emblem-synchronizing-symbolic"}},
    {"bolt.circle.fill", {.drawing = tarnBoltCircleFillSymbol}},
    {"bolt.fill", {.themeName = "thunderbolt-symbolic"}},
    {"bubble.left.and.bubble.right.fill", {.drawing = tarnTwoBubblesFillSymbol}},
    {"bubble.left.and.exclamationmark.bubble.right", {.drawing = tarnTwoBubblesExclamationSymbol}},
    {"chart.bar.xaxis", {.drawing = tarnBarChartSymbol}},
    {"checkmark", {.themeName = "object-select-symbolic"}},
    {"checkmark.circle.fill", {.drawing = tarnCheckmarkCircleFillSymbol}},
    {"checkmark.seal.fill", {.themeName = "emblem-default-symbolic"}},
    {"checkmark.shield.fill", {.themeName = "security-high-symbolic"}},
    {"chevron.down", {.themeName = "pan-down-symbolic"}},
    {"chevron.left", {.themeName = "pan-start-symbolic"}},
    {"chevron.right", {.themeName = "pan-end-symbolic"}},
    {"circle", {.themeName = "radio-symbolic"}},
    {"clock.arrow.circlepath", {.themeName = "document-open-recent-symbolic"}},
    {"desktopcomputer", {.themeName = "computer-symbolic"}},
    {"doc.on.clipboard", {.themeName = "edit-paste-symbolic"}},
    {"doc.on.doc", {.themeName = "edit-copy-symbolic"}},
    {"doc.text.magnifyingglass", {.drawing = tarnDocumentSearchSymbol}},
    {"exclamationmark.octagon.fill", {.drawing = tarnExclamationOctagonFillSymbol}},
    {"exclamationmark.triangle.fill", {.themeName = "dialog-warning-symbolic"}},
    {"externaldrive.badge.timemachine", {.themeName = "drive-harddisk-symbolic"}},
    {"folder", {.themeName = "folder-symbolic"}},
    {"gauge.with.dots.needle.33percent", {.themeName = "power-profile-balanced-symbolic"}},
    {"globe", {.drawing = tarnGlobeSymbol}},
    {"info.circle", {.drawing = tarnInfoCircleSymbol}},
    {"key.fill", {.themeName = "dialog-password-symbolic"}},
    {"ladybug.fill", {.drawing = tarnLadybugSymbol}},
    {"lightbulb.fill", {.themeName = "dialog-information-symbolic"}},
    {"magnifyingglass", {.themeName = "system-search-symbolic"}},
    {"memorychip", {.drawing = tarnMemoryChipSymbol}},
    {"photo.on.rectangle.angled", {.themeName = "image-x-generic-symbolic"}},
    {"plus.circle", {.drawing = tarnPlusCircleSymbol}},
    {"qrcode", {.drawing = tarnQRCodeSymbol}},
    {"rectangle.inset.topright.filled", {.themeName = "sidebar-show-right-symbolic"}},
    {"safari", {.themeName = "web-browser-symbolic"}},
    {"scope", {.themeName = "find-location-symbolic"}},
    {"sparkles", {.themeName = "starred-symbolic"}},
    {"square.grid.2x2.fill", {.themeName = "view-grid-symbolic"}},
    {"sun.max.fill", {.themeName = "weather-clear-symbolic"}},
    {"tag.fill", {.drawing = tarnTagFillSymbol}},
    {"thermometer.medium", {.drawing = tarnThermometerMediumSymbol}},
    {"trash", {.themeName = "user-trash-symbolic"}},
    {"xmark", {.themeName = "window-close-symbolic"}},
    {"xmark.circle.fill", {.drawing = tarnXmarkCircleFillSymbol}},
    {"xmark.octagon.fill", {.drawing = tarnXmarkOctagonFillSymbol}},
};

// The table names Adwaita's icons; a desktop theme that lacks one falls back to it.
// Platforms without a desktop theme (offscreen, a bare X server) search only Qt's
// resources, so the freedesktop icon folders are added.
void ensureFallbackTheme() {
  // The static's initialiser runs on the first call only, so a search path or theme name changed
  // later is not revisited here.
  static const bool done = [] {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory))
      if (!paths.contains(dir)) paths.append(dir);
    // The added folders come after the ones already listed, so the platform's own folders keep
    // their precedence.
    QIcon::setThemeSearchPaths(paths);
    // "hicolor" counts as no choice, since it is the bare base theme and need not hold the
    // symbolic icons. Any other fallback already chosen is kept.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
      QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("Adwaita"));
    return true;
  }();
  (void)done;
}

// Scans the table in order and returns a pointer into it, or null for an unknown name. The loop
// must bind by reference: with a copy, the returned pointer would dangle.
const SymbolSource* sourceOf(std::string_view symbolName) {
  for (const auto& [symbol, source] : kSymbols)
    if (symbol == symbolName) return &source;
  return nullptr;
}

// An unknown name and a row with a drawing both give a null icon, before the theme setup is
// touched. Callers test isNull() to learn whether the theme had the icon.
QIcon themeIcon(const SymbolSource* source) {
  if (source == nullptr || source->themeName.empty()) return {};
  ensureFallbackTheme();
  return QIcon::fromTheme(QString::fromUtf8(source->themeName.data(), qsizetype(source->themeName.size())));
}

// A framed question mark: visibly "no icon here" rather than an empty gap.
void paintMissing(QPainter& painter, const QRectF& rect, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is a twelfth of the width but at least 1. At 24 wide it is 2, and the frame, inset by
  // 2, covers 1 to 3 from the edge, so the stroke is not clipped.
  const qreal line = std::max<qreal>(1, rect.width() / 12);
  painter.setPen(QPen(color, line));
  painter.drawRoundedRect(rect.adjusted(line, line, -line, -line), rect.width() / 5, rect.width() / 5);
  QFont font = painter.font();
  // A font's pixel size must be above zero: at a height of 1, int(0.7) is 0 and is raised to 1.
  font.setPixelSize(std::max(1, int(rect.height() * 0.7)));
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(rect, Qt::AlignCenter, QStringLiteral("?"));
  painter.restore();
}

}  // namespace

std::optional<std::string_view> tarnSymbolThemeName(std::string_view symbolName) {
  const SymbolSource* source = sourceOf(symbolName);
  if (source == nullptr || source->themeName.empty()) return std::nullopt;
  return source->themeName;
}

std::vector<std::string_view> tarnSymbolNames() {
  std::vector<std::string_view> names;
  for (const auto& entry : kSymbols) names.push_back(entry.first);
  return names;
}

bool tarnSymbolHasImage(std::string_view symbolName) {
  const SymbolSource* source = sourceOf(symbolName);
  // The theme is asked only for a row without a drawing, so the answer for such a row depends on
  // the icon themes installed.
  return source != nullptr && (source->drawing != nullptr || !themeIcon(source).isNull());
}

// Paints in raw device pixels and sets the ratio at the end. A size of 16 at ratio 2 gives 32 by
// 32 pixels that count as 16 by 16 when drawn.
QPixmap tarnSymbolPixmap(std::string_view symbolName, int pixelSize, const QColor& color, qreal devicePixelRatio) {
  // Rounded up so no part of the symbol is lost: 11 at ratio 1.5 is 16.5, so 17. The minimum of 1
  // keeps a zero size from making a null pixmap, which cannot be painted on.
  const int device = std::max(1, int(std::ceil(pixelSize * devicePixelRatio)));
  QPixmap pixmap(device, device);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const SymbolSource* source = sourceOf(symbolName);
  if (source != nullptr && source->drawing != nullptr) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit box of the drawings onto the whole pixmap: at 48 pixels one unit covers 2.
    painter.scale(device / tarnSymbolDrawingBox, device / tarnSymbolDrawingBox);
    painter.fillPath(source->drawing(), color);
  } else if (const QIcon icon = themeIcon(source); icon.isNull()) {
    // The precision bounds the print to the view's length, because a string_view need not end in a
    // null character.
    qCWarning(symbolsLog, "no image for the symbol \"%.*s\"", int(symbolName.size()), symbolName.data());
    paintMissing(painter, QRectF(0, 0, device, device), color);
  } else {
    // The theme's symbolic icons are grey masks: keep their shape, take our colour.
    painter.drawPixmap(0, 0, icon.pixmap(QSize(device, device)));
    // SourceIn keeps the fill only in proportion to the alpha already there. This relies on the
    // transparent fill above; on an opaque pixmap the whole square would take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(0, 0, device, device), color);
  }
  // Painting has to end before the pixmap is changed and returned.
  painter.end();
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

void tarnPaintSymbol(QPainter& painter, const QRectF& rect, std::string_view symbolName, const QColor& color) {
  // The shorter side decides: in a rect 20 by 12 the symbol is 12 wide and starts 4 from the left.
  const qreal side = std::min(rect.width(), rect.height());
  const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPixmap pixmap = tarnSymbolPixmap(symbolName, int(std::ceil(side)), color, ratio);
  // The pixmap's side was rounded up, so it is scaled to fit the exact square: a side of 12.5 is
  // rendered as 13. The source rect is in the pixmap's own pixels, whatever its ratio.
  painter.drawPixmap(square, pixmap, QRectF(pixmap.rect()));
}

// Rounds to the nearest whole size: 11 points give 13.2, so 13, and 13 points give 15.6, so 16.
int tarnSymbolSize(qreal points) { return int(std::lround(points * 1.2)); }

}  // namespace tarnkit
