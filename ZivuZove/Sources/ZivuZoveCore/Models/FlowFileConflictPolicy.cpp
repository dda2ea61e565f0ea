/*
 * Gives each conflict policy its title in English or Turkish, or whatever the text lookup finds
 * for another language.
 */
#include "ZivuZoveCore/Models/FlowFileConflictPolicy.hpp"

#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

namespace zivuzove {

std::string localizedTitle(FlowFileConflictPolicy policy, tarnkit::TarnLanguage language) {
  switch (policy) {
    case FlowFileConflictPolicy::renameWithCounter:
      return detail::displayText("Auto-increment (-2, -3)", "Sayı Ekle (-2, -3)", language);
    case FlowFileConflictPolicy::overwrite:
      return detail::displayText("Overwrite Existing", "Üzerine Yaz", language);
    case FlowFileConflictPolicy::skip: return detail::displayText("Skip if Exists", "Varsa Atla", language);
  }
  // Reached only by a value outside the enumerators, which gives an empty title.
  return {};
}

}  // namespace zivuzove
