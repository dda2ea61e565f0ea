// Nothing the kit's views show may be cut short. A text a widget paints must lie
// inside the widget; it may end in an ellipsis only when more room would show
// the same (the ellipsis is part of the text); and a button may not be narrower
// than it asks to be. Checked widget by widget on every page of the kit gallery,
// which shows each view in the states worth seeing, in English, in languages
// whose texts run long (Turkish, German) and in one that runs right to left
// (Arabic). The few places where a view shortens a text on purpose are listed
// below, each with its reason.
#include "Gallery.hpp"
#include "PaintedTextRecorder.hpp"

#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnkit {
namespace {

// Where a view gives up the end of a text by design: the gallery pages (by the
// start of their names), the object name of the widget, and why.
struct IntendedCut {
  std::string_view pages;
  std::string_view widget;
  std::string_view reason;
};

constexpr IntendedCut intendedCuts[] = {
    {"suite-offload-banner-", "phaseTitle",
     "the offload banner keeps the phase title to one line beside its figures and ends it with an ellipsis"},
    {"suite-offload-banner-", "detail",
     "the offload banner's detail is one line (two in the compact banner) that ends with an ellipsis"},
};

bool isIntended(std::string_view page, const QWidget& widget) {
  return std::any_of(std::begin(intendedCuts), std::end(intendedCuts), [&](const IntendedCut& cut) {
    return page.starts_with(cut.pages) &&
           widget.objectName() == QLatin1String(cut.widget.data(), qsizetype(cut.widget.size()));
  });
}

// The texts a person can see, run together without white space (a text that
// wraps differently at another width still reads the same).
QString visibleText(const std::vector<PaintedText>& texts) {
  QString all;
  for (const PaintedText& text : texts)
    if (text.pen.color().alpha() > 0 && text.pen.style() != Qt::NoPen) all += text.text;
  all.removeIf([](QChar c) { return c.isSpace(); });
  return all;
}

// What the widget shows with all the room it could want, when that differs from
// what it shows now.
std::optional<QString> shownWithRoom(QWidget& widget, const QString& shown) {
  const QSize size = widget.size();
  widget.resize(std::max(size.width() * 4, 2400), std::max(size.height() * 4, 600));
  const QString roomy = visibleText(textsPaintedBy(widget));
  widget.resize(size);
  if (roomy == shown) return std::nullopt;
  return roomy;
}

std::string describe(const QWidget& widget) {
  std::string path = widget.metaObject()->className();
  for (const QWidget* at = &widget; at != nullptr; at = at->parentWidget()) {
    if (!at->objectName().isEmpty()) path += " in " + at->objectName().toStdString();
  }
  return path;
}

// Direction marks and isolates are laid out as runs of their own, without ink.
bool isInvisible(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Format; });
}

// Glyphs may reach a little past a line's ascent and descent.
QRectF roomOf(const QWidget& widget) { return QRectF(widget.rect()).adjusted(-1, -1.5, 1, 1.5); }

// The widget or ancestor whose edge cuts `bounds` (in `widget`'s coordinates),
// if one does. A scroll area's viewport does not cut: what lies past it is
// scrolled out of sight, and the view lets the user scroll to it.
const QWidget* edgeCutting(const QWidget& widget, const QRectF& bounds) {
  QRectF at = bounds;
  for (const QWidget* box = &widget; box != nullptr; box = box->parentWidget()) {
    const auto* area = box->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(box->parentWidget()) : nullptr;
    if (area != nullptr && area->viewport() == box) return nullptr;
    if (!roomOf(*box).contains(at)) return box;
    if (box->isWindow()) return nullptr;
    at.translate(box->pos());
  }
  return nullptr;
}

// How `widget` shows less than its text, if it does: one line per fault.
std::vector<std::string> cutsOf(QWidget& widget) {
  std::vector<std::string> cuts;
  const std::vector<PaintedText> texts = textsPaintedBy(widget);
  for (const PaintedText& text : texts) {
    if (text.pen.color().alpha() == 0 || isInvisible(text.text)) continue;
    if (const QWidget* edge = edgeCutting(widget, text.bounds)) {
      cuts.push_back("\"" + text.text.toStdString() + "\" runs past the edge of " +
                     (edge == &widget ? std::string("its ") + std::to_string(widget.width()) + " by " +
                                            std::to_string(widget.height()) + " box"
                                      : describe(*edge)));
    }
  }
  const QString shown = visibleText(texts);
  if (shown.contains(QChar(0x2026))) {
    if (const auto whole = shownWithRoom(widget, shown))
      cuts.push_back("shows \"" + shown.toStdString() + "\" of \"" + whole->toStdString() + "\"");
  }
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    if (button->layout() == nullptr && button->width() < button->sizeHint().width()) {
      cuts.push_back("button " + std::to_string(button->width()) + " wide, asks for " +
                     std::to_string(button->sizeHint().width()));
    }
  }
  // A control must be whole, its frame and padding as well as its text.
  if (qobject_cast<QAbstractButton*>(&widget) != nullptr || qobject_cast<QLineEdit*>(&widget) != nullptr) {
    if (const QWidget* edge =
            widget.parentWidget() ? edgeCutting(*widget.parentWidget(), QRectF(widget.geometry())) : nullptr)
      cuts.push_back("reaches past the edge of " + describe(*edge));
  }
  return cuts;
}

// Every widget on screen of the page and the windows it opened.
std::vector<QWidget*> widgetsOnScreen(QWidget& page) {
  std::vector<QWidget*> widgets;
  for (QWidget* window : kitgallery::pageWindows(page)) {
    widgets.push_back(window);
    for (QWidget* child : window->findChildren<QWidget*>())
      if (child->isVisible() && !child->size().isEmpty()) widgets.push_back(child);
  }
  return widgets;
}

class TarnViewTextFit : public ::testing::TestWithParam<TarnLanguage::Code> {};

TEST_P(TarnViewTextFit, NoViewShowsLessThanItsText) {
  const TarnLanguage language = GetParam();
  for (const kitgallery::GalleryEntry& entry : kitgallery::galleryEntries()) {
    std::unique_ptr<QWidget> page = kitgallery::showPage(entry, {.language = language});
    for (QWidget* widget : widgetsOnScreen(*page)) {
      if (isIntended(entry.name, *widget)) continue;
      for (const std::string& cut : cutsOf(*widget))
        ADD_FAILURE() << entry.name << " in " << language.rawValue() << ": " << describe(*widget) << " " << cut;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TarnViewTextFit,
                         ::testing::Values(TarnLanguage::en, TarnLanguage::tr, TarnLanguage::de, TarnLanguage::ar),
                         [](const auto& info) { return std::string(TarnLanguage(info.param).rawValue()); });

// The check itself, on widgets whose fit is known.
TEST(TarnViewTextFitCheck, SeesWhatIsCutAndOnlyThat) {
  const QString sentence = "Complete sign-in in your browser";
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
    bool cut;
  };
  const Case cases[] = {
      {"a label with room", [&] { return new QLabel(sentence); }, false},
      {"a label narrower than its text",
       [&] {
         auto* label = new QLabel(sentence);
         label->setFixedWidth(80);
         return label;
       },
       true},
      {"a wrapping label as tall as its lines",
       [&] {
         auto* label = new QLabel(sentence);
         label->setWordWrap(true);
         label->setFixedSize(80, label->heightForWidth(80));
         return label;
       },
       false},
      {"a wrapping label shorter than its lines",
       [&] {
         auto* label = new QLabel(sentence);
         label->setWordWrap(true);
         label->setFixedSize(80, 16);
         return label;
       },
       true},
      {"an ellipsis of the text's own", [&] { return new QLabel(sentence + "…"); }, false},
      {"a label past its parent's edge",
       [&] {
         auto* label = new QLabel(sentence);
         label->move(380, 0);
         return label;
       },
       true},
      {"a button at its size", [&] { return new TarnButton({.title = sentence}, TarnGlassButtonStyle{}); }, false},
      {"a button reaching past its parent's edge",
       [&] {
         auto* button = new TarnButton({.title = "Disk Lab"}, TarnGlassButtonStyle{});
         button->move(360, 0);
         return button;
       },
       true},
      {"a button narrower than it asks",
       [&] {
         auto* button = new TarnButton({.title = sentence}, TarnGlassButtonStyle{});
         button->setFixedWidth(button->sizeHint().width() - 30);
         return button;
       },
       true},
  };
  for (const Case& c : cases) {
    QWidget holder;
    holder.resize(400, 60);
    QWidget* widget = c.make();
    widget->setParent(&holder);
    if (!widget->testAttribute(Qt::WA_Resized)) widget->adjustSize();
    holder.setAttribute(Qt::WA_DontShowOnScreen);
    holder.show();
    EXPECT_EQ(!cutsOf(*widget).empty(), c.cut) << c.name;
  }
}

}  // namespace
}  // namespace tarnkit
