#include "TarnKit/Design/TarnViewLanguage.hpp"

#include <QLabel>
#include <QString>
#include <QVariant>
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
  // A label lined up on the right keeps the alignment it had before, so that a
  // view whose language changes back to a left-to-right one can return it.
  static constexpr const char* ownAlignment = "tarnLeftToRightAlignment";
  const bool rightToLeft = language.isRTL();
  for (QLabel* label : view.findChildren<QLabel*>()) {
    const QVariant own = label->property(ownAlignment);
    if (rightToLeft && (label->alignment() & Qt::AlignLeft)) {
      if (!own.isValid()) label->setProperty(ownAlignment, QVariant::fromValue(label->alignment()));
      label->setAlignment((label->alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight | Qt::AlignAbsolute);
    } else if (!rightToLeft && own.isValid()) {
      label->setAlignment(own.value<Qt::Alignment>());
      label->setProperty(ownAlignment, QVariant());
    }
  }
}

std::string tarnIsolatedFigures(std::string_view figures, TarnLanguage language) {
  if (!language.isRTL()) return std::string(figures);
  // LEFT-TO-RIGHT ISOLATE ... POP DIRECTIONAL ISOLATE
  return "\u2066" + std::string(figures) + "\u2069";
}

std::string tarnLineInLanguageDirection(std::string_view line, TarnLanguage language) {
  if (!language.isRTL()) return std::string(line);
  // A RIGHT-TO-LEFT MARK: the first strong character decides a line's direction.
  return "\u200F" + std::string(line);
}

}  // namespace tarnkit
