#include "Gallery.hpp"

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

GalleryRegistration::GalleryRegistration(std::vector<GalleryEntry> entries) {
  for (GalleryEntry& entry : entries) registry().push_back(std::move(entry));
}

}  // namespace kitgallery
