// The gallery's list of entries. Each entry makes one component or view in one
// variant; `--png DIR` renders every entry to DIR/<name>.png, the window shows
// them all. A UI area adds its entries from its own file under Entries/ with a
// file-scope GalleryRegistration, so areas never edit one shared list:
//
//   static const kitgallery::GalleryRegistration registration({
//       {.name = "glass-button-primary", .make = [](const kitgallery::GalleryContext&) {
//          return std::make_unique<...>(...); }},
//   });
//
// Entries are made on the main thread after the QApplication exists. An entry
// that shows a state its views reach only once on screen (a popover opened from
// a pill, an error that arrives later) does so from `whenShown`.
#pragma once

#include "TarnKit/Design/TarnProductPalette.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kitgallery {

struct GalleryContext {
  tarnkit::TarnLanguage language = tarnkit::TarnLanguage::en;
};

struct GalleryEntry {
  std::string name;  // file-name stem, lower case with dashes: "glass-card"
  std::function<std::unique_ptr<QWidget>(const GalleryContext&)> make;
};

// A page for glass components: `content` on the palette's ground with a margin,
// `width` wide (0: as wide as the content needs).
std::unique_ptr<QWidget> onGround(QWidget* content, int width = 0,
                                  tarnkit::TarnProductPalette palette = tarnkit::TarnProductPalette::deepViolet);

// Texts in the gallery's language, as the views resolve theirs.
QString galleryText(const GalleryContext& context, std::string_view en, std::string_view tr);

// Every registered entry, sorted by name.
std::vector<GalleryEntry> galleryEntries();

// Makes the entry's page in the context's language: its locale and direction.
std::unique_ptr<QWidget> makePage(const GalleryEntry& entry, const GalleryContext& context);
// Makes the page and shows it offscreen, laid out as on a desktop, with whatever
// windows it opens as it appears.
std::unique_ptr<QWidget> showPage(const GalleryEntry& entry, const GalleryContext& context);
// The page and every window it opened that is on screen (popovers), the page first.
std::vector<QWidget*> pageWindows(QWidget& page);
// What a person sees of the page: the page with the windows it opened drawn over
// it where they stand on the screen.
QPixmap pageImage(QWidget& page);

// Runs `action` once, when `page` first comes on screen; then lets the change
// reach the views and, where the page's content has grown taller than the page,
// makes the page as tall as its content.
void whenShown(QWidget& page, std::function<void()> action);

class GalleryRegistration {
 public:
  explicit GalleryRegistration(std::vector<GalleryEntry> entries);
};

}  // namespace kitgallery
