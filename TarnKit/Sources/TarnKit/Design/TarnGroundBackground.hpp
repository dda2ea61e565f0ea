// The full-window ground of the glass look: the palette's three-stop gradient
// from the top-left to the bottom-right corner, with a soft white glow from the
// top-left corner over it. Windows and sheets put it behind their content.
#pragma once

#include "TarnKit/Design/TarnProductPalette.hpp"

#include <QWidget>

class QPainter;

namespace tarnkit {

// Paints the ground into `rect`; the painting used by TarnGroundBackground.
void tarnPaintGround(QPainter& painter, const QRectF& rect, TarnProductPalette palette);

class TarnGroundBackground : public QWidget {
 public:
  explicit TarnGroundBackground(TarnProductPalette palette, QWidget* parent = nullptr);
  TarnProductPalette productPalette() const { return palette_; }
  void setProductPalette(TarnProductPalette palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TarnProductPalette palette_;
};

}  // namespace tarnkit
