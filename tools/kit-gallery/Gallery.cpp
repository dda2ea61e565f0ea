#include "Gallery.hpp"

#include "TarnKit/Design/TarnGroundBackground.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <QVBoxLayout>

#include <algorithm>

namespace kitgallery {
namespace {

// Filled by static initialisers before main; read only afterwards.
std::vector<GalleryEntry>& registry() {
  static std::vector<GalleryEntry> entries;
  return entries;
}

}  // namespace

std::vector<GalleryEntry> galleryEntries() {
  std::vector<GalleryEntry> entries = registry();
  std::sort(entries.begin(), entries.end(),
            [](const GalleryEntry& a, const GalleryEntry& b) { return a.name < b.name; });
  return entries;
}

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

QString galleryText(const GalleryContext& context, std::string_view en, std::string_view tr) {
  return QString::fromStdString(tarnkit::tarnText(en, tr, std::nullopt, context.language));
}

GalleryRegistration::GalleryRegistration(std::vector<GalleryEntry> entries) {
  for (GalleryEntry& entry : entries) registry().push_back(std::move(entry));
}

}  // namespace kitgallery
