/*
 * Gives an app-lifecycle event its title by handing displayText an English and a Turkish wording;
 * a value outside the enumeration yields an empty string.
 */
#include "ZivuZoveCore/Models/AppLifecycleEvent.hpp"

#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

namespace zivuzove {

std::string localizedTitle(AppLifecycleEvent event, tarnkit::TarnLanguage language) {
  switch (event) {
    case AppLifecycleEvent::launched: return detail::displayText("Launched", "Açıldığında", language);
    case AppLifecycleEvent::terminated:
      return detail::displayText("Terminated", "Kapandığında", language);
  }
  return {};
}

}  // namespace zivuzove
