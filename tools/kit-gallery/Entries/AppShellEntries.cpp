// Gallery entries of the app shell: a window with the main menu, a unified
// header and a sidebar, with its Edit menu open and a floating panel over it;
// the App menu on its own; a floating panel on its own.
#include "Gallery.hpp"

#include "TarnKit/Design/TarnAppMenuController.hpp"
#include "TarnKit/Design/TarnDraggableFloatingPanel.hpp"
#include "TarnKit/Design/TarnUnifiedTitlebar.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using tarnkit::TarnLanguage;

// fromStdString reads the bytes as UTF-8, which keeps the Turkish letters of these literals
// intact.
QString text(const kitgallery::GalleryContext& context, std::string_view en, std::string_view tr) {
  return QString::fromStdString(tarnkit::tarnText(en, tr, std::nullopt, context.language));
}

// Builds the menus both shell entries take their pictures from. Callers pick menus by position, 0
// for the App menu and 2 for Edit, so a change in the order of the top menus has to be followed
// there. The lambdas copy the language because they can be called after `context` is gone.
tarnkit::TarnAppMenuController* makeController(QObject* owner, const kitgallery::GalleryContext& context) {
  const TarnLanguage language = context.language;
  tarnkit::TarnAppMenuOptions options{
      .appName = "ZivuZove",
      .language = [language] { return language; },
      .onOpenSettings = [] {},
      .fileMenuItems = {tarnkit::TarnMenuItem{
          .title = [language] { return tarnkit::tarnText("New Workflow", "Yeni İş Akışı", std::nullopt, language); },
          .keyEquivalent = "n",
          .action = [] {}}},
      .editOverrides = tarnkit::TarnEditMenuOverrides{.duplicate = [] {}},
      .customMenus = {tarnkit::TarnCustomMenu(
          [language] { return tarnkit::tarnText("Workflow", "İş Akışı", std::nullopt, language); },
          {tarnkit::TarnMenuElement::languageSubmenu([language] { return language; }, [](TarnLanguage) {})})},
  };
  auto* controller = new tarnkit::TarnAppMenuController(std::move(options));
  // The owner deletes the controller, so it lasts as long as the page or label that shows its
  // menus.
  controller->setParent(owner);
  // Fills the menus now. The entries grab them without opening them, so nothing else here would
  // ask for their items before the picture is taken.
  for (QAction* top : controller->mainMenu()->actions()) controller->menuNeedsUpdate(top->menu());
  return controller;
}

// The deep ground of the suite's windows.
class Ground : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Made anew from the current rectangle on each paint, so the diagonal follows the widget when
    // it is resized.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor(0x1b, 0x1f, 0x4a));
    gradient.setColorAt(0.55, QColor(0x2a, 0x17, 0x5c));
    gradient.setColorAt(1, QColor(0x0f, 0x2c, 0x4f));
    painter.fillRect(rect(), gradient);
  }
};

// A rounded, translucent card: what a host puts into a floating panel.
class PanelCard : public QWidget {
 public:
  explicit PanelCard(const kitgallery::GalleryContext& context, QWidget* parent = nullptr) : QWidget(parent) {
    // The layout is installed on this widget first, so the labels and the field, created without a
    // parent, become its children when they are added.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    auto* title = new QLabel(text(context, "Quick Run", "Hızlı Çalıştır"));
    title->setStyleSheet("color: white; font-weight: 600; font-size: 14px;");
    auto* field = new QLineEdit;
    field->setPlaceholderText(text(context, "Workflow name", "İş akışı adı"));
    auto* hint = new QLabel(text(context, "Drag anywhere to move", "Taşımak için herhangi bir yerden sürükleyin"));
    hint->setStyleSheet("color: rgba(255,255,255,0.6); font-size: 11px;");
    column->addWidget(title);
    column->addWidget(field);
    column->addWidget(hint);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel inset centres the one pixel outline on whole pixels: at 300 by 120 the path
    // runs from 0.5 to 299.5 and from 0.5 to 119.5. On the bare rectangle the outer half of the
    // line would be clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // The area outside the rounded path is left unpainted, so whatever lies behind the card shows
    // at its corners.
    painter.fillPath(path, QColor(24, 26, 48, 235));
    painter.setPen(QPen(QColor(255, 255, 255, 46), 1));
    painter.drawPath(path);
  }
};

QLabel* whiteLabel(const QString& content, int size, bool bold = false) {
  auto* label = new QLabel(content);
  // `bold` picks both the full white and the heavier weight. Size 13 without it gives "color:
  // rgba(255,255,255,0.78); font-size: 13px; ". The label has no parent until the caller adds it
  // to a layout.
  label->setStyleSheet(QString("color: %1; font-size: %2px; %3")
                           .arg(bold ? "white" : "rgba(255,255,255,0.78)")
                           .arg(size)
                           .arg(bold ? "font-weight: 600;" : ""));
  return label;
}

std::unique_ptr<QWidget> makeShellWindow(const kitgallery::GalleryContext& context) {
  auto page = std::make_unique<QWidget>();
  // The size comes before everything that is measured from it: the layout activation below and the
  // place of the panel.
  page->resize(760, 480);
  // The direction first: the menu bar's title places, read below, follow it.
  tarnkit::tarnContentLayoutDirection(*page, context.language);
  auto* outer = new QVBoxLayout(page.get());
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  tarnkit::TarnAppMenuController* controller = makeController(page.get(), context);
  // A layout sets its menu bar above its other contents and makes it a child of the page, which
  // the translation by bar->pos() further down relies on.
  outer->setMenuBar(controller->mainMenu());

  auto* window = new tarnkit::TarnUnifiedTitlebarWindow(tarnkit::TarnUnifiedTitlebarMode::unifiedHeader);
  outer->addWidget(window);
  auto* ground = new Ground;
  auto* windowLayout = new QVBoxLayout(window);
  windowLayout->setContentsMargins(0, 0, 0, 0);
  windowLayout->addWidget(ground);
  auto* column = new QVBoxLayout(ground);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new tarnkit::TarnUnifiedHeaderBar({.backgroundColor = QColor(255, 255, 255, 18)});
  header->contentLayout()->addWidget(whiteLabel(text(context, "Workflows", "İş Akışları"), 15, true));
  // The stretch pushes the Run button to the trailing end of the header.
  header->contentLayout()->addStretch();
  header->contentLayout()->addWidget(new QPushButton(text(context, "Run", "Çalıştır")));
  column->addWidget(header);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(16, 12, 16, 16);
  auto* list = new QVBoxLayout;
  for (const auto& [en, tr] : {std::pair{"Tidy Downloads", "İndirilenleri Düzenle"},
                               std::pair{"Archive Screenshots", "Ekran Görüntülerini Arşivle"},
                               std::pair{"Summarise Notes", "Notları Özetle"}}) {
    list->addWidget(whiteLabel(text(context, en, tr), 13));
  }
  list->addStretch();
  body->addLayout(list);
  body->addStretch();
  // The factor of 1 gives the body all the height the header leaves.
  column->addLayout(body, 1);

  // The Edit menu as it opens under its title, and a floating panel over all.
  outer->activate();  // places the menu bar, whose title positions are read below
  QMenu* edit = controller->mainMenu()->actions().at(2)->menu();
  edit->adjustSize();  // the size it opens at
  auto* openMenu = new QLabel(page.get());
  // A picture of the menu, not the menu itself: a real one would open as a separate popup window
  // and not be part of the page.
  openMenu->setPixmap(edit->grab());
  // The label is in no layout, so it must take the pixmap's size itself. Its width is used below
  // to line it up from right to left.
  openMenu->adjustSize();
  // Under its title, from the title's leading edge, once the menu bar has its
  // width on screen.
  kitgallery::whenShown(*page, [controller, openMenu, rtl = page->isRightToLeft()] {
    QMenuBar* bar = controller->mainMenu();
    // actionGeometry answers in the menu bar's coordinates, while the label is placed in the
    // page's, hence the shift by the bar's position.
    const QRect title = bar->actionGeometry(bar->actions().at(2)).translated(bar->pos());
    // QRect::right() is the last pixel inside, so the edge is one further. A title from 600 to 639
    // with a menu 200 wide gives 640 - 200 = 440, and the menu ends at 639 too. bottom() is
    // likewise the title's last row, so the menu overlaps it by one pixel.
    openMenu->move(rtl ? QPoint(title.right() + 1 - openMenu->width(), title.bottom()) : title.bottomLeft());
  });

  auto* panel = new PanelCard(context, page.get());
  panel->resize(300, 120);
  // Keeps 28 pixels to the right and bottom edges: 760 - 300 - 28 = 432 and 480 - 120 - 28 = 332.
  panel->move(page->width() - 300 - 28, page->height() - 120 - 28);
  // The panel was created later and would lie above the menu; this puts the menu on top wherever
  // the two meet.
  openMenu->raise();
  return page;
}

std::unique_ptr<QWidget> makeAppMenu(const kitgallery::GalleryContext& context) {
  auto holder = std::make_unique<QLabel>();
  tarnkit::TarnAppMenuController* controller = makeController(holder.get(), context);
  QMenu* app = controller->mainMenu()->actions().at(0)->menu();
  app->adjustSize();  // the size it opens at
  // The pixmap is a still: later changes to the menu do not reach the label.
  holder->setPixmap(app->grab());
  holder->adjustSize();
  return holder;
}

std::unique_ptr<QWidget> makeFloatingPanel(const kitgallery::GalleryContext& context) {
  auto panel = std::make_unique<tarnkit::TarnDraggableFloatingPanel>();
  // The panel is a window of its own here. Without this attribute its background would fill the
  // corners that PanelCard leaves unpainted.
  panel->setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(panel.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PanelCard(context));
  panel->resize(300, 120);
  return panel;
}

// These makers take nothing but the context, so they are listed directly, with no lambda to bind
// further arguments.
const kitgallery::GalleryRegistration appShellRegistration({
    {.name = "app-shell-window", .make = makeShellWindow},
    {.name = "app-menu-app", .make = makeAppMenu},
    {.name = "floating-panel", .make = makeFloatingPanel},
});

}  // namespace
