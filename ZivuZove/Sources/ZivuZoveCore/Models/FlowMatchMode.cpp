/*
 * Turns a match mode into its English or Turkish label through detail::displayText; a value
 * outside the two enumerators gives an empty string.
 */
#include "ZivuZoveCore/Models/FlowMatchMode.hpp"

#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

namespace zivuzove {

std::string localizedTitle(FlowMatchMode mode, tarnkit::TarnLanguage language) {
  switch (mode) {
    case FlowMatchMode::all: return detail::displayText("ALL (AND)", "TÜMÜ (VE)", language);
    case FlowMatchMode::any: return detail::displayText("ANY (OR)", "HERHANGİ BİRİ (VEYA)", language);
  }
  return {};
}

}  // namespace zivuzove
