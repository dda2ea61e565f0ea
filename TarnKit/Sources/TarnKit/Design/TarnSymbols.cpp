#include "TarnKit/Design/TarnSymbols.hpp"

#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>
#include <utility>

namespace tarnkit {
namespace {

// Symbol name -> icon of the freedesktop theme (Adwaita's symbolic set).
constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
    {"bolt.circle.fill", "power-profile-performance-symbolic"},
    {"bolt.fill", "thunderbolt-symbolic"},
    {"bubble.left.and.bubble.right.fill", "user-available-symbolic"},
    {"bubble.left.and.exclamationmark.bubble.right", "user-available-symbolic"},
    {"chart.bar.xaxis", "x-office-spreadsheet-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"checkmark.seal.fill", "emblem-default-symbolic"},
    {"checkmark.shield.fill", "security-high-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.left", "pan-start-symbolic"},
    {"chevron.right", "pan-end-symbolic"},
    {"circle", "radio-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"desktopcomputer", "computer-symbolic"},
    {"doc.on.clipboard", "edit-paste-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.text.magnifyingglass", "edit-find-symbolic"},
    {"exclamationmark.octagon.fill", "dialog-error-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"externaldrive.badge.timemachine", "drive-harddisk-symbolic"},
    {"folder", "folder-symbolic"},
    {"gauge.with.dots.needle.33percent", "power-profile-balanced-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"key.fill", "dialog-password-symbolic"},
    {"ladybug.fill", "dialog-error-symbolic"},
    {"lightbulb.fill", "dialog-information-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"memorychip", "application-x-firmware-symbolic"},
    {"photo.on.rectangle.angled", "image-x-generic-symbolic"},
    {"plus.circle", "list-add-symbolic"},
    {"qrcode", "phone-symbolic"},
    {"rectangle.inset.topright.filled", "sidebar-show-right-symbolic"},
    {"safari", "web-browser-symbolic"},
    {"scope", "find-location-symbolic"},
    {"sparkles", "starred-symbolic"},
    {"square.grid.2x2.fill", "view-app-grid-symbolic"},
    {"sun.max.fill", "weather-clear-symbolic"},
    {"tag.fill", "bookmark-new-symbolic"},
    {"thermometer.medium", "gnome-power-manager-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle.fill", "window-close-symbolic"},
    {"xmark.octagon.fill", "process-stop-symbolic"},
};

// The table names Adwaita's icons; a desktop theme that lacks one falls back to it.
// Platforms without a desktop theme (offscreen, a bare X server) search only Qt's
// resources, so the freedesktop icon folders are added.
void ensureFallbackTheme() {
  static const bool done = [] {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                        QStringLiteral("icons"), QStandardPaths::LocateDirectory))
      if (!paths.contains(dir)) paths.append(dir);
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
      QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("Adwaita"));
    return true;
  }();
  (void)done;
}

QIcon themeIcon(std::string_view symbolName) {
  const auto themeName = tarnSymbolThemeName(symbolName);
  if (!themeName) return {};
  ensureFallbackTheme();
  return QIcon::fromTheme(QString::fromUtf8(themeName->data(), qsizetype(themeName->size())));
}

// A framed question mark: visibly "no icon here" rather than an empty gap.
void paintMissing(QPainter& painter, const QRectF& rect, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal line = std::max<qreal>(1, rect.width() / 12);
  painter.setPen(QPen(color, line));
  painter.drawRoundedRect(rect.adjusted(line, line, -line, -line), rect.width() / 5, rect.width() / 5);
  QFont font = painter.font();
  font.setPixelSize(std::max(1, int(rect.height() * 0.7)));
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(rect, Qt::AlignCenter, QStringLiteral("?"));
  painter.restore();
}

}  // namespace

std::optional<std::string_view> tarnSymbolThemeName(std::string_view symbolName) {
  for (const auto& [symbol, theme] : kSymbols)
    if (symbol == symbolName) return theme;
  return std::nullopt;
}

bool tarnSymbolIsInTheme(std::string_view symbolName) { return !themeIcon(symbolName).isNull(); }

QPixmap tarnSymbolPixmap(std::string_view symbolName, int pixelSize, const QColor& color,
                         qreal devicePixelRatio) {
  const int device = std::max(1, int(std::ceil(pixelSize * devicePixelRatio)));
  QPixmap pixmap(device, device);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const QIcon icon = themeIcon(symbolName);
  if (icon.isNull()) {
    paintMissing(painter, QRectF(0, 0, device, device), color);
  } else {
    // The theme's symbolic icons are grey masks: keep their shape, take our colour.
    painter.drawPixmap(0, 0, icon.pixmap(QSize(device, device)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(0, 0, device, device), color);
  }
  painter.end();
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

void tarnPaintSymbol(QPainter& painter, const QRectF& rect, std::string_view symbolName,
                     const QColor& color) {
  const qreal side = std::min(rect.width(), rect.height());
  const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPixmap pixmap = tarnSymbolPixmap(symbolName, int(std::ceil(side)), color, ratio);
  painter.drawPixmap(square, pixmap, QRectF(pixmap.rect()));
}

int tarnSymbolSize(qreal points) { return int(std::lround(points * 1.2)); }

}  // namespace tarnkit
