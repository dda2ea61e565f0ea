// Gives a widget tree the interface language's locale and writing direction.
// Every window and gallery page of the kit passes its language through these two
// calls, so dates, numbers and Qt's own labels inside follow the interface
// language and right-to-left languages mirror the layout. Both propagate to
// children that have not chosen their own. Main thread only, like all widgets.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"

#include <QLocale>
#include <Qt>

#include <string>
#include <string_view>

class QWidget;

namespace tarnkit {

// The Qt locale for the language's locale identifier ("pt-BR", "zh-Hant").
QLocale tarnQtLocale(TarnLanguage language);
Qt::LayoutDirection tarnQtLayoutDirection(TarnLanguage language);

// Sets the locale of `view` and its subtree to the language's locale.
void tarnLocaleEnvironment(QWidget& view, TarnLanguage language);
// Sets the layout direction of `view` and its subtree to the language's.
void tarnContentLayoutDirection(QWidget& view, TarnLanguage language);
// In a right-to-left language, lines the labels of `view` up on the right: a
// label whose text is in a left-to-right script (a fallback to English, a name)
// would otherwise keep to the left of its place in the mirrored layout. In a
// left-to-right language, labels an earlier call moved get their alignment back.
void tarnAlignLabelsToLeadingEdge(QWidget& view, TarnLanguage language);

// A line that mixes words and figures ("12.5 / 50 cr (25%)") reads in one
// direction in a right-to-left language only when each group of figures is
// isolated, keeping its own order inside and leaving its neighbours theirs, and
// the line starts in the language's direction, also when its first word is a
// Latin one (a unit, an English fallback, a name). In other languages both
// return their text unchanged.
// A group of figures ("12.5", "$12.35", "25%") in a left-to-right isolate.
std::string tarnIsolatedFigures(std::string_view figures, TarnLanguage language);
// A line that reads from the language's leading edge.
std::string tarnLineInLanguageDirection(std::string_view line, TarnLanguage language);

}  // namespace tarnkit
