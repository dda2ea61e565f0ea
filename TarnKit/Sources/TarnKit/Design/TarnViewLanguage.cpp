#include "TarnKit/Design/TarnViewLanguage.hpp"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace tarnkit {

QLocale tarnQtLocale(TarnLanguage language) {
  // QLocale names use "_" between subtags.
  return QLocale(QString::fromStdString(language.locale()).replace(QLatin1Char('-'), QLatin1Char('_')));
}

Qt::LayoutDirection tarnQtLayoutDirection(TarnLanguage language) {
  return language.layoutDirection() == TarnLayoutDirection::rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

void tarnLocaleEnvironment(QWidget& view, TarnLanguage language) { view.setLocale(tarnQtLocale(language)); }

void tarnContentLayoutDirection(QWidget& view, TarnLanguage language) {
  view.setLayoutDirection(tarnQtLayoutDirection(language));
}

void tarnAlignLabelsToLeadingEdge(QWidget& view, TarnLanguage language) {
  if (!language.isRTL()) return;
  for (QLabel* label : view.findChildren<QLabel*>()) {
    if (label->alignment() & Qt::AlignLeft)
      label->setAlignment((label->alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight | Qt::AlignAbsolute);
  }
}

}  // namespace tarnkit
