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
// Entries are made on the main thread after the QApplication exists.
#pragma once

#include "TarnKit/Design/TarnProductPalette.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"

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

class GalleryRegistration {
 public:
  explicit GalleryRegistration(std::vector<GalleryEntry> entries);
};

}  // namespace kitgallery
