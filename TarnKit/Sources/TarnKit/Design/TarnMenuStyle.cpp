#include "TarnKit/Design/TarnMenuStyle.hpp"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

namespace tarnkit {
namespace {

class KitMenuStyle final : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || item == nullptr || option->direction != Qt::RightToLeft) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    // The item's parts are placed in the menu's direction, but their texts are
    // aligned in the painter's, which Qt leaves left to right: the painter takes
    // the menu's. Then each part (the label, the shortcut after the tab) is
    // isolated, so that it keeps its own script's direction: "Settings…" and
    // "Ctrl+," stay as they are written.
    QStyleOptionMenuItem isolated = *item;
    QStringList parts = item->text.split(QLatin1Char('\t'));
    for (QString& part : parts) {
      if (!part.isEmpty()) part = QChar(0x2068) + part + QChar(0x2069);  // FIRST STRONG ISOLATE ... POP
    }
    isolated.text = parts.join(QLatin1Char('\t'));
    painter->save();
    painter->setLayoutDirection(Qt::RightToLeft);
    QProxyStyle::drawControl(element, &isolated, painter, widget);
    painter->restore();
  }
};

}  // namespace

void tarnUseKitMenuStyle(QMenu& menu) {
  // One style for all menus, living as long as the application; a widget does
  // not own the style it is given.
  static QPointer<KitMenuStyle> style;
  if (!style) {
    style = new KitMenuStyle;
    style->setParent(qApp);
  }
  menu.setStyle(style);
}

}  // namespace tarnkit
