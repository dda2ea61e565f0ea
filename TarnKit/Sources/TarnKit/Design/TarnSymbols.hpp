// The system symbols that the kit's views name ("globe", "checkmark.circle.fill"),
// drawn from the freedesktop icon theme or, where the theme has nothing that
// reads as the symbol, from a drawing of our own (TarnSymbolDrawings). One table
// maps each symbol name to its source; views that need a new symbol add it
// there. A symbol is drawn as a monochrome mask tinted with the view's
// foreground colour, like a symbol in the text around it. A name the table or
// the theme lacks still draws: a visible framed question mark, so a missing icon
// shows in the gallery instead of leaving a gap, and a warning in the
// "tarnkit.symbols" log category names it. Main thread.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

#include <optional>
#include <string_view>
#include <vector>

class QPainter;
class QRectF;

namespace tarnkit {

// The theme icon name for a symbol name, or nullopt when the table lacks it or
// the symbol is one of our drawings.
std::optional<std::string_view> tarnSymbolThemeName(std::string_view symbolName);
// Every symbol name the table maps, in the table's (alphabetical) order.
std::vector<std::string_view> tarnSymbolNames();
// True when the symbol draws as itself: a drawing of ours, or an icon the theme has.
bool tarnSymbolHasImage(std::string_view symbolName);

// The symbol's image, `pixelSize` device-independent pixels square, tinted.
QPixmap tarnSymbolPixmap(std::string_view symbolName, int pixelSize, const QColor& color, qreal devicePixelRatio = 1.0);
// Draws the symbol into `rect` (square, centred in it).
void tarnPaintSymbol(QPainter& painter, const QRectF& rect, std::string_view symbolName, const QColor& color);

// The side of a symbol set in a font of `points`, matching its cap height area.
int tarnSymbolSize(qreal points);

}  // namespace tarnkit
