/*
 * Keeps the gallery's entries and turns one into a page, shown offscreen or grabbed as a picture.
 * Registrations fill a shared list that callers get as a sorted copy. showPage builds on makePage,
 * and its show() sets off the actions left with whenShown, so pageImage must come after it to
 * catch the windows they open.
 */
#include "Gallery.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "TarnKit/Design/TarnGroundBackground.hpp"
#include "TarnKit/Design/TarnViewLanguage.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kitgallery {
namespace {

// Filled by static initialisers before main; read only afterwards.
std::vector<GalleryEntry>& registry() {
  // Built on first call, so a registration in another file can add to it whatever order the files'
  // static initialisers run in.
  static std::vector<GalleryEntry> entries;
  return entries;
}

// Runs its action when the page it watches first comes on screen; a page whose
// content has grown from it grows with it.
class ShowHook : public QObject {
 public:
  // The page is the hook's parent and deletes it, so page_ needs no null check.
  ShowHook(QWidget& page, std::function<void()> action) : QObject(&page), page_(page), action_(std::move(action)) {
    page.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &page_ || event->type() != QEvent::Show || !action_) return false;
    // Emptied before the call, so a further Show during the action or the event rounds below
    // returns early instead of running it again.
    const std::function<void()> action = std::move(action_);
    action_ = nullptr;
    action();
    // The views hear of a change on the main queue and rebuild from posted calls.
    for (int i = 0; i < 4; ++i) {
      platform::MainQueue::drain();
      QCoreApplication::sendPostedEvents();
    }
    if (QLayout* layout = page_.layout(); layout != nullptr && page_.testAttribute(Qt::WA_Resized)) {
      layout->activate();
      // Wrapped text needs its height worked out at the page's present width. The page only grows:
      // at 420 by 40 with content asking 65 it becomes 420 by 65, with 30 it stays.
      const int height =
          layout->hasHeightForWidth() ? layout->totalHeightForWidth(page_.width()) : layout->totalSizeHint().height();
      if (height > page_.height()) page_.resize(page_.width(), height);
    }
    return false;
  }

 private:
  QWidget& page_;
  std::function<void()> action_;
};

}  // namespace

std::vector<GalleryEntry> galleryEntries() {
  std::vector<GalleryEntry> entries = registry();
  std::sort(entries.begin(), entries.end(),
            [](const GalleryEntry& a, const GalleryEntry& b) { return a.name < b.name; });
  return entries;
}

// The ground takes ownership of `content`. `width` includes the margins: 400 leaves 352 for the
// content.
std::unique_ptr<QWidget> onGround(QWidget* content, int width, tarnkit::TarnProductPalette palette) {
  auto ground = std::make_unique<tarnkit::TarnGroundBackground>(palette);
  auto* layout = new QVBoxLayout(ground.get());
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(content);
  if (width > 0) {
    ground->resize(width,
                   layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : ground->sizeHint().height());
  } else {
    ground->resize(ground->sizeHint());
  }
  return ground;
}

std::unique_ptr<QWidget> makePage(const GalleryEntry& entry, const GalleryContext& context) {
  std::unique_ptr<QWidget> page = entry.make(context);
  tarnkit::tarnLocaleEnvironment(*page, context.language);
  tarnkit::tarnContentLayoutDirection(*page, context.language);
  return page;
}

std::unique_ptr<QWidget> showPage(const GalleryEntry& entry, const GalleryContext& context) {
  std::unique_ptr<QWidget> page = makePage(entry, context);
  // A page that was given a size, as onGround does, keeps it.
  if (!page->testAttribute(Qt::WA_Resized)) page->adjustSize();
  // Shown on the offscreen screen, so layouts and scroll areas settle as on a desktop.
  page->setAttribute(Qt::WA_DontShowOnScreen);
  page->show();
  QApplication::processEvents();
  return page;
}

std::vector<QWidget*> pageWindows(QWidget& page) {
  std::vector<QWidget*> windows{&page};
  // This list covers the whole application, so another page still on screen would be counted too.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != &page && window->isVisible() && window->isWindow()) windows.push_back(window);
  return windows;
}

QPixmap pageImage(QWidget& page) {
  const std::vector<QWidget*> windows = pageWindows(page);
  QRect area;
  for (QWidget* window : windows) area |= window->geometry();
  QPixmap image(area.size());
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // With the page at (100, 100) and a popover at (80, 150), the area starts at (80, 100): the page
  // is drawn at (20, 0), the popover at (0, 50).
  for (QWidget* window : windows) painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), window->grab());
  return image;
}

void whenShown(QWidget& page, std::function<void()> action) { new ShowHook(page, std::move(action)); }

QString galleryText(const GalleryContext& context, std::string_view en, std::string_view tr) {
  return QString::fromStdString(tarnkit::tarnText(en, tr, std::nullopt, context.language));
}

GalleryRegistration::GalleryRegistration(std::vector<GalleryEntry> entries) {
  for (GalleryEntry& entry : entries) registry().push_back(std::move(entry));
}

}  // namespace kitgallery
