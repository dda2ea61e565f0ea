// The system symbols that the kit's views name ("globe", "checkmark.circle.fill"),
// drawn from the freedesktop icon theme. One table maps each symbol name to a
// theme icon name; views that need a new symbol add it there. A symbol is drawn
// as a monochrome mask tinted with the view's foreground colour, like a symbol
// in the text around it. A name the table or the theme lacks still draws: a
// visible framed question mark, so a missing icon shows in the gallery instead
// of leaving a gap. Main thread.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

#include <optional>
#include <string_view>

class QPainter;
class QRectF;

namespace tarnkit {

// The theme icon name for a symbol name, or nullopt when the table lacks it.
std::optional<std::string_view> tarnSymbolThemeName(std::string_view symbolName);
// True when the theme has an icon for the symbol.
bool tarnSymbolIsInTheme(std::string_view symbolName);

// The symbol's image, `pixelSize` device-independent pixels square, tinted.
QPixmap tarnSymbolPixmap(std::string_view symbolName, int pixelSize, const QColor& color,
                         qreal devicePixelRatio = 1.0);
// Draws the symbol into `rect` (square, centred in it).
void tarnPaintSymbol(QPainter& painter, const QRectF& rect, std::string_view symbolName,
                     const QColor& color);

// The side of a symbol set in a font of `points`, matching its cap height area.
int tarnSymbolSize(qreal points);

}  // namespace tarnkit
