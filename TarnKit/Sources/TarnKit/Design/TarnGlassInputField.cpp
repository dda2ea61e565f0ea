#include "TarnKit/Design/TarnGlassInputField.hpp"

#include "TarnKit/Design/TarnGlassPainting.hpp"
#include "TarnKit/Design/TarnGlassTokens.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace tarnkit {
namespace {

// Editors keep their text in a viewport whose margins only the scroll area itself
// may set; the member is reached through a derived class's name, which the
// language allows for a protected member of the base.
struct ViewportMargins : QAbstractScrollArea {
  static void set(QAbstractScrollArea& area, const QMargins& margins) {
    void (QAbstractScrollArea::*setter)(const QMargins&) = &ViewportMargins::setViewportMargins;
    (area.*setter)(margins);
  }
};

// Paints the field's glass background before the field paints its text.
class GlassFieldBackground : public QObject {
 public:
  GlassFieldBackground(QWidget& field, qreal cornerRadius) : QObject(&field), cornerRadius_(cornerRadius) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = static_cast<QWidget*>(watched);
      QPainter painter(widget);
      tarnPaintShape(painter, QRectF(widget->rect()),
                     TarnShapeStyle::roundedRectangle(cornerRadius_, TarnGlassTokens::surface2(),
                                                      TarnGlassTokens::borderSubtle()));
    }
    return false;
  }

 private:
  qreal cornerRadius_;
};

}  // namespace

void tarnGlassInputField(QWidget& field, TarnGlassInputFieldOptions options) {
  field.setFont(tarnSystemFont(12.5));
  QPalette palette = field.palette();
  for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    palette.setColor(role, TarnGlassTokens::textPrimary());
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Window, Qt::transparent);
  QColor placeholder = TarnGlassTokens::textMuted();
  palette.setColor(QPalette::PlaceholderText, placeholder);
  field.setPalette(palette);
  field.setAutoFillBackground(false);

  const int horizontal = int(std::lround(options.horizontalPadding));
  const int vertical = int(std::lround(options.verticalPadding));
  const QMargins padding(horizontal, vertical, horizontal, vertical);
  if (auto* line = qobject_cast<QLineEdit*>(&field)) {
    line->setFrame(false);
    line->setTextMargins(padding);
  } else if (auto* area = qobject_cast<QAbstractScrollArea*>(&field)) {
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    ViewportMargins::set(*area, padding);
    // The padding replaces the editors' own document margin.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(area)) plain->document()->setDocumentMargin(0);
    if (auto* rich = qobject_cast<QTextEdit*>(area)) rich->document()->setDocumentMargin(0);
  } else {
    field.setContentsMargins(padding);
  }
  field.installEventFilter(new GlassFieldBackground(field, options.cornerRadius));
}

}  // namespace tarnkit
