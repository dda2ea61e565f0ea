/*
 * Gives the title of a folder change in English or Turkish, as the language asks.
 */
#include "ZivuZoveCore/Models/FolderWatchEvent.hpp"

#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

namespace zivuzove {

std::string localizedTitle(FolderWatchEvent event, tarnkit::TarnLanguage language) {
  switch (event) {
    case FolderWatchEvent::created: return detail::displayText("Created", "Oluşturuldu", language);
    case FolderWatchEvent::modified: return detail::displayText("Modified", "Değiştirildi", language);
    case FolderWatchEvent::renamed:
      return detail::displayText("Renamed", "Yeniden Adlandırıldı", language);
  }
  // Reached only by a value outside the enumerators, which gets an empty title.
  return {};
}

}  // namespace zivuzove
