/*
 * Wraps a page in a scroll area and styles both area and bar through one sheet set on the area
 * itself.
 */
#include "TarnKit/Design/TarnGlassScrollArea.hpp"

#include "TarnKit/Design/TarnColor.hpp"

namespace tarnkit {

QScrollArea* tarnGlassScrollArea(QWidget* page) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // HexArgb writes the alpha into the handle's colour; the default name format would drop it and
  // leave an opaque handle.
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                       "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 0; }"
                                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
                                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                            .arg(tarnWhite(0.28).name(QColor::HexArgb)));
  scroll->viewport()->setAutoFillBackground(false);
  // The scroll area takes ownership of the page here. The page's fill must be cleared after this
  // call.
  scroll->setWidget(page);
  page->setAutoFillBackground(false);  // the scroll area turns it on; the ground shows through
  return scroll;
}

}  // namespace tarnkit
