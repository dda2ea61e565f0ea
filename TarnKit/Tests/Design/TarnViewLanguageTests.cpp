/*
 * Checks how a kit language becomes a Qt locale and a layout direction. The first test looks at
 * the locale alone; the second sets both on a root widget and reads them from a label inside it,
 * since Qt hands them down to children that have none of their own.
 */
#include "TarnKit/Design/TarnViewLanguage.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tarnkit {
namespace {

TEST(TarnViewLanguage, LocaleFollowsTheLanguageCode) {
  struct Case {
    TarnLanguage language;
    QLocale::Language qtLanguage;
    QLocale::Territory territory;  // AnyTerritory: not checked
  };
  const Case cases[] = {
      {TarnLanguage::tr, QLocale::Turkish, QLocale::AnyTerritory},
      {TarnLanguage::ar, QLocale::Arabic, QLocale::AnyTerritory},
      {TarnLanguage::ptBR, QLocale::Portuguese, QLocale::Brazil},
      {TarnLanguage::ptPT, QLocale::Portuguese, QLocale::Portugal},
      {TarnLanguage::zhHant, QLocale::Chinese, QLocale::AnyTerritory},
      {TarnLanguage::nb, QLocale::NorwegianBokmal, QLocale::AnyTerritory},
  };
  for (const Case& c : cases) {
    const QLocale locale = tarnQtLocale(c.language);
    EXPECT_EQ(locale.language(), c.qtLanguage) << c.language.rawValue();
    if (c.territory != QLocale::AnyTerritory) {
      EXPECT_EQ(locale.territory(), c.territory);
    }
  }
  // Language alone cannot tell the two Chinese variants apart, so the script has to.
  EXPECT_EQ(tarnQtLocale(TarnLanguage::zhHant).script(), QLocale::TraditionalChineseScript);
  EXPECT_EQ(tarnQtLocale(TarnLanguage::zhHans).script(), QLocale::SimplifiedChineseScript);
}

TEST(TarnViewLanguage, SubtreeTakesLocaleAndDirection) {
  QWidget root;
  auto* layout = new QVBoxLayout(&root);
  auto* label = new QLabel("x");
  // The layout makes the label a child of the root, which inheritance depends on; the root also
  // deletes it.
  layout->addWidget(label);

  tarnLocaleEnvironment(root, TarnLanguage::ar);
  tarnContentLayoutDirection(root, TarnLanguage::ar);
  EXPECT_EQ(label->locale().language(), QLocale::Arabic);
  EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);

  for (TarnLanguage language : {TarnLanguage::he, TarnLanguage::fa}) {
    tarnContentLayoutDirection(root, language);
    EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft) << language.rawValue();
  }
  // Coming from a right-to-left language, this shows that left-to-right is set again and not
  // merely left as the default.
  tarnLocaleEnvironment(root, TarnLanguage::tr);
  tarnContentLayoutDirection(root, TarnLanguage::tr);
  EXPECT_EQ(label->locale().language(), QLocale::Turkish);
  EXPECT_EQ(label->layoutDirection(), Qt::LeftToRight);
}

}  // namespace
}  // namespace tarnkit
